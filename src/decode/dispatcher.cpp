#include "decode/dispatcher.h"

#include "decode/flavour.h"

StandardInterpreter standardInterpreter;
EaInterpreter eaInterpreter;
bool nextIsFirstOfFrame = true;
TrunkFactSink* factSink = nullptr;
std::uint32_t goodMessages = 0;
std::uint32_t badMessages = 0;
std::uint16_t spinnerCount = 0;
std::uint16_t spinnerIndex = 0;
int frameIndicator = 0;

namespace {

// Bits hi..lo of a message value (bit 27 is the first received).
constexpr std::uint32_t bits(std::uint32_t v, int hi, int lo) {
    return (v >> lo) & ((1u << (hi - lo + 1)) - 1);
}
constexpr bool bit(std::uint32_t v, int n) {
    return (v >> n) & 1;
}

void channelUpdateMessage(const ControlMessage& m, TrunkFactSink& sink) {
    if (m.lcn > 27) return;
    const std::uint32_t v = m.value;
    if (bit(v, 14)) {
        IndividualUpdate f;
        f.lcn = m.lcn;
        f.radio = bits(v, 13, 0);
        f.flagF = !bit(v, 21);
        f.digital = bit(v, 20);
        if (f.flagF && f.radio == 0) f.radio = kUnnamedRadio;
        sink.individualUpdate(f);
    } else {
        sink.groupUpdate(GroupUpdate{m.lcn, m.group, bit(v, 20), !bit(v, 21)});
    }
}

void siteMessage(const ControlMessage& m, bool keyed, TrunkFactSink& sink) {
    const std::uint32_t v = m.value;
    const SiteId site{bits(v, 5, 0), keyed};
    const ControlChannel cc{static_cast<std::uint16_t>(bits(v, 16, 12))};
    if (bit(v, 8)) {
        sink.controlChannel(cc);
        sink.siteId(site);
    } else if (bit(v, 7) && bit(v, 6)) {
        sink.siteId(site);
        sink.singleChannelSite();
        sink.controlChannel(cc);
    } else {
        sink.networkedSite();
    }
}

void patchMessage(const ControlMessage& m, TrunkFactSink& sink) {
    sink.patchJoin(PatchJoin{bits(m.value, 21, 11), m.group, false});
}

void affiliationMessage(const ControlMessage& m, TrunkFactSink& sink) {
    sink.affiliation(Affiliation{bits(m.value, 13, 0), bits(m.value, 24, 14)});
}

// The last frames heard as pairs of valid messages (still keyed): when the
// flavour turns out to be Extended Addressing they are read again that way, so
// the site words that decided it also name the system.
struct HeardPair {
    std::uint32_t first, second;
};
constexpr int kHeldPairs = 16;
HeardPair heardPairs[kHeldPairs];
int heardCount = 0, heardNext = 0;
std::uint32_t heardFirst = 0;
bool heardFirstValid = false;

void rememberPair(std::uint32_t first, std::uint32_t second) {
    heardPairs[heardNext] = {first, second};
    heardNext = (heardNext + 1) % kHeldPairs;
    if (heardCount < kHeldPairs) ++heardCount;
}

void readHeardPairsAgain() {
    eaInterpreter.keyed = flavourDetector.keyed();
    for (int i = 0; i < heardCount; ++i) {
        const HeardPair& p = heardPairs[(heardNext - heardCount + i + kHeldPairs) % kHeldPairs];
        eaInterpreter.interpretPair(flavourDetector.unkeyed(p.first),
                                    flavourDetector.unkeyed(p.second), *factSink);
    }
    heardCount = 0;
}

void turnSpinner() {
    if (!frameIndicator) return;
    if (++spinnerCount > 9) {
        static const char kSpinner[4] = {'-', '/', '|', '\\'};
        spinnerIndex = (spinnerIndex + 1) & 3;
        showFrameSpinner(kSpinner[spinnerIndex]);
        spinnerCount = 0;
    }
}

}  // namespace

void StandardInterpreter::groupCallMessage(const ControlMessage& m, TrunkFactSink& sink) {
    const std::uint32_t v = m.value;
    if (!pendingValid || bits(pendingMessage.value, 27, 25) != bits(v, 27, 25)) {
        pendingMessage = m;
        pendingValid = 1;
        return;
    }
    pendingValid = 0;
    if (bits(pendingMessage.value, 16, 12) != bits(v, 16, 12) || pendingMessage.group != m.group)
        return;
    GroupGrant f;
    f.lcn = static_cast<std::uint16_t>(bits(v, 16, 12));
    f.group = m.group;
    f.caller = bits(pendingMessage.value, 24, 19) * 256 + bits(v, 24, 17);
    f.digital = bit(v, 26);
    f.emergency = bit(v, 25);
    sink.groupGrant(f);
}

void StandardInterpreter::individualCallMessage(const ControlMessage& m, TrunkFactSink& sink) {
    const std::uint32_t v = m.value;
    if (!pendingValid || bits(pendingMessage.value, 27, 22) != 0x3D) {
        pendingMessage = m;
        pendingValid = 1;
        return;
    }
    pendingValid = 0;
    if (bits(pendingMessage.value, 19, 15) != bits(v, 19, 15) || m.lcn > 27) return;
    IndividualGrant f;
    f.lcn = m.lcn;
    f.idA = bits(v, 13, 0);
    f.idB = bits(pendingMessage.value, 13, 0);
    if (f.idA == 0) f.idA = kUnnamedRadio;
    if (f.idB == 0) f.idB = kUnnamedRadio;
    sink.individualGrant(f);
}

void StandardInterpreter::interpret(const ControlMessage& m, TrunkFactSink& sink) {
    // The first matching form, in this order.
    const std::uint32_t v = m.value;
    if (!bit(v, 27)) {
        groupCallMessage(m, sink);
    } else if (bits(v, 27, 22) == 0x3C) {
        // Patch messages come between the two messages of a call: the pending
        // first message stays.
        patchMessage(m, sink);
    } else if (bits(v, 27, 19) == 0x1FA) {
        pendingValid = 0;
        siteMessage(m, keyed, sink);
    } else if (bits(v, 27, 20) == 0xFC) {
        pendingValid = 0;
    } else if (bits(v, 27, 22) == 0x3D) {
        individualCallMessage(m, sink);
    } else if (bits(v, 27, 22) == 0x3B) {
        pendingValid = 0;
        channelUpdateMessage(m, sink);
    } else if (bits(v, 27, 25) == 0x6) {
        pendingValid = 0;
        affiliationMessage(m, sink);
    } else {
        pendingValid = 0;
    }
}

namespace {

// Facts of frames read again at the decision, and of those after it until the
// system is identified: the model hears only what names the system, so the
// placeholder system states nothing of a flavour found by itself (an EA site is
// decided by two site words and identified by three).
class UntilIdentified : public TrunkFactSink {
  public:
    explicit UntilIdentified(TrunkFactSink& to) : to_(to), awaiting_(to.awaitingSystem()) {}
    void serviceDue() override { to_.serviceDue(); }
    void groupGrant(const GroupGrant& f) override {
        if (named()) to_.groupGrant(f);
    }
    void groupUpdate(const GroupUpdate& f) override {
        if (named()) to_.groupUpdate(f);
    }
    void individualGrant(const IndividualGrant& f) override {
        if (named()) to_.individualGrant(f);
    }
    void individualUpdate(const IndividualUpdate& f) override {
        if (named()) to_.individualUpdate(f);
    }
    void patchJoin(const PatchJoin& f) override {
        if (named()) to_.patchJoin(f);
    }
    void affiliation(const Affiliation& f) override {
        if (named()) to_.affiliation(f);
    }
    void siteId(const SiteId& f) override {
        to_.siteId(f);
        awaiting_ = to_.awaitingSystem();
    }
    void controlChannel(const ControlChannel& f) override {
        if (named()) to_.controlChannel(f);
    }
    void singleChannelSite() override { to_.singleChannelSite(); }
    void networkedSite() override { to_.networkedSite(); }
    void systemInfo(const SystemInfo& f) override { to_.systemInfo(f); }
    void eaSite(const EaSite& f) override {
        to_.eaSite(f);
        awaiting_ = to_.awaitingSystem();
    }
    void adjacentSite(const AdjacentSite& f) override {
        if (named()) to_.adjacentSite(f);
    }
    void patchDelete(const PatchDelete& f) override {
        if (named()) to_.patchDelete(f);
    }
    void unitStatus(const UnitStatus& f) override {
        if (named()) to_.unitStatus(f);
    }
    void unitEnable(const UnitEnable& f) override {
        if (named()) to_.unitEnable(f);
    }

  private:
    // Asked again only after the facts that may identify the system.
    bool named() const { return !awaiting_; }
    TrunkFactSink& to_;
    bool awaiting_;
};

// The messages heard while the flavour is undecided, as received (still keyed):
// about four seconds at 9600 bit/s, enough for the three site words a standard
// site is decided by when it sends them once a second.
struct HeldMessage {
    std::uint32_t raw;
    bool valid;
    bool first;
};
constexpr int kHeldMessages = 256;
HeldMessage heldMessages[kHeldMessages];
int heldCount = 0, heldNext = 0;

void holdMessage(std::uint32_t raw, bool valid, bool first) {
    heldMessages[heldNext] = {raw, valid, first};
    heldNext = (heldNext + 1) % kHeldMessages;
    if (heldCount < kHeldMessages) ++heldCount;
}

// One message read by the interpreter of the decided flavour.
void interpretMessage(std::uint32_t raw, bool valid, bool first, TrunkFactSink& sink) {
    if (!valid) {
        standardInterpreter.breakPair();
        if (first)
            eaInterpreter.firstMessage(raw, false);
        else
            eaInterpreter.secondMessage(raw, false, sink);
        return;
    }
    if (flavourDetector.extendedAddressing()) {
        const std::uint32_t v = flavourDetector.unkeyed(raw);
        eaInterpreter.keyed = flavourDetector.keyed();
        if (first)
            eaInterpreter.firstMessage(v, true);
        else
            eaInterpreter.secondMessage(v, true, sink);
    } else if (flavourDetector.keyed()) {
        ControlMessage plain = makeControlMessage(flavourDetector.unkeyed(raw), false);
        standardInterpreter.keyed = true;
        standardInterpreter.interpret(plain, sink);
    } else {
        ControlMessage plain = makeControlMessage(raw, false);
        standardInterpreter.keyed = false;
        standardInterpreter.interpret(plain, sink);
    }
}

// The flavour was just decided: every message held is read once, in order, by
// its interpreter.
void readHeldMessages() {
    UntilIdentified sink(*factSink);
    for (int i = 0; i < heldCount; ++i) {
        const HeldMessage& h =
            heldMessages[(heldNext - heldCount + i + kHeldMessages) % kHeldMessages];
        interpretMessage(h.raw, h.valid, h.first, sink);
    }
    heldCount = heldNext = 0;
    heardCount = 0;
}

}  // namespace

void resetHeldMessages() {
    heldCount = heldNext = 0;
    heardCount = 0;
    heardFirstValid = false;
}

void dispatchMessage(ControlMessage& m) {
    turnSpinner();
    const bool first = nextIsFirstOfFrame;
    nextIsFirstOfFrame = !first;
    if (m.bad) {
        heardFirstValid = false;
        if (flavourDetector.decided())
            interpretMessage(m.value, false, first, *factSink);
        else
            holdMessage(m.value, false, first);
        flavourDetector.observeBad();
        ++badMessages;
        return;
    }
    ++messageClock;
    if (messageClock % 8 == 0) factSink->serviceDue();
    ++goodMessages;

    // The check code covers the keyed message, so the key comes off only here,
    // from messages that passed it.
    const bool wasDecided = flavourDetector.decided();
    const bool wasEa = flavourDetector.extendedAddressing();
    flavourDetector.observe(m.value, first);
    if (!flavourDetector.decided() || !wasDecided) {
        // Undecided, nothing is read; just decided, all that was held is read,
        // this message last.
        holdMessage(m.value, true, first);
        if (flavourDetector.decided()) readHeldMessages();
        return;
    }
    if (first) {
        heardFirst = m.value;
        heardFirstValid = true;
    } else if (heardFirstValid) {
        heardFirstValid = false;
        rememberPair(heardFirst, m.value);
    }
    // Taken for standard, now found EA: the frames before are read again, this
    // one too when whole.
    if (!wasEa && flavourDetector.extendedAddressing()) {
        readHeardPairsAgain();
        if (!first) return;
    }
    if (flavourDetector.automatic() && factSink->awaitingSystem()) {
        UntilIdentified sink(*factSink);
        interpretMessage(m.value, true, first, sink);
    } else {
        interpretMessage(m.value, true, first, *factSink);
    }
}

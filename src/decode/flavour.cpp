#include "decode/flavour.h"

FlavourDetector flavourDetector;

namespace {

constexpr std::uint32_t topByte(std::uint32_t v) {
    return (v >> 20) & 0xFF;
}
// The site-message form of both readings: bits 27-19 = 111111010.
constexpr bool isSiteWord(std::uint32_t v) {
    return (v >> 19) == 0x1FA;
}
// The form of the idle word of standard systems and the system word of EA ones.
constexpr bool isSystemWord(std::uint32_t v) {
    return topByte(v) == 0xFC;
}

// The message types an EA first word has (bits 27-23). Standard channel
// updates, patches and individual calls, and half of the group-call words,
// have types EA never sends.
constexpr bool eaKnownType(std::uint32_t v) {
    switch (v >> 23) {
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x06:
        case 0x10:
        case 0x12:
        case 0x16:
        case 0x19:
        case 0x1F:
            return true;
        default:
            return false;
    }
}

}  // namespace

void FlavourDetector::Tally::vote(bool self) {
    // The vote that leaves the window of 64 takes its one with it.
    ones -= static_cast<int>(history >> 63);
    history = history << 1 | (self ? 1 : 0);
    ones += self ? 1 : 0;
    if (seen < kWindow) ++seen;
}

int FlavourDetector::Tally::count() const {
    return ones;
}

void FlavourDetector::configure(FlavourChoice flavour, KeyChoice key) {
    flavourChoice_ = flavour;
    keyChoice_ = key;
    reset();
}

void FlavourDetector::reset() {
    plain_ = keyedWords_ = eaSite_ = standardSite_ = systemInfo_ = eaKnown_ = standardIdle_ =
        Tally{};
    lastSite_ = 0;
    siteRepeats_ = 0;
    haveFirst_ = false;
    keptCount_ = keptNext_ = 0;
    lastSystemInfo_ = 0;
    keyed_ = keyChoice_ == KeyChoice::On;
    ea_ = flavourChoice_ == FlavourChoice::Ea;
    decided_ = flavourChoice_ != FlavourChoice::Auto;
}

void FlavourDetector::observe(std::uint32_t raw, bool firstOfFrame) {
    kept_[keptNext_] = {raw, firstOfFrame};
    keptNext_ = (keptNext_ + 1) & (kKept - 1);
    if (keptCount_ < kKept) ++keptCount_;
    const bool wasKeyed = keyed_;
    // The key: system and site words start FC/FD plain and 5C/5D keyed. Nothing
    // else decides it, and on a standard system these are its idle and site words.
    const std::uint32_t plainForm = raw, keyedForm = raw ^ kSystemKeyMask;
    if (isSystemWord(plainForm) || isSiteWord(plainForm)) {
        plain_.vote(true);
        keyedWords_.vote(false);
        decideKey();
    } else if (isSystemWord(keyedForm) || isSiteWord(keyedForm)) {
        plain_.vote(false);
        keyedWords_.vote(true);
        decideKey();
    }
    if (keyed_ != wasKeyed)
        recountFlavour();
    else
        voteFlavour(unkeyed(raw), firstOfFrame);
    decideFlavour();
}

void FlavourDetector::recountFlavour() {
    eaSite_ = standardSite_ = systemInfo_ = eaKnown_ = standardIdle_ = Tally{};
    lastSite_ = 0;
    siteRepeats_ = 0;
    haveFirst_ = false;
    lastSystemInfo_ = 0;
    for (int i = 0; i < keptCount_; ++i) {
        const Kept& k = kept_[(keptNext_ - keptCount_ + i + kKept) % kKept];
        voteFlavour(unkeyed(k.raw), k.first);
    }
}

void FlavourDetector::voteFlavour(std::uint32_t v, bool firstOfFrame) {
    if (isSiteWord(v)) {
        // Bit 5: the EA flag of the EA site word; a standard site word with it
        // clear cannot be EA. (A standard site with an auxiliary control channel
        // sets it too, which is why it is never enough alone.)
        bool eaFlag = (v >> 5) & 1;
        eaSite_.vote(eaFlag);
        standardSite_.vote(!eaFlag);
        // The forms that name a site (bit 8, or bits 7 and 6), counted as the
        // first identification counts them.
        if (((v >> 8) & 1) || ((v >> 6) & 3) == 3) {
            const std::uint32_t site = v & 0x3F;
            siteRepeats_ = site == lastSite_ && siteRepeats_ > 0 ? siteRepeats_ + 1 : 1;
            lastSite_ = site;
        }
    }
    if (firstOfFrame) {
        first_ = v;
        haveFirst_ = true;
        eaKnown_.vote(eaKnownType(v));
    } else if (haveFirst_) {
        // The EA system word: a first word FC0 (bits 18-16 clear) whose second
        // starts 01100, the same second word each time on one control channel.
        haveFirst_ = false;
        const bool eaSecond = (v >> 23) == 0x0C;
        if (isSystemWord(first_) && ((first_ >> 16) & 7) == 0 && eaSecond) {
            bool same = lastSystemInfo_ == 0 || lastSystemInfo_ == v;
            lastSystemInfo_ = v;
            systemInfo_.vote(same);
        }
        if (isSystemWord(first_)) standardIdle_.vote(!eaSecond);
    }
}

void FlavourDetector::decideKey() {
    if (keyChoice_ != KeyChoice::Auto) return;
    const int plain = plain_.count(), keyed = keyedWords_.count();
    if (!keyed_ && keyed >= kMinVotes && keyed >= kMargin * plain) keyed_ = true;
    if (keyed_ && plain >= kMinVotes && plain >= kMargin * keyed) keyed_ = false;
}

bool FlavourDetector::keySettled() const {
    if (keyChoice_ != KeyChoice::Auto || keyed_) return true;
    const int plain = plain_.count();
    return plain >= kSettleVotes && plain >= kMargin * keyedWords_.count();
}

bool FlavourDetector::standardShown() const {
    // The same site word as often as the first identification needs it. With the
    // EA flag clear it cannot be EA; with it set (a standard site's auxiliary
    // control channel flag) it is what an EA site whose system words were missed
    // sends too, so a second sign is needed: idle frames of the standard form, or
    // first words of types EA does not have, more than its own rule allows.
    if (siteRepeats_ < kSiteRepeats || !keySettled()) return false;
    if (((lastSite_ >> 5) & 1) == 0) return true;
    const int known = eaKnownVotes(), unknown = eaUnknownVotes();
    return standardIdle_.count() >= 2 || (unknown >= kMinVotes && unknown * 2 * kMargin > known);
}

void FlavourDetector::decideFlavour() {
    if (flavourChoice_ != FlavourChoice::Auto) return;
    // Most words leave it as it is: no EA without two EA site words, no way
    // back without a rival sign.
    if (!ea_ && eaSite_.count() >= 2) {
        const int ea = eaSite_.count(), standard = standardSite_.count();
        const int info = systemInfo_.count();
        const int known = eaKnownVotes(), unknown = eaUnknownVotes();
        // EA takes every sign: EA site words, repeated EA system words, first
        // words of EA's types only (at most one in eight otherwise), and no
        // standard site word to speak against them.
        if (ea >= 2 && info >= 2 && standard == 0 && known >= 4 && unknown * 2 * kMargin <= known) {
            ea_ = true;
            decided_ = true;
            return;
        }
    }
    if (!decided_) {
        decided_ = standardShown();
        return;
    }
    // Back to standard only when standard site words, or words EA does not
    // have, clearly lead.
    const int ea = eaSite_.count(), standard = standardSite_.count();
    const int known = eaKnownVotes(), unknown = eaUnknownVotes();
    if (ea_ && ((standard >= kMinVotes && standard >= kMargin * ea) ||
                (unknown >= kMinVotes && unknown >= kMargin * known)))
        ea_ = false;
}

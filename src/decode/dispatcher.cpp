#include "decode/dispatcher.h"

#include "platform/console.h"
#include "trunk/trunk_sys.h"

ControlMessage pendingMessage;
int pendingValid = 0;
std::uint32_t goodMessages = 0;
std::uint32_t badMessages = 0;
std::uint32_t messageClock = 0;
std::uint16_t spinnerCount = 0;
std::uint16_t spinnerIndex = 0;
int singleChannelCount = 0;
const char* systemTypeName = "unknown";
int frameIndicator = 0;

namespace {

// Bits hi..lo of a message value (bit 27 is the first received).
constexpr std::uint32_t bits(std::uint32_t v, int hi, int lo) {
    return (v >> lo) & ((1u << (hi - lo + 1)) - 1);
}
constexpr std::uint32_t bit(std::uint32_t v, int n) {
    return (v >> n) & 1;
}
constexpr std::uint16_t u16(std::uint32_t v) {
    return static_cast<std::uint16_t>(v);
}

std::uint16_t callType(std::uint32_t x, std::uint32_t y, std::uint16_t group) {
    std::uint16_t type = x ? 0x10 : 0;
    bool patched = trunkSys && trunkSys->patchesActive && trunkSys->findPatch(group);
    if (y)
        type |= patched ? 4 : 2;
    else if (patched)
        type |= 3;
    return type;
}

// Calls on a single-channel system arrive between the periodic messages, so the
// channel lines are brought up to date at once.
void postCallService() {
    if (singleChannelCount != 0 && trunkSys) trunkSys->periodicService();
}

void groupCallMessage(const ControlMessage& m) {
    const std::uint32_t v = m.value;
    if (!pendingValid || bits(pendingMessage.value, 27, 25) != bits(v, 27, 25)) {
        pendingMessage = m;
        pendingValid = 1;
        return;
    }
    if (bits(pendingMessage.value, 16, 12) != bits(v, 16, 12) || pendingMessage.group != m.group ||
        !trunkSys) {
        pendingValid = 0;
        return;
    }
    std::uint16_t caller = u16(bits(pendingMessage.value, 24, 19) * 256 + bits(v, 24, 17));
    std::uint16_t type = callType(bit(v, 26), bit(v, 25), m.group);
    if (trunkSys) trunkSys->groupCall(u16(bits(v, 16, 12)), m.group, caller, type);
    postCallService();
    pendingValid = 0;
}

void individualCallMessage(const ControlMessage& m) {
    const std::uint32_t v = m.value;
    if (!pendingValid || bits(pendingMessage.value, 27, 22) != 0x3D) {
        pendingMessage = m;
        pendingValid = 1;
        return;
    }
    if (bits(pendingMessage.value, 19, 15) != bits(v, 19, 15) || !trunkSys || m.lcn > 27) {
        pendingValid = 0;
        return;
    }
    std::uint16_t idA = u16(bits(v, 13, 0));
    std::uint16_t idB = u16(bits(pendingMessage.value, 13, 0));
    if (idA == 0) idA = 0x4000;
    if (idB == 0) idB = 0x4000;
    trunkSys->individualCall(m.lcn, idA, idB, 0, 0, 0);
    postCallService();
    pendingValid = 0;
}

void channelUpdateMessage(const ControlMessage& m) {
    if (!trunkSys || m.lcn > 27) return;
    const std::uint32_t v = m.value;
    if (bit(v, 14)) {
        std::uint16_t id = u16(bits(v, 13, 0));
        int f2 = bit(v, 21) == 0 ? 1 : 0;
        int f1 = static_cast<int>(bit(v, 20));
        if (f2 && id == 0) id = 0x4000;
        trunkSys->individualCallUpdate(m.lcn, id, f1, f2, 0);
    } else {
        std::uint16_t type = callType(bit(v, 20), bit(v, 21) ^ 1, m.group);
        if (trunkSys) trunkSys->groupCallUpdate(m.lcn, m.group, type);
    }
}

void siteMessage(const ControlMessage& m) {
    const std::uint32_t v = m.value;
    std::uint16_t site = u16(bits(v, 5, 0));
    std::uint16_t cc = u16(bits(v, 16, 12));
    if (bit(v, 8)) {
        if (trunkSys) trunkSys->noteControlChannel(cc);
        noteSystemId(site);
    } else if (bit(v, 7) && bit(v, 6)) {
        // noteSystemId may have replaced the system: look at the current one.
        noteSystemId(site);
        if (trunkSys) {
            if (singleChannelCount < 8 && ++singleChannelCount == 8)
                systemTypeName = "E/GE Single Channel";
            trunkSys->noteControlChannel(cc);
        }
    } else {
        if (trunkSys) trunkSys->networked = 1;
        systemTypeName = "E/GE Networked";
    }
}

void patchMessage(const ControlMessage& m) {
    if (!trunkSys) return;
    std::uint16_t patch = u16(bits(m.value, 21, 11));
    trunkSys->addToPatch(patch, patch, '0', 0);
    if (trunkSys) trunkSys->addToPatch(patch, m.group, '0', 0);
}

void affiliationMessage(const ControlMessage& m) {
    if (trunkSys) trunkSys->noteAffiliation(u16(bits(m.value, 13, 0)), u16(bits(m.value, 24, 14)));
}

void turnSpinner() {
    if (!frameIndicator) return;
    if (++spinnerCount > 9) {
        static const char kSpinner[4] = {'-', '/', '|', '\\'};
        spinnerIndex = (spinnerIndex + 1) & 3;
        setTextPosition(1, 51);
        consolePutChar(kSpinner[spinnerIndex]);
        spinnerCount = 0;
    }
}

}  // namespace

void dispatchMessage(ControlMessage& m) {
    turnSpinner();
    if (m.bad) {
        pendingValid = 0;
        ++badMessages;
        return;
    }
    ++messageClock;
    if (trunkSys && messageClock % 8 == 0) trunkSys->periodicService();
    ++goodMessages;

    // The first matching form, in this order.
    const std::uint32_t v = m.value;
    if (bit(v, 27) == 0) {
        groupCallMessage(m);
    } else if (bits(v, 27, 22) == 0x3C) {
        // Patch messages come between the two messages of a call: the pending
        // first message stays.
        patchMessage(m);
    } else if (bits(v, 27, 19) == 0x1FA) {
        siteMessage(m);
        pendingValid = 0;
    } else if (bits(v, 27, 20) == 0xFC) {
        pendingValid = 0;
    } else if (bits(v, 27, 22) == 0x3D) {
        individualCallMessage(m);
    } else if (bits(v, 27, 22) == 0x3B) {
        channelUpdateMessage(m);
        pendingValid = 0;
    } else if (bits(v, 27, 25) == 0x6) {
        affiliationMessage(m);
        pendingValid = 0;
    } else {
        pendingValid = 0;
    }
}

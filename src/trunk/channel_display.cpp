// Ranking of a channel's call, and the alert tone its line may start when it is
// shown (the line itself is drawn by the view, ui/channel_lines.cpp).
#include "trunk/channel_display.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "db/designation.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "startup/settings.h"
#include "trunk/channel_record.h"
#include "trunk/model_view.h"
#include "trunk/trunk_sys.h"

namespace {

constexpr int kCallTypes = 64;

using CodeTable = std::array<std::array<char, 3>, kCallTypes>;

constexpr CodeTable makeCodeTable() {
    CodeTable t{};
    constexpr char kKinds[] = "GAEPEE?M";
    for (int i = 0; i < kCallTypes; ++i) {
        char first = '?';
        char second = ' ';
        if (i < 32) {
            first = kKinds[i & 7];
            // The question mark and M have no lower-case form.
            if ((i & 8) && first != '?' && first != 'M')
                first = static_cast<char>(first - 'A' + 'a');
            if (i & 16) second = 'd';
        } else if (i == 32 || i == 48) {
            first = 'F';
            if (i == 48) second = 'd';
        }
        t[i] = {first, second, '\0'};
    }
    return t;
}

constexpr CodeTable kCodes = makeCodeTable();

constexpr int classOf(int i) {
    if (i == 2 || i == 4 || i == 5) return kEmergencyClass;
    if (i <= 7 || i == 32) return kOrdinaryClass;
    return kNeverFollowedClass;
}

constexpr std::uint8_t colourOf(int i) {
    if (i == 2 || i == 4 || i == 5) return 60;
    if (i == 1 || i == 3 || i == 7) return 7;
    if (i == 6) return 9;
    if (i == 0 || i == 32) return 255;
    return 2;
}

constexpr std::uint8_t kToneBit = 32;
constexpr int kEmergencyToneHz = 1500;
constexpr int kDestinationToneHz = 4000;
constexpr int kCallerToneHz = 600;
// The table entry a call type ranks by: digital and lower-case variants rank as
// their plain kind when digital calls are allowed.
unsigned rankingIndex(std::uint16_t callType) {
    unsigned index = callType % kCallTypes;
    if (allowDigital) index &= ~24u;
    return index;
}

// An emergency ranked as one: the only calls whose type colour asks for the 1500 Hz
// tone. A marked destination lends its colour to the type column of an ordinary call,
// but asks for its own 4000 Hz tone.
bool rankedEmergency(std::uint16_t callType) {
    return callType != 0 && emergencyProcessing &&
           callTypeClass(rankingIndex(callType)) == kEmergencyClass;
}

void startTone(int hz, int length) {
    TrunkSys* sys = trunkSys;
    if (sys == nullptr || sys->lastToneTime != 0 || sys->toneStart != 0) return;
    sys->toneLength = length;
    speakerOn(hz);
    sys->toneStart = messageClock;
    sys->lastToneTime = now;
}

}  // namespace

const char* callTypeCode(unsigned callType) {
    return kCodes[callType % kCallTypes].data();
}

int callTypeClass(unsigned callType) {
    return classOf(static_cast<int>(callType % kCallTypes));
}

std::uint8_t callTypeColour(unsigned callType) {
    return colourOf(static_cast<int>(callType % kCallTypes));
}

bool neverFollowed(std::uint16_t callType) {
    return callType != 0 && callTypeClass(rankingIndex(callType)) == kNeverFollowedClass;
}

std::uint8_t effectivePriority(const Designation& d) {
    if (d.prio != 0) return d.prio;
    if (d.kind == 'I') return 99;
    return seekNew ? 0 : 49;
}

void ChannelRecord::rankChannel() {
    if (destination != nullptr && effectivePriority(*destination) < priority)
        priority = effectivePriority(*destination);
    if (caller != nullptr && effectivePriority(*caller) < priority)
        priority = effectivePriority(*caller);

    int special = 0;
    const unsigned index = rankingIndex(callType);
    if (callType != 0) {
        switch (callTypeClass(index)) {
            case kNeverFollowedClass:
                priority = 100;
                special = 3;
                break;
            case kEmergencyClass:
                if (emergencyProcessing) {
                    priority = 0;
                    special = 1;
                }
                break;
            default:
                break;
        }
    }

    destinationColour = destination != nullptr ? destination->color : 7;
    bool radioDestination = destination != nullptr && destination->kind == 'I';
    if (special != 0 && !radioDestination && callType != 0 &&
        (priority <= scanThreshold || special == 3))
        typeColour = callTypeColour(index);
    else
        typeColour = destinationColour;
    callerColour = caller != nullptr ? caller->color : 7;
    dirty = 1;
    noteCallIds();
}

void ChannelRecord::drawChannel() {
    // The line of a call under way may ask for its alert tone; one at a time.
    // (Started as the line is shown, before it is drawn: the view is the last
    // call, so that showing a line costs no more than drawing it did.)
    if (state == stateActive) {
        if ((typeColour & kToneBit) && rankedEmergency(callType))
            startTone(kEmergencyToneHz, messagesPerSecond / 2);
        else if (destinationColour & kToneBit)
            startTone(kDestinationToneHz, messagesPerSecond / 6);
        else if (callerColour & kToneBit)
            startTone(kCallerToneHz, messagesPerSecond / 6);
    }
    dirty = 0;
    modelView().channelLine(*this);
}

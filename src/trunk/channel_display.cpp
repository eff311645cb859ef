// Ranking of a channel's call and the drawing of its screen line, with the alert
// tone an active line may start.
#include "trunk/channel_display.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "db/designation.h"
#include "db/id_text.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "startup/settings.h"
#include "trunk/channel_record.h"
#include "trunk/trunk_sys.h"
#include "ui/screen_layout.h"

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
constexpr int kHangColour = 2;

// Colour bytes carry the tone request in bit 5; the console takes the rest.
int textColour(std::uint8_t colourByte) {
    return colourByte & 31;
}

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
}

void ChannelRecord::drawChannel() {
    const int c = screenColumn;
    const int r = screenRow;
    char buf[96];

    if (inCall()) {
        const bool hang = state == stateHang;
        const int freqColour = hang ? kHangColour : 14;
        std::snprintf(buf, sizeof buf, "%-3.3s", freqText);
        writeAt(r, c, voiceSeen ? 7 : 2, buf);
        std::snprintf(buf, sizeof buf, "%-8.8s", freqText + 3);
        writeAt(r, c + 3, freqColour, buf);

        std::snprintf(buf, sizeof buf, "%.2d", priority > 99 ? 99 : priority);
        writeAt(r, c + 12, freqColour, buf);

        // The id text decides the title width, so this part is always 32 columns.
        const char* title = destination != nullptr ? destination->title : "";
        char idText[16] = "";
        if (destination != nullptr)
            std::snprintf(idText, sizeof idText, "%s", destination->idText());
        int idLength = static_cast<int>(std::strlen(idText));
        int width = idLength <= 5 ? 25 : 30 - idLength;
        std::snprintf(buf, sizeof buf, "%-*.*s %5s ", width, width, title, idText);
        writeAt(r, c + 15, hang ? kHangColour : textColour(destinationColour), buf);

        if (callType != 0)
            std::snprintf(buf, sizeof buf, "%s", callTypeCode(callType));
        else
            std::snprintf(buf, sizeof buf, "%c ", activity);
        writeAt(r, c + 47, hang ? kHangColour : textColour(typeColour), buf);

        if (caller != nullptr) {
            // A unit number wider than five columns takes them from its title.
            const IdText id = formatId(caller->id, IdPad::Both);
            const int width = 30 - std::max(5, static_cast<int>(std::strlen(id.c_str())));
            std::snprintf(buf, sizeof buf, "%s %-*.*s", id.c_str(), width, width, caller->title);
        } else {
            std::snprintf(buf, sizeof buf, "----- %-*.*s", 25, 25, "");
        }
        writeAt(r, c + 49, hang ? kHangColour : textColour(callerColour), buf);

        if (!hang) {
            if ((typeColour & kToneBit) && rankedEmergency(callType))
                startTone(kEmergencyToneHz, messagesPerSecond / 2);
            else if (destinationColour & kToneBit)
                startTone(kDestinationToneHz, messagesPerSecond / 6);
            else if (callerColour & kToneBit)
                startTone(kCallerToneHz, messagesPerSecond / 6);
        }
    } else {
        // Idle or control channel: frequency only, blanks to the end of the line.
        int restColour;
        if (state == stateControl) {
            restColour = 8;
            std::snprintf(buf, sizeof buf, "%-11.11s", freqText);
            writeAt(r, c, restColour, buf);
        } else {
            restColour = 2;
            std::snprintf(buf, sizeof buf, "%-3.3s", freqText);
            writeAt(r, c, voiceSeen ? 7 : 2, buf);
            std::snprintf(buf, sizeof buf, "%-8.8s", freqText + 3);
            writeAt(r, c + 3, restColour, buf);
        }
        std::snprintf(buf, sizeof buf, "%-*.*s", 69 - c, 69 - c, "");
        writeAt(r, c + 12, restColour, buf);
    }
    dirty = 0;
}

#include "trunk/channel_record.h"

#include <cstdio>
#include <cstring>

ChannelRecord::ChannelRecord() = default;

ChannelRecord::~ChannelRecord() {
    delete[] slots;
}

namespace {
// Until the main loop makes the program-wide plan, channels without a frequency
// still get the plan's text.
FrequencyPlan& defaultPlan() {
    static FrequencyPlan plan;
    return plan;
}
}  // namespace

void ChannelRecord::initChannel(int position, std::uint16_t newLcn, std::int16_t newAltNumber,
                                const char* text, char planLetter) {
    if (text == nullptr) {
        FrequencyPlan& plan = frequencyPlan != nullptr ? *frequencyPlan : defaultPlan();
        text = plan.channelText(newLcn, planLetter);
    }
    // A record is set up afresh but for what it has learnt of its channel's use.
    if (inCall()) setState(stateIdle);
    ChannelFields fresh;
    fresh.voiceSeen = voiceSeen;
    fresh.callType = callType;
    fresh.destinationColour = destinationColour;
    fresh.callerColour = callerColour;
    fresh.typeColour = typeColour;
    fresh.useCount = useCount;
    // The slots belong to this record; dropping the pointer alone would leak them.
    delete[] slots;
    static_cast<ChannelFields&>(*this) = fresh;

    lcn = newLcn;
    altNumber = newAltNumber;
    std::snprintf(freqText, sizeof freqText, "   %-8.8s", text);
    frequencyHz = frequencyTextHz(freqText);
    screenColumn = 1;
    screenRow = static_cast<std::int16_t>(position + 6);
    priority = 99;
    dirty = 1;
    refreshed = 1;
}

// No event: blanking is how a record's place is emptied when its channel moves on.
void ChannelRecord::blankChannel() {
    delete[] slots;
    static_cast<ChannelFields&>(*this) = ChannelFields{};
    dirty = 1;
}

void ChannelRecord::moveFrom(ChannelRecord& from) {
    if (&from == this) return;
    if (slots != from.slots) delete[] slots;
    static_cast<ChannelFields&>(*this) = static_cast<const ChannelFields&>(from);
    // The slots now belong to this record: blanking must not free them.
    from.slots = nullptr;
    from.blankChannel();
}

std::uint64_t frequencyTextHz(const char* freqText) {
    // Digits D1 to D7 (100 MHz down to 100 Hz) of "ddd.dddd" at character 3.
    static constexpr int kDigitPositions[7] = {3, 4, 5, 7, 8, 9, 10};
    const std::size_t n = strnlen(freqText, 12);
    if (std::memchr(freqText, '.', n) == nullptr) return 0;
    std::uint64_t hundreds = 0;
    for (int position : kDigitPositions) {
        if (static_cast<std::size_t>(position) >= n) return 0;
        char c = freqText[position];
        // A blank leads frequencies below 100 MHz; anything else is no frequency.
        if (c == ' ') c = '0';
        if (c < '0' || c > '9') return 0;
        hundreds = hundreds * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return hundreds * 100;
}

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
    lcn = newLcn;
    altNumber = newAltNumber;
    if (text == nullptr) {
        FrequencyPlan& plan = frequencyPlan != nullptr ? *frequencyPlan : defaultPlan();
        text = plan.channelText(newLcn, planLetter);
    }
    std::snprintf(freqText, sizeof freqText, "   %-8.8s", text);
    screenColumn = 1;
    screenRow = static_cast<std::int16_t>(position + 6);
    state = 0;
    activity = ' ';
    // The slots belong to this record; dropping the pointer alone would leak them.
    delete[] slots;
    slots = nullptr;
    destination = nullptr;
    caller = nullptr;
    individualSlots = 0;
    groupSlots = 0;
    individualCount = 0;
    groupCount = 0;
    lastActive = 0;
    monitored = 0;
    priority = 99;
    tuneCommandLength = 0;
    std::memset(tuneCommand, 0, sizeof tuneCommand);
    dirty = 1;
    refreshed = 1;
}

void ChannelRecord::blankChannel() {
    delete[] slots;
    slots = nullptr;
    individualSlots = 0;
    groupSlots = 0;
    individualCount = 0;
    groupCount = 0;
    activity = ' ';
    voiceSeen = 0;
    caller = nullptr;
    destination = nullptr;
    lastActive = 0;
    refreshed = 0;
    dirty = 1;
    screenColumn = 0;
    screenRow = 0;
    callType = 0;
    tuneCommandLength = 0;
    lcn = 0;
    altNumber = 0;
    priority = 0;
    state = 0;
    monitored = 0;
    destinationColour = 0;
    callerColour = 0;
    typeColour = 0;
    useCount = 0;
    std::memset(freqText, 0, sizeof freqText);
    std::memset(tuneCommand, 0, sizeof tuneCommand);
}

void ChannelRecord::moveFrom(ChannelRecord& from) {
    if (&from == this) return;
    if (slots != from.slots) delete[] slots;
    individualSlots = from.individualSlots;
    groupSlots = from.groupSlots;
    individualCount = from.individualCount;
    groupCount = from.groupCount;
    activity = from.activity;
    voiceSeen = from.voiceSeen;
    slots = from.slots;
    caller = from.caller;
    destination = from.destination;
    lastActive = from.lastActive;
    refreshed = from.refreshed;
    dirty = from.dirty;
    screenColumn = from.screenColumn;
    screenRow = from.screenRow;
    callType = from.callType;
    tuneCommandLength = from.tuneCommandLength;
    lcn = from.lcn;
    altNumber = from.altNumber;
    priority = from.priority;
    state = from.state;
    monitored = from.monitored;
    destinationColour = from.destinationColour;
    callerColour = from.callerColour;
    typeColour = from.typeColour;
    useCount = from.useCount;
    std::memcpy(freqText, from.freqText, sizeof freqText);
    std::memcpy(tuneCommand, from.tuneCommand, sizeof tuneCommand);
    // The slots now belong to this record: blanking must not free them.
    from.slots = nullptr;
    from.blankChannel();
}

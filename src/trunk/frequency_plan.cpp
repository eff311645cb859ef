#include <cstdio>

#include "trunk/channel_record.h"

FrequencyPlan* frequencyPlan = nullptr;

namespace {
// Shared by every plan object: the next call overwrites it.
char channelTextBuffer[16];
}  // namespace

const char* FrequencyPlan::channelText(std::uint16_t lcn, char /*planLetter*/) {
    std::snprintf(channelTextBuffer, sizeof channelTextBuffer, "0x%03hx   ", lcn);
    return channelTextBuffer;
}

bool FrequencyPlan::isValidLcn(std::uint16_t lcn) {
    return lcn >= 1 && lcn <= 28;
}

// What the uploads know of a recorded call: the call's facts from its end
// event, as plain values that go to disk with the call and come back after a
// restart. Each service makes its own form of them.
#pragma once

#include <cstdint>
#include <string>

#include "output/events.h"

struct UploadCall {
    std::uint32_t system = 0;
    std::uint32_t site = 0;
    std::uint32_t lcn = 0;
    std::uint64_t frequencyHz = 0;  // 0 when not known
    char kind = 'G';                // of the destination: G group, I radio, P patch
    std::uint32_t destination = 0;
    std::string destinationTitle;
    std::uint32_t caller = 0;  // 0 when not known
    std::string callerTitle;
    bool emergency = false;
    bool digital = false;
    int priority = 0;
    std::int64_t startMs = 0;     // the program's clock (a replay's own)
    std::int64_t durationMs = 0;  // on the channel table
    std::int64_t audioMs = 0;     // of the recording, once written
    std::string recording;        // the recording as the call end named it
};

// The recording's length when known, else the call's.
inline double audioSeconds(const UploadCall& c) {
    return static_cast<double>(c.audioMs > 0 ? c.audioMs : c.durationMs) / 1000.0;
}

UploadCall uploadCallOf(const event::Header& h, const event::CallEnd& e);
// One JSON object; false from `fromJson` for text that is not one of ours.
std::string toJson(const UploadCall& c);
bool fromJson(const std::string& text, UploadCall& c);

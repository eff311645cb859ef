// What the recorder knows of a call: what the control channel said about it,
// and the pieces of one recording file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/events.h"

struct RecordedCall {
    event::Header header;  // the system, site and flavour the call was heard on
    std::string callId;    // the events' call_id of the call the file began with
    std::uint32_t system = 0;
    int lcn = 0;
    std::uint64_t frequencyHz = 0;  // 0 when the channel's frequency is not known
    char kind = 'G';                // of the destination: G group, I radio, P patch
    std::uint32_t destination = 0;
    std::uint32_t caller = 0;  // 0 when not known
    std::string destinationTitle;
    std::string callerTitle;
    event::CallKind callKind = event::CallKind::group;
    std::uint16_t code = 0;  // the call type code of the T column
    bool emergency = false;
    bool digital = false;
    int priority = 0;
    int rank = 99;
    std::vector<event::Unit> units;  // the radios heard, as the call's end told them
    std::int64_t startUs = 0;        // when the call began on the channel table; 0 if not known
};

// The same call: a call that goes quiet and comes back, on any channel, with
// the same ids. A caller not known on one side does not tell them apart.
bool sameCall(const RecordedCall& a, const RecordedCall& b);

// One file of a call, as its sidecar describes it.
struct RecordingInfo {
    RecordedCall call;
    std::string path;
    std::int64_t startUs = 0;  // program time of the first sample kept
    std::int64_t endUs = 0;
    std::vector<int> lcns;  // the channels it was heard on, in order
    // The events' call_id of every call it holds: one, or more when the call
    // moved channel (the events then tell a call per channel).
    std::vector<std::string> callIds;
    int part = 1;  // a call longer than the longest file goes on in part 2...
};

// FOLDER/YYYY-MM-DD/HHMMSS_<system>_<LCN>_<id>.<ext>, in UTC. The system and
// the id in lower-case hexadecimal as the data files write them.
// With trunk-recorder's names, FOLDER/<system>/YYYY/M/D/ (its tree, the same
// UTC day, month and day unpadded) and the file named as trunk-recorder names
// its calls (trunk_recorder_files.h).
std::string recordingPath(const std::string& folder, std::int64_t startUs, const RecordedCall& c,
                          const char* extension, bool trunkRecorderNames = false);
// The sidecar's name: the extension replaced by ".json".
std::string sidecarPath(const std::string& soundPath);
// The sidecar's text: one JSON object and a line end, in the form of the
// events: the head, the call's fields, then those of the file.
std::string sidecarJson(const RecordingInfo& r, double seconds);

// A read-only copy of the channel table and of the system's header fields, taken
// on the main thread: what the web view and the call recorder read instead of the
// live model. Plain values, never pointers into the model, so a reader may keep
// one as long as it likes and read it on any thread. This header and the one
// function below are all of src/trunk/ that the outputs see.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A group, radio or patch as it stands.
struct SnapshotId {
    std::uint32_t id = 0;
    char kind = 0;     // 'G' group, 'I' radio, 'P' patch; 0 for none
    std::string text;  // the id as the screen shows it (hex or decimal)
    std::string title;
    std::uint8_t prio = 0;
    std::uint8_t colour = 7;  // bits 0-3 colour, +16 blink, +32 alert tone
    bool present() const { return kind != 0; }
};

// One line of the channel table.
struct ChannelSnapshot {
    enum class State : std::uint8_t { idle, control, active, hang };
    std::uint16_t lcn = 0;
    std::string frequency;          // as shown: "851.0125", or the LCN's text when not known
    std::uint64_t frequencyHz = 0;  // 0 when the frequency is not known
    State state = State::idle;
    bool followed = false;      // the audio scanner is on this channel
    std::uint8_t priority = 0;  // the rank of its call, meaningful while inCall()
    std::uint16_t callType = 0;
    // The ids of the call, while one is on the channel (active or hang); empty otherwise.
    SnapshotId destination;
    SnapshotId caller;
    bool inCall() const { return state == State::active || state == State::hang; }
};

struct ModelSnapshot {
    bool tracking = false;  // a system is in place (false inside a system change)
    std::uint32_t systemId = 0;
    bool identified = false;  // false while the placeholder system stands
    bool extendedAddressing = false;
    std::string systemName;
    std::uint8_t holdMode = 0;              // a HoldMode of trunk/trunk_sys.h: 0 searching
    std::vector<ChannelSnapshot> channels;  // in the table's order, as the screen lists them
    // The control channel's line, or null when none is known.
    const ChannelSnapshot* controlChannel() const;
};

// Fills `out` from the current system, reusing its storage. Main thread only.
void takeModelSnapshot(ModelSnapshot& out);

struct Designation;
// One designation as it stands; an empty id for null.
SnapshotId snapshotId(const Designation* d);

// What the live model tells other programs, as plain values: ids with the titles
// they had at that moment, never pointers into the model, so an output may keep an
// event as long as it likes and format it on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace event {

// Where and when an event happened; the bus fills it in.
struct Header {
    std::int64_t timeMs = 0;  // the program's clock: the replay's in a replay
    std::uint32_t system = 0;
    std::uint32_t site = 0;
    bool identified = false;           // false while the placeholder system stands
    const char* flavour = "standard";  // a text of static storage
    std::string systemName;            // the system file's name; empty when none
};

// One group, radio or patch as it stood when the event was made.
struct Id {
    std::uint32_t id = 0;
    char kind = 0;  // 'G' group, 'I' radio, 'P' patch; 0 for none
    std::string title;
    bool present() const { return kind != 0; }
};

enum class CallKind { group, individual, patch, allCall };

// A radio heard during a call, and when it was first heard in it.
struct Unit {
    Id radio;
    std::int64_t firstMs = 0;
};

// A call from its start to its end. Every event of one call carries the same
// `callId`; the end keeps the ids the call started with (a radio that moved
// away does not take its place with it) and adds what was learned meanwhile.
struct Call {
    std::string callId;  // "<start ms>-<n>": unique in a run, and across runs by its time
    std::uint32_t lcn = 0;
    std::uint64_t frequencyHz = 0;  // 0 when the channel's frequency is not known
    Id destination;
    Id caller;
    CallKind kind = CallKind::group;
    std::uint16_t callType = 0;  // the code shown in the T column
    bool emergency = false;
    bool digital = false;
    int priority = 49;  // the destination's priority (0 best, 99 at most), as the ID files give it
    int rank = 99;  // the follow's scan rank: the best of its ids, 0 emergency, 100 never followed
    bool followed = false;  // the audio scanner was on it (at the end: at any time)
    std::int64_t startMs = 0;
    std::vector<Unit> units;  // in the order first heard
};

struct CallStart {
    Call call;
};

// A running call learned something: a radio not heard in it before.
struct CallUpdate {
    Call call;
};

enum class CallEndReason {
    quiet,           // not heard for the activity time and the hang
    moved,           // its ids were heard on another channel
    replaced,        // another call was put on the channel
    controlChannel,  // the control channel moved onto the channel
    closed,          // the system was replaced, or the program ended
};

struct CallEnd {
    Call call;
    std::int64_t durationMs = 0;
    CallEndReason reason = CallEndReason::quiet;
    std::string recording;     // the absolute path of the call's recording; empty for none
    std::string recordingUrl;  // where the web view serves it; empty when it does not
};

struct Affiliation {
    Id radio;
    Id group;  // not present for a radio that left its group
};

// deleted: an Extended Addressing patch taken down by the site.
enum class PatchAction { added, memberAdded, memberRemoved, lapsed, deleted };

struct Patch {
    PatchAction action = PatchAction::added;
    std::uint32_t patch = 0;
    bool msel = false;
    Id group;  // not present when the whole patch lapsed or was deleted
    // Extended Addressing: the patch word's sequence number and option as heard;
    // -1 when the word has none (standard systems, a patch that lapsed).
    std::int32_t sequence = -1;
    std::int32_t option = -1;
};

struct Site {
    std::uint32_t system = 0;
    std::uint32_t previous = 0;
    bool hadPrevious = false;
    std::string type;  // "E/GE", "E/GE Networked", "E/GE Single Channel"
    // Extended Addressing: bits 11-5 of the site word as heard; -1 otherwise.
    std::int32_t flags = -1;
};

// A command of the site to one unit, told once per change (a site repeats them).
enum class UnitAction { temporaryDisable, corruptPersonality, revokeLogicalId, reEnable, status };

struct UnitCommand {
    Id radio;
    UnitAction command = UnitAction::status;
    std::int32_t status = -1;  // status: the code (248 asks for a status); -1 otherwise
};

// A neighbour site as the control channel announces it, once per change.
struct AdjacentSite {
    std::uint32_t site = 0;
    std::uint32_t lcn = 0;    // its control channel
    std::uint32_t index = 0;  // its place in the site's table of neighbours
};

struct ControlChannel {
    std::uint32_t lcn = 0;
    std::uint64_t frequencyHz = 0;
    std::uint32_t previousLcn = 0;  // 0 when none was known
};

struct ChannelAdded {
    std::uint32_t lcn = 0;
    std::uint64_t frequencyHz = 0;
    int channels = 0;  // in the table now
};

enum class FollowAction { tuned, parked, holdSet, holdCleared };

struct Follow {
    FollowAction action = FollowAction::tuned;
    std::uint32_t lcn = 0;  // tuned
    std::uint64_t frequencyHz = 0;
    Id target;  // tuned: the call's destination; hold set: what is held
    Id partner;
    std::string hold;    // hold set: "group", "patch", "radio" or "pair"
    std::string callId;  // tuned: the call's; empty when the channel carries none
};

struct Quality {
    double accuracy = 0;  // percent of good messages over the run
    std::uint32_t good = 0;
    std::uint32_t bad = 0;
    std::uint32_t dataLost = 0;
    bool frameSync = false;
    std::uint64_t eventsDropped = 0;  // by all outputs over the run
    // An IQ source: where the control channel's carrier was found against
    // where it was expected, and the receiver's frequency error that means.
    bool iq = false;
    double carrierOffsetHz = 0;
    double ppm = 0;
};

struct Warning {
    std::string text;
};

// One control message as the decoder handed it on (the raw message log).
struct Message {
    std::uint32_t value = 0;  // 28 bits
    bool bad = false;
};

// "group", "radio", "patch" for an Id's kind, "" for none.
const char* idKindName(char kind);
const char* name(CallKind k);
const char* name(CallEndReason r);
const char* name(PatchAction a);
const char* name(UnitAction c);
const char* name(FollowAction a);

}  // namespace event

// One method per kind of event, each doing nothing unless overridden: an output
// takes what it wants and knows nothing of the others. Called on the main thread.
class EventSink {
  public:
    virtual ~EventSink() = default;
    virtual void callStart(const event::Header&, const event::CallStart&) {}
    virtual void callUpdate(const event::Header&, const event::CallUpdate&) {}
    virtual void callEnd(const event::Header&, const event::CallEnd&) {}
    virtual void affiliation(const event::Header&, const event::Affiliation&) {}
    virtual void patch(const event::Header&, const event::Patch&) {}
    virtual void site(const event::Header&, const event::Site&) {}
    virtual void controlChannel(const event::Header&, const event::ControlChannel&) {}
    virtual void channelAdded(const event::Header&, const event::ChannelAdded&) {}
    virtual void follow(const event::Header&, const event::Follow&) {}
    virtual void quality(const event::Header&, const event::Quality&) {}
    virtual void warning(const event::Header&, const event::Warning&) {}
    virtual void unitCommand(const event::Header&, const event::UnitCommand&) {}
    virtual void adjacentSite(const event::Header&, const event::AdjacentSite&) {}
    virtual void message(const event::Header&, const event::Message&) {}
};

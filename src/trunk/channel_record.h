// One logical channel (LCN) of the tracked system: its frequency text, the
// scanner's prebuilt command for it, what it carries now and its screen line.
#pragma once

#include <cstdint>

#include "output/events.h"

struct Designation;

// What a channel carries (`state`), by name.
enum ChannelState : std::uint8_t {
    stateIdle = 0,
    stateControl = 1,
    stateActive = 3,
    stateHang = 4,
};

// Every field of a record, listed once: set-up, reset and moves copy this whole.
struct ChannelFields {
    std::int32_t individualSlots = 0;
    std::int32_t groupSlots = 0;
    std::int32_t individualCount = 0;
    std::int32_t groupCount = 0;
    char activity = ' ';
    std::int32_t voiceSeen = 0;
    Designation** slots = nullptr;  // owned by the record
    Designation* caller = nullptr;
    Designation* destination = nullptr;
    std::uint32_t lastActive = 0;
    std::int32_t refreshed = 0;
    std::int32_t dirty = 0;
    std::uint16_t screenColumn = 0;
    std::int16_t screenRow = 0;
    std::uint16_t callType = 0;
    std::int32_t tuneCommandLength = 0;
    std::uint16_t lcn = 0;
    std::int16_t altNumber = 0;
    std::uint8_t priority = 0;
    std::uint8_t state = stateIdle;  // a ChannelState; changed only by setState
    std::int32_t monitored = 0;
    std::uint8_t destinationColour = 0;
    std::uint8_t callerColour = 0;
    std::uint8_t typeColour = 0;
    std::uint32_t useCount = 0;
    char freqText[13] = {};  // 0-2 usage letters, 3-10 frequency, NUL at 11
    std::uint8_t tuneCommand[51] = {};
    // The frequency of freqText in Hz (frequencyTextHz), 0 when the text is no
    // frequency; set with the text.
    std::uint64_t frequencyHz = 0;
    // The ids of the running call as heard, for the events, where the screen
    // leaves them out (Verbose clear: no caller, an individual call shown by its
    // caller alone); empty when the model's own ids say it all.
    event::Id heardDestination;
    event::Id heardCaller;
    // The running call as the events last told it (when it began, whether the
    // audio scanner has been on it, its ids); kept only while events are wanted.
    event::Call call;
};

class ChannelRecord : public ChannelFields {
  public:
    ChannelRecord();           // all numbers 0, activity ' ', empty freqText and tuneCommand
    virtual ~ChannelRecord();  // frees slots
    ChannelRecord(const ChannelRecord&) = delete;
    ChannelRecord& operator=(const ChannelRecord&) = delete;

    // Set-up and reset.
    void initChannel(int position, std::uint16_t lcn, std::int16_t altNumber, const char* text,
                     char planLetter);
    void blankChannel();
    // Takes over every field of `from` (its slots included) and blanks `from`; used when
    // the table makes room for a new LCN.
    void moveFrom(ChannelRecord& from);

    // Activity. `why` says, for the events, why a call ends here.
    void releaseChannel(event::CallEndReason why = event::CallEndReason::replaced);
    void markControl();
    void setActivity(char letter, Designation* first, Designation* second);
    int setSlot(int index, Designation* d);
    int removeFromChannel(Designation* d);
    void rebuildShown();
    void refreshChannel();
    void ageChannel();

    // The one place `state` changes: a call starts when a channel becomes active
    // from idle or control, and ends when it leaves active or hang for either.
    void setState(std::uint8_t next, event::CallEndReason why = event::CallEndReason::replaced);
    bool inCall() const { return state == stateActive || state == stateHang; }
    // The call as an event value: its ids and their titles now.
    event::Call callEvent() const;
    // The audio scanner is on this channel's call.
    void noteFollowed() { call.followed = true; }
    // The shown ids changed: a running call learns a caller it lacked, titles,
    // and the radios heard (told as a call update when one is new).
    void noteCallIds();

    // Ranking and display.
    void rankChannel();
    void drawChannel();

    bool hasTuneCommand() const { return tuneCommandLength != 0 || tuneCommand[0] != 0; }
};

// Calls started in the run; the calls' ids count with it.
extern std::uint64_t callsStarted;

// A group, radio or patch as an event tells it: its id, kind and title now.
event::Id eventId(const Designation* d);

// The frequency of a channel text "ddd.dddd" (a blank leading digit reads 0), in Hz;
// 0 when the text has no point or a digit is missing.
std::uint64_t frequencyTextHz(const char* freqText);

// Makes the text shown for a channel whose frequency is not known.
class FrequencyPlan {
  public:
    virtual ~FrequencyPlan() = default;
    // "0x%03hx   " of the LCN, in one program-wide buffer.
    virtual const char* channelText(std::uint16_t lcn, char planLetter);
    virtual bool isValidLcn(std::uint16_t lcn);
};

extern FrequencyPlan* frequencyPlan;

// One logical channel (LCN) of the tracked system: its frequency text, the
// scanner's prebuilt command for it, what it carries now and its screen line.
#pragma once

#include <cstdint>

struct Designation;

class ChannelRecord {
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

    // Activity.
    void releaseChannel();
    void markControl();
    void setActivity(char letter, Designation* first, Designation* second);
    int setSlot(int index, Designation* d);
    int removeFromChannel(Designation* d);
    void rebuildShown();
    void refreshChannel();
    void ageChannel();

    // Ranking and display.
    void rankChannel();
    void drawChannel();

    bool hasTuneCommand() const { return tuneCommandLength != 0 || tuneCommand[0] != 0; }

    std::int32_t individualSlots = 0;
    std::int32_t groupSlots = 0;
    std::int32_t individualCount = 0;
    std::int32_t groupCount = 0;
    char activity = ' ';
    std::int32_t voiceSeen = 0;
    Designation** slots = nullptr;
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
    std::uint8_t state = 0;  // 0 idle, 1 control, 3 active, 4 hang
    std::int32_t monitored = 0;
    std::uint8_t destinationColour = 0;
    std::uint8_t callerColour = 0;
    std::uint8_t typeColour = 0;
    std::uint32_t useCount = 0;
    char freqText[13] = {};  // 0-2 usage letters, 3-10 frequency, NUL at 11
    std::uint8_t tuneCommand[51] = {};
};

// Makes the text shown for a channel whose frequency is not known.
class FrequencyPlan {
  public:
    virtual ~FrequencyPlan() = default;
    // "0x%03hx   " of the LCN, in one program-wide buffer.
    virtual const char* channelText(std::uint16_t lcn, char planLetter);
    virtual bool isValidLcn(std::uint16_t lcn);
};

extern FrequencyPlan* frequencyPlan;

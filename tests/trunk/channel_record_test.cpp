/*
 * Checks how a channel record is set up, blanked and moved, and what text a frequency plan gives
 * for an LCN. The tests first give a record unusual values, then run one operation and look at
 * which fields were reset, kept or handed over. A record owns its slot array, so setting up,
 * blanking and moving must each free or pass on the array exactly once. When no frequency text is
 * given, the text comes from the program-wide plan if there is one, and otherwise from the default
 * hexadecimal form.
 */
#include "trunk/channel_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/test_support.h"

namespace {

// A record with every field away from its initial value.
void scribble(ChannelRecord& r) {
    r.individualSlots = 1;
    r.groupSlots = 1;
    r.individualCount = 1;
    r.groupCount = 1;
    r.activity = 'G';
    r.voiceSeen = 1;
    // A real allocation, since the record owns this array and frees it. Its two entries match one
    // individual and one group slot.
    r.slots = new Designation* [2] {};
    // These addresses are made up and may be compared but not followed, so a scribbled record is
    // unfit for code that looks into its caller or destination.
    r.caller = reinterpret_cast<Designation*>(0x10);
    r.destination = reinterpret_cast<Designation*>(0x20);
    r.lastActive = 77;
    // Zero is the unusual value for these two flags, because setting a channel up leaves both at
    // 1.
    r.refreshed = 0;
    r.dirty = 0;
    r.screenColumn = 5;
    r.screenRow = 9;
    r.callType = 3;
    r.tuneCommandLength = 4;
    r.lcn = 12;
    r.altNumber = 4;
    r.priority = 7;
    r.state = 3;
    r.monitored = 1;
    r.destinationColour = 14;
    r.callerColour = 12;
    r.typeColour = 2;
    r.useCount = 55;
    // Three usage letters and eight characters of frequency make the 11 characters of the field's
    // text.
    std::strcpy(r.freqText, "cdv851.0125");
    std::memcpy(r.tuneCommand, "\x01\x02\x03\x04", 4);
}

class ChannelRecordTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // A test that sets the plan hands it over to this cleanup. The pointer must be null again
        // afterwards, because another test asserts that no plan exists.
        delete frequencyPlan;
        frequencyPlan = nullptr;
    }
};

TEST_F(ChannelRecordTest, NewRecordIsEmpty) {
    ChannelRecord r;
    EXPECT_EQ(r.activity, ' ');
    EXPECT_EQ(r.slots, nullptr);
    EXPECT_EQ(r.lcn, 0);
    EXPECT_EQ(r.priority, 0);
    EXPECT_EQ(r.freqText[0], 0);
    EXPECT_FALSE(r.hasTuneCommand());
}

TEST_F(ChannelRecordTest, InitWithTextSetsTheLineUp) {
    ChannelRecord r;
    // Starting from a scribbled record shows that each value below was really set, and was not
    // just there from construction.
    scribble(r);
    // The first argument is the position in the table, and the screen row is that plus 6: position
    // 0 is on row 6, position 3 on row 9.
    r.initChannel(0, 1, -1, "851.0125", 'A');
    EXPECT_STREQ(r.freqText, "   851.0125");
    EXPECT_EQ(r.lcn, 1);
    EXPECT_EQ(r.altNumber, -1);
    EXPECT_EQ(r.screenColumn, 1);
    EXPECT_EQ(r.screenRow, 6);
    EXPECT_EQ(r.priority, 99);
    EXPECT_EQ(r.state, 0);
    EXPECT_EQ(r.activity, ' ');
    EXPECT_EQ(r.slots, nullptr);  // freed, not leaked (the sanitizer build checks)
    EXPECT_EQ(r.caller, nullptr);
    EXPECT_EQ(r.destination, nullptr);
    EXPECT_EQ(r.individualSlots + r.groupSlots + r.individualCount + r.groupCount, 0);
    EXPECT_EQ(r.lastActive, 0u);
    EXPECT_EQ(r.monitored, 0);
    EXPECT_EQ(r.tuneCommandLength, 0);
    EXPECT_EQ(r.tuneCommand[0], 0);
    EXPECT_EQ(r.dirty, 1);
    EXPECT_EQ(r.refreshed, 1);
    // Left for the callers: the system file sets useCount afterwards.
    EXPECT_EQ(r.voiceSeen, 1);
    EXPECT_EQ(r.callType, 3);
    EXPECT_EQ(r.useCount, 55u);
    EXPECT_EQ(r.destinationColour, 14);
    EXPECT_EQ(r.callerColour, 12);
    EXPECT_EQ(r.typeColour, 2);
}

TEST_F(ChannelRecordTest, InitPadsShortTextsAndCutsLongOnes) {
    ChannelRecord r;
    // The text part is always eight wide behind three blanks: "85.5" gets four blanks after it,
    // and the twelve characters of "851.01250000" lose their last four.
    r.initChannel(3, 2, 5, "85.5", 'A');
    EXPECT_STREQ(r.freqText, "   85.5    ");
    EXPECT_EQ(r.screenRow, 9);
    r.initChannel(3, 2, 5, "851.01250000", 'A');
    EXPECT_STREQ(r.freqText, "   851.0125");
}

TEST_F(ChannelRecordTest, InitWithoutTextAndWithoutAPlanUsesThePlanText) {
    ASSERT_EQ(frequencyPlan, nullptr);
    ChannelRecord r;
    // 31 is 0x1f, written with three digits as "0x01f" and padded from five to eight characters.
    // The plan does not count 31 as a valid LCN, but it still has a text.
    r.initChannel(0, 31, -1, nullptr, 'A');
    EXPECT_STREQ(r.freqText, "   0x01f   ");
}

// A plan of another kind is asked through the program-wide pointer.
class MarkedPlan : public FrequencyPlan {
  public:
    const char* channelText(std::uint16_t, char planLetter) override {
        // Putting the letter into the text shows that it got from initChannel to the plan: 'Q'
        // turns "?plan" into "Qplan".
        text[0] = planLetter;
        return text;
    }
    char text[8] = "?plan";
};

TEST_F(ChannelRecordTest, InitWithoutTextAsksTheProgramWidePlan) {
    frequencyPlan = new MarkedPlan;
    ChannelRecord r;
    r.initChannel(0, 31, -1, nullptr, 'Q');
    EXPECT_STREQ(r.freqText, "   Qplan   ");
}

TEST_F(ChannelRecordTest, BlankClearsEverything) {
    ChannelRecord r;
    scribble(r);
    // Blanking goes further than initChannel: it also clears useCount, voiceSeen and the colours,
    // and it leaves priority at 0 instead of 99.
    r.blankChannel();
    EXPECT_EQ(r.slots, nullptr);
    EXPECT_EQ(r.activity, ' ');
    EXPECT_EQ(r.dirty, 1);
    EXPECT_EQ(r.voiceSeen, 0);
    EXPECT_EQ(r.useCount, 0u);
    EXPECT_EQ(r.lcn, 0);
    EXPECT_EQ(r.screenRow, 0);
    EXPECT_EQ(r.screenColumn, 0);
    EXPECT_EQ(r.priority, 0);
    EXPECT_EQ(r.state, 0);
    EXPECT_EQ(r.refreshed, 0);
    EXPECT_EQ(r.caller, nullptr);
    EXPECT_EQ(r.destination, nullptr);
    EXPECT_EQ(r.callType, 0);
    EXPECT_EQ(r.typeColour, 0);
    EXPECT_EQ(r.freqText[0], 0);
    EXPECT_FALSE(r.hasTuneCommand());
}

TEST_F(ChannelRecordTest, MoveTakesEveryFieldAndTheSlotsAndBlanksTheSource) {
    ChannelRecord from;
    scribble(from);
    Designation** slots = from.slots;
    ChannelRecord to;
    // The target gets different values first, such as priority 99 against 7 and no alternative
    // number against 4, so a field left out of the move would show.
    to.initChannel(4, 9, -1, "855.0000", 'A');
    to.moveFrom(from);
    // The same address proves that the array itself changed hands and was not copied.
    EXPECT_EQ(to.slots, slots);
    EXPECT_EQ(to.lcn, 12);
    EXPECT_EQ(to.altNumber, 4);
    EXPECT_EQ(to.screenRow, 9);
    EXPECT_EQ(to.screenColumn, 5);
    EXPECT_EQ(to.activity, 'G');
    EXPECT_EQ(to.voiceSeen, 1);
    EXPECT_EQ(to.groupCount, 1);
    EXPECT_EQ(to.individualSlots, 1);
    EXPECT_EQ(to.caller, reinterpret_cast<Designation*>(0x10));
    EXPECT_EQ(to.destination, reinterpret_cast<Designation*>(0x20));
    EXPECT_EQ(to.lastActive, 77u);
    EXPECT_EQ(to.dirty, 0);
    EXPECT_EQ(to.refreshed, 0);
    EXPECT_EQ(to.callType, 3);
    EXPECT_EQ(to.priority, 7);
    EXPECT_EQ(to.state, 3);
    EXPECT_EQ(to.monitored, 1);
    EXPECT_EQ(to.destinationColour, 14);
    EXPECT_EQ(to.callerColour, 12);
    EXPECT_EQ(to.typeColour, 2);
    EXPECT_EQ(to.useCount, 55u);
    EXPECT_STREQ(to.freqText, "cdv851.0125");
    EXPECT_EQ(to.tuneCommandLength, 4);
    EXPECT_EQ(std::memcmp(to.tuneCommand, "\x01\x02\x03\x04", 4), 0);
    // The source is blank and no longer owns the slots (a double free would show).
    EXPECT_EQ(from.slots, nullptr);
    EXPECT_EQ(from.lcn, 0);
    EXPECT_EQ(from.activity, ' ');
    EXPECT_EQ(from.dirty, 1);
    EXPECT_FALSE(from.hasTuneCommand());
}

// A move takes the fields and then blanks the source. Done blindly on one record, that would wipe
// it and lose its slots.
TEST_F(ChannelRecordTest, MoveOntoItselfKeepsTheRecord) {
    ChannelRecord r;
    scribble(r);
    r.moveFrom(r);
    EXPECT_EQ(r.lcn, 12);
    EXPECT_NE(r.slots, nullptr);
}

TEST_F(ChannelRecordTest, MoveOverARecordWithSlotsFreesTheOldOnes) {
    ChannelRecord from, to;
    scribble(from);
    scribble(to);
    to.moveFrom(from);  // the sanitizer build reports a leak if to's own slots were dropped
    EXPECT_NE(to.slots, nullptr);
    EXPECT_EQ(from.slots, nullptr);
}

struct LcnCase {
    std::uint16_t lcn;
    bool valid;
    const char* text;
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of LcnCase. Failures
// then show the LCN instead of raw bytes.
void PrintTo(const LcnCase& c, std::ostream* os) {
    *os << c.lcn;
}

class FrequencyPlanTest : public ::testing::TestWithParam<LcnCase> {};

// Valid LCNs run from 1 to 28, and the cases sit on both sides of each limit. An invalid LCN still
// gets a text, of at least three hexadecimal digits padded to eight characters; 0xFFFF needs four
// digits and gets two blanks.
TEST_P(FrequencyPlanTest, TextAndValidity) {
    FrequencyPlan plan;
    const LcnCase& c = GetParam();
    EXPECT_EQ(plan.isValidLcn(c.lcn), c.valid);
    EXPECT_STREQ(plan.channelText(c.lcn, 'A'), c.text);
    EXPECT_STREQ(plan.channelText(c.lcn, 'Z'), c.text);  // the letter is not looked at
}

INSTANTIATE_TEST_SUITE_P(
    Lcns, FrequencyPlanTest,
    ::testing::Values(LcnCase{0, false, "0x000   "}, LcnCase{1, true, "0x001   "},
                      LcnCase{28, true, "0x01c   "}, LcnCase{29, false, "0x01d   "},
                      LcnCase{31, false, "0x01f   "}, LcnCase{0xFFFF, false, "0xffff   "}),
    [](const ::testing::TestParamInfo<LcnCase>& i) { return "Lcn" + std::to_string(i.param.lcn); });

// The text is good only until the next call on any plan: `a` pointed to "0x001   " and reads
// "0x002   " after the second call. Callers must copy it if they want to keep it.
TEST(FrequencyPlanBuffer, OneBufferSharedByEveryPlan) {
    FrequencyPlan first, second;
    const char* a = first.channelText(1, 'A');
    const char* b = second.channelText(2, 'A');
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a, "0x002   ");
}

}  // namespace

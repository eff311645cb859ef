#include "decode/dispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "decode/flavour.h"
#include "recording_sink.h"
#include "support/program_state.h"
#include "support/test_support.h"
#include "synth/messages.h"
#include "trunk/fact_applier.h"

namespace {

using Calls = std::vector<std::string>;

// Group call halves: bits 27-25 the kind, the caller's 6 high bits (first) or 8
// low bits (second), the channel in bits 16-12 and the group in bits 10-0.
std::uint32_t groupFirst(std::uint32_t kind, std::uint32_t callerHigh, std::uint32_t lcn,
                         std::uint32_t group) {
    // No field is masked, so arguments must fit: a callerHigh above 0x3F would spill into the kind
    // bits.
    return kind << 25 | callerHigh << 19 | lcn << 12 | group;
}
std::uint32_t groupSecond(std::uint32_t kind, std::uint32_t callerLow, std::uint32_t lcn,
                          std::uint32_t group) {
    // Caller 0x2AC3 is sent as callerHigh 0x2A in the first half and callerLow 0xC3 here, at bit
    // 17 because this part has 8 bits instead of 6.
    return kind << 25 | callerLow << 17 | lcn << 12 | group;
}
// Individual call half: 111101, channel in 19-15, radio id in 13-0.
std::uint32_t individual(std::uint32_t lcn, std::uint32_t id) {
    return 0x3Du << 22 | lcn << 15 | id;
}
// Patch: 111100, patch in 21-11, group in 10-0.
std::uint32_t patch(std::uint32_t p, std::uint32_t group) {
    return 0x3Cu << 22 | p << 11 | group;
}
// Site message: 111111010, channel in 16-12, bits 8-6, site in 5-0.
std::uint32_t site(std::uint32_t bits86, std::uint32_t lcn, std::uint32_t id) {
    // For bits86, 4 sets bit 8, 3 sets bits 7 and 6, and 1 sets bit 6 alone.
    return 0x1FAu << 19 | lcn << 12 | bits86 << 6 | id;
}
// Channel update: 111011, bits 21-20, channel in 19-15, bit 14, then 13-0.
std::uint32_t update(std::uint32_t b21, std::uint32_t b20, std::uint32_t lcn, std::uint32_t b14,
                     std::uint32_t low) {
    return 0x3Bu << 22 | b21 << 21 | b20 << 20 | lcn << 15 | b14 << 14 | low;
}
// Affiliation: 110, group in 24-14, radio in 13-0.
std::uint32_t affiliation(std::uint32_t group, std::uint32_t radio) {
    return 0x6u << 25 | group << 14 | radio;
}
constexpr std::uint32_t kIdle = 0xFC00000;  // 11111100: ignored

class Dispatcher : public ::testing::Test {
  protected:
    void SetUp() override {
        resetScreen();
        resetProgramState();
        // The readings themselves: the flavour as set; the tests of its detection
        // ask for it.
        flavourDetector.configure(FlavourChoice::Standard, KeyChoice::Off);
        sink_ = RecordingSink{};
        factSink = &sink_;
    }
    void TearDown() override { factSink = &trunkApplier; }
    void detectTheFlavour() { flavourDetector.configure(FlavourChoice::Auto, KeyChoice::Auto); }

    // Facts are in sink_ by the time this returns, which lets tests check right after a send. With
    // bad set, the message is dispatched as one that failed its check.
    void send(std::uint32_t value, bool bad = false) {
        ControlMessage m = makeControlMessage(value, bad);
        dispatchMessage(m);
    }
    // Facts other than the service ticks, which have tests of their own.
    Calls events() { return sink_.events(); }
    // Drops the recorded facts only; a waiting first half and the detected flavour remain.
    void clearCalls() { sink_.facts.clear(); }
    int pendingValid() const { return standardInterpreter.pendingValid; }
    const ControlMessage& pendingMessage() const { return standardInterpreter.pendingMessage; }

    RecordingSink sink_;
};

}  // namespace

// The first half yields no fact and is held as pending. The matching second half supplies the low
// byte: 0x2A << 8 | 0xC3 gives caller 0x2AC3, and the pending slot is emptied.
TEST_F(Dispatcher, GroupCallPairsTwoMessagesAndCombinesTheCaller) {
    send(groupFirst(0, 0x2A, 7, 0x123));
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(pendingValid(), 1);
    send(groupSecond(0, 0xC3, 7, 0x123));
    EXPECT_EQ(events(), Calls{"groupGrant(7,0x123,0x2AC3,d0,e0)"});
    EXPECT_EQ(pendingValid(), 0);
}

TEST_F(Dispatcher, ABadMessageBreaksThePairAndTheSecondWaitsAlone) {
    send(groupFirst(0, 0x2A, 7, 0x123));
    send(0, true);
    send(groupSecond(0, 0xC3, 7, 0x123));
    EXPECT_TRUE(events().empty());
    // The bad message cleared the waiting half, so the later second half is held as if it were a
    // first one.
    EXPECT_EQ(pendingValid(), 1);
    EXPECT_EQ(badMessages, 1u);
    EXPECT_EQ(goodMessages, 2u);
}

// A patch message is reported at once without touching the waiting half, so its fact comes before
// the grant. The caller is then 0x01 << 8 | 0x02 = 0x102.
TEST_F(Dispatcher, APatchMessageLeavesTheFirstMessagePending) {
    send(groupFirst(0, 0x01, 3, 0x200));
    send(patch(0x7F0, 0x200));
    send(groupSecond(0, 0x02, 3, 0x200));
    EXPECT_EQ(events(), (Calls{"patchJoin(0x7F0,0x200,m0)", "groupGrant(3,0x200,0x102,d0,e0)"}));
}

TEST_F(Dispatcher, OtherMessagesEndTheWait) {
    for (std::uint32_t between :
         {kIdle, affiliation(0x10, 0x20), site(0, 1, 2), update(1, 0, 3, 0, 5)}) {
        // Each interrupting message needs its own clean start, since the second half sent at the
        // end of a round is left pending.
        SetUp();
        send(groupFirst(0, 0x01, 3, 0x200));
        send(between);
        EXPECT_EQ(pendingValid(), 0) << std::hex << between;
        // Some of the interrupting messages report facts of their own; these must go before
        // checking that the late second half makes no grant.
        clearCalls();
        send(groupSecond(0, 0x02, 3, 0x200));
        EXPECT_TRUE(events().empty()) << std::hex << between;
    }
}

// Two halves of the same kind that disagree on group or channel are both discarded, so the message
// after them begins a new pair. A half of a different kind is treated otherwise: it replaces the
// waiting one and waits itself.
TEST_F(Dispatcher, MismatchedHalvesDropBothAndTheNextStartsAfresh) {
    send(groupFirst(0, 0x01, 3, 0x200));
    send(groupSecond(0, 0x02, 3, 0x201));  // another group
    EXPECT_EQ(pendingValid(), 0);
    send(groupSecond(0, 0x02, 3, 0x201));  // now a first message
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(pendingValid(), 1);

    SetUp();
    send(groupFirst(0, 0x01, 3, 0x200));
    send(groupSecond(0, 0x02, 4, 0x200));  // another channel
    EXPECT_EQ(pendingValid(), 0);
    EXPECT_TRUE(events().empty());

    SetUp();
    send(groupFirst(1, 0x01, 3, 0x200));
    send(groupSecond(2, 0x02, 3, 0x200));  // other kind: a new first message
    EXPECT_EQ(pendingValid(), 1);
    EXPECT_EQ(pendingMessage().value, groupSecond(2, 0x02, 3, 0x200));
    EXPECT_TRUE(events().empty());
}

TEST_F(Dispatcher, GroupCallKindBitsAreTheDigitalAndEmergencyFlags) {
    // Bits 27-25: 0, X (digital, bit 26), Y (emergency, bit 25).
    const char* want[] = {"groupGrant(5,0x300,0x11,d0,e0)", "groupGrant(5,0x300,0x11,d0,e1)",
                          "groupGrant(5,0x300,0x11,d1,e0)", "groupGrant(5,0x300,0x11,d1,e1)"};
    // Both halves carry the same kind. Kind 2 sets bit 26 and gives d1,e0; kind 1 sets bit 25 and
    // gives d0,e1.
    for (std::uint32_t kind = 0; kind < 4; ++kind) {
        SetUp();
        send(groupFirst(kind, 0, 5, 0x300));
        send(groupSecond(kind, 0x11, 5, 0x300));
        EXPECT_EQ(events(), Calls{want[kind]}) << "kind " << kind;
    }
}

// A zero id comes out as 0x4000, one above the largest value 14 bits can hold, so it can't collide
// with an id from the air. The second message supplies idA and the first idB, hence 0x2222 before
// 0x1111.
TEST_F(Dispatcher, IndividualCallPairsAndReplacesZeroIds) {
    send(individual(4, 0));
    EXPECT_TRUE(events().empty());
    send(individual(4, 0));
    EXPECT_EQ(events(), Calls{"individualGrant(4,0x4000,0x4000,d0)"});

    SetUp();
    send(individual(9, 0x1111));  // the first message is idB
    send(individual(9, 0x2222));
    EXPECT_EQ(events(), Calls{"individualGrant(9,0x2222,0x1111,d0)"});
}

TEST_F(Dispatcher, IndividualCallDropsOtherChannelsAndHighChannels) {
    send(individual(4, 1));
    send(individual(5, 2));
    EXPECT_EQ(pendingValid(), 0);
    // The two halves agree on the channel here, so it is the channel number that stops the call.
    // The update test shows 27 still being accepted.
    send(individual(28, 1));
    send(individual(28, 2));
    EXPECT_EQ(pendingValid(), 0);
    EXPECT_TRUE(events().empty());
    // A group-call half waiting is not the partner of an individual call.
    send(groupFirst(0, 1, 2, 3));
    send(individual(6, 1));
    EXPECT_EQ(pendingValid(), 1);
    EXPECT_EQ(pendingMessage().value, individual(6, 1));
    EXPECT_TRUE(events().empty());
}

// Bit 14 chooses between an individual and a group update, and bit 20 is the digital flag in both.
// Bit 21 works inverted: when clear it gives F1 or e1. A zero radio id becomes 0x4000 in the case
// with bit 21 clear, but stays 0x0 in the one with it set.
TEST_F(Dispatcher, ChannelUpdates) {
    struct Case {
        std::uint32_t value;
        const char* fact;
    } cases[] = {
        {update(0, 1, 3, 1, 0x0123), "individualUpdate(3,0x123,d1,F1)"},
        {update(0, 0, 3, 1, 0), "individualUpdate(3,0x4000,d0,F1)"},
        {update(1, 1, 27, 1, 0), "individualUpdate(27,0x0,d1,F0)"},
        {update(1, 0, 3, 0, 0x345), "groupUpdate(3,0x345,d0,e0)"},
        {update(0, 0, 3, 0, 0x345), "groupUpdate(3,0x345,d0,e1)"},
        {update(1, 1, 3, 0, 0x345), "groupUpdate(3,0x345,d1,e0)"},
        {update(0, 1, 3, 0, 0x345), "groupUpdate(3,0x345,d1,e1)"},
    };
    for (const Case& c : cases) {
        SetUp();
        send(c.value);
        EXPECT_EQ(events(), Calls{c.fact}) << std::hex << c.value;
    }
    // Channels 28 and 31 produce no update of either sort, in contrast to channel 27 in the table
    // above.
    SetUp();
    send(update(0, 0, 28, 1, 5));
    send(update(0, 0, 31, 0, 5));
    EXPECT_TRUE(events().empty());
}

// The order of the facts is part of what is checked: with bit 8 set the channel precedes the site,
// while a single-channel site reports its channel last. The networked form passes on neither the
// channel nor the site number.
TEST_F(Dispatcher, SiteMessageFormsAndTheirOrder) {
    send(site(4, 9, 0x15));  // bit 8 set
    EXPECT_EQ(events(), (Calls{"controlChannel(9)", "siteId(21)"}));
    clearCalls();
    send(site(3, 9, 0x15));  // bits 7 and 6: single channel
    EXPECT_EQ(events(), (Calls{"siteId(21)", "singleChannelSite", "controlChannel(9)"}));
    clearCalls();
    send(site(1, 9, 0x15));  // networked
    EXPECT_EQ(events(), Calls{"networkedSite"});
}

TEST_F(Dispatcher, AffiliationAndIgnoredForms) {
    // The helper takes the group first, but the fact's text puts the radio first.
    send(affiliation(0x456, 0x1ABC));
    EXPECT_EQ(events(), Calls{"affiliation(0x1ABC,0x456)"});
    clearCalls();
    for (std::uint32_t v : {kIdle, 0xFC12345u, 0xE000000u, 0xA000000u, 0x8000000u, 0xF800000u})
        send(v);
    EXPECT_TRUE(events().empty());
}

TEST_F(Dispatcher, ServiceIsDueEveryEighthGoodMessage) {
    std::vector<int> at;
    for (int i = 1; i <= 24; ++i) {
        clearCalls();
        send(kIdle);
        if (i == 5) send(0, true);  // bad messages do not count
        // Idle words make no fact, so anything recorded in this round must be the service tick.
        // facts is read directly because events() filters ticks out.
        if (!sink_.facts.empty()) at.push_back(i);
    }
    EXPECT_EQ(at, (std::vector<int>{8, 16, 24}));
    // The extra bad message after the fifth word moves neither the clock nor the ticks.
    EXPECT_EQ(messageClock, 24u);
    EXPECT_EQ(goodMessages, 24u);
    EXPECT_EQ(badMessages, 1u);
}

// Seven idle words bring the clock to one short of the tick, so the affiliation is the eighth
// message and triggers both. The tick has to come out first.
TEST_F(Dispatcher, TheServiceComesBeforeTheFactOfItsMessage) {
    for (int i = 1; i <= 7; ++i) send(kIdle);
    send(affiliation(1, 2));
    EXPECT_EQ(sink_.facts, (Calls{"serviceDue", "affiliation(0x2,0x1)"}));
}

// A standard site with the system key: once the key is known its messages read
// as they would without it; before, its keyed site words say nothing.
TEST_F(Dispatcher, AKeyedStandardSiteIsReadWithTheKeyRemoved) {
    detectTheFlavour();
    auto keyed = [](std::uint32_t v) { return v ^ synth::kEskPattern; };
    for (int i = 0; i < 3; ++i) {
        send(keyed(synth::siteMessage(0x15, 1)));
        send(keyed(synth::kIdleMessage));
    }
    EXPECT_TRUE(flavourDetector.keyed());
    EXPECT_FALSE(flavourDetector.extendedAddressing());
    clearCalls();
    for (std::uint32_t m : synth::groupCallMessages(3, 0x200, 0x1234, false, true)) send(keyed(m));
    send(keyed(synth::affiliationMessage(0x123, 0x45)));
    send(keyed(synth::kIdleMessage));
    EXPECT_EQ(events(), (Calls{"groupGrant(3,0x200,0x1234,d0,e1)", "affiliation(0x123,0x45)"}));
}

// An EA site: message pairs of one frame, in the order a decoder hands them on.
TEST_F(Dispatcher, AnEaSiteIsReadAsPairsOnceItIsKnown) {
    detectTheFlavour();
    auto frame = [this](synth::EaPair p) {
        send(p.first);
        send(p.second);
    };
    for (int i = 0; i < 3; ++i) frame(synth::eaSystemInfo(0, 10));
    frame(synth::eaSiteId(1));
    ASSERT_TRUE(flavourDetector.extendedAddressing());
    // Nothing was read before the decision (no standard reading of the site
    // word); then every frame was read once, as EA: the system and the site.
    EXPECT_EQ(events(), (Calls{"systemInfo(0x0,10,k0)", "systemInfo(0x0,10,k0)",
                               "systemInfo(0x0,10,k0)", "eaSite(1,0x9,k0)"}));
    clearCalls();
    frame(synth::eaGroupCall(5, 296, 4461, false, true, false));
    send(0, true);  // a first half lost: its frame says nothing
    send(synth::eaGroupCall(2, 273, 4314, true, false, false).second);
    frame(synth::eaLogin(4314, 273));
    EXPECT_EQ(events(), (Calls{"groupGrant(5,0x128,0x116D,d0,e1)", "affiliation(0x10DA,0x111)"}));
}

// With frameIndicator at zero, thirty messages leave both the screen cell and spinnerIndex alone.
// Once it is on, the cell stays blank through message 9 and changes at 10, 20, 30 and 40.
TEST_F(Dispatcher, SpinnerTurnsEveryTenthMessageWhenTheIndicatorIsOn) {
    for (int i = 0; i < 30; ++i) send(kIdle);
    EXPECT_EQ(screenText(1, 51, 1), " ");
    EXPECT_EQ(spinnerIndex, 0);

    frameIndicator = 1;
    std::string seen;
    for (int i = 1; i <= 40; ++i) {
        send(kIdle, i % 3 == 0);  // good or bad alike
        std::string now = screenText(1, 51, 1);
        // Only changes are appended, so forty messages shrink to the starting blank plus the four
        // spinner characters.
        if (seen.empty() || now[0] != seen.back()) seen += now;
        if (i == 9) {
            EXPECT_EQ(screenText(1, 51, 1), " ");
        }
    }
    EXPECT_EQ(seen, " /|\\-");
}

namespace {

struct Frame {
    std::uint32_t first, second;
};

// The start of a site as received, and what reading it as its flavour states.
struct StartCase {
    const char* name;
    std::vector<Frame> frames;
    bool keyed;
};

// The frames of site 243 as heard (keyed): system words, a call, the site word,
// a regroup word pair and a neighbour. Read the standard way, the keyed system
// word is a login of radio 449 and the regroup word one of radio 410.
const std::vector<Frame> kFloridaStart = {
    {0x5C07EEB, 0xC3CC1C1}, {0x5C07EEB, 0xC3CC1C1}, {0xB840366, 0xBA40B12},
    {0x5D07133, 0x5D07133}, {0x5E70055, 0xD80019A}, {0x5C07EEB, 0xC3CC1C1},
    {0x5D07133, 0x5D07133}, {0x58811DB, 0x58811DB}, {0x5D07133, 0x5D07133}};
// The transit site (no key): its site word has 0 where a standard one has the
// control channel, and its system word is the standard idle word.
const std::vector<Frame> kTransitStart = {
    {0xFC00000, 0x600C1CA}, {0x18B0128, 0x1A0116D}, {0xFD60121, 0xFD60121},
    {0xFC00000, 0x600C1CA}, {0xFE70051, 0x4800483}, {0xFD60121, 0xFD60121},
    {0xFC00000, 0x600C1CA}, {0x1850111, 0x1A010DA}, {0xFD60121, 0xFD60121}};

class SiteStart : public Dispatcher, public ::testing::WithParamInterface<StartCase> {};

}  // namespace

// Until the flavour is known nothing is stated; then every frame heard is read
// once, by the EA reading alone: no login, affiliation or control channel of a
// standard reading, the patch once.
TEST_P(SiteStart, FactsWaitForTheFlavourAndAreTheEaReadingOnly) {
    detectTheFlavour();
    const StartCase& c = GetParam();
    std::size_t decidedAfter = 0;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        send(c.frames[i].first);
        send(c.frames[i].second);
        if (!flavourDetector.decided()) {
            EXPECT_TRUE(events().empty()) << "frame " << i;
        } else if (decidedAfter == 0) {
            decidedAfter = i + 1;
        }
    }
    ASSERT_TRUE(flavourDetector.extendedAddressing());
    EXPECT_EQ(flavourDetector.keyed(), c.keyed);
    EXPECT_GT(decidedAfter, 1u);

    RecordingSink expected;
    EaInterpreter reader;
    reader.keyed = c.keyed;
    for (const Frame& f : c.frames)
        reader.interpretPair(flavourDetector.unkeyed(f.first), flavourDetector.unkeyed(f.second),
                             expected);
    EXPECT_EQ(events(), expected.events());
    int patches = 0;
    for (const std::string& e : events()) {
        EXPECT_EQ(e.rfind("affiliation", 0), std::string::npos) << e;
        EXPECT_EQ(e.rfind("siteId", 0), std::string::npos) << e;
        EXPECT_EQ(e.rfind("controlChannel", 0), std::string::npos) << e;
        patches += e.rfind("patchJoin", 0) == 0;
    }
    EXPECT_EQ(patches, 1);
}

INSTANTIATE_TEST_SUITE_P(RealWords, SiteStart,
                         ::testing::Values(StartCase{"KeyedFlorida", kFloridaStart, true},
                                           StartCase{"Transit", kTransitStart, false}),
                         [](const ::testing::TestParamInfo<StartCase>& i) {
                             return std::string(i.param.name);
                         });

// An EA site is decided by two site words and identified by three: what comes
// between is not stated to the model's stand-in system, only what names it.
TEST_F(Dispatcher, AfterAnEaDecisionOnlyWhatNamesTheSystemIsStatedUntilItIsIdentified) {
    detectTheFlavour();
    sink_.identifyAfter = 3;
    const std::vector<Frame> frames = {{0xFC00000, 0x600C1CA}, {0xFC00000, 0x600C1CA},
                                       {0xFD60121, 0xFD60121}, {0xFC00000, 0x600C1CA},
                                       {0x18B0128, 0x1A0116D}, {0xFE70051, 0x4800483},
                                       {0xFD60121, 0xFD60121}, {0x1850111, 0x1A010DA},
                                       {0xFD60121, 0xFD60121}, {0x1850111, 0x1A010DA}};
    for (const Frame& f : frames) {
        send(f.first);
        send(f.second);
    }
    ASSERT_TRUE(flavourDetector.extendedAddressing());
    EXPECT_EQ(events(), (Calls{"systemInfo(0x0,10,k0)", "systemInfo(0x0,10,k0)", "eaSite(1,0x9,k0)",
                               "systemInfo(0x0,10,k0)", "eaSite(1,0x9,k0)", "eaSite(1,0x9,k0)",
                               "groupGrant(2,0x111,0x10DA,d1,e0)"}));
}

// A weak EA site whose system words are all missed, a site of idle words only,
// noise: nothing can be decided, and nothing is stated.
TEST_F(Dispatcher, WhatDecidesNothingStatesNothing) {
    struct Case {
        const char* name;
        std::function<std::uint32_t(int)> word;
    };
    std::mt19937 random(11);
    const Case cases[] = {
        {"EA site words only", [](int) { return 0xFD60121u; }},
        {"keyed EA site words only", [](int) { return 0x5D07133u; }},
        {"idle words only", [](int) { return synth::kIdleMessage; }},
        {"noise", [&random](int) { return static_cast<std::uint32_t>(random() & 0xFFFFFFF); }},
    };
    for (const Case& c : cases) {
        SetUp();
        detectTheFlavour();
        for (int i = 0; i < 4000; ++i) send(c.word(i));
        EXPECT_FALSE(flavourDetector.decided()) << c.name;
        EXPECT_TRUE(events().empty()) << c.name;
    }
}

// A standard site is read from its third site word on, as its identification
// takes three: the words held before are read then, in order, once.
TEST_F(Dispatcher, AStandardSiteIsDecidedByTheSiteWordsThatIdentifyIt) {
    detectTheFlavour();
    const auto call = synth::groupCallMessages(3, 0x200, 0x1234, false, false);
    send(synth::siteMessage(21, 1));
    send(call[0]);
    send(call[1]);
    send(synth::siteMessage(21, 1));
    EXPECT_FALSE(flavourDetector.decided());
    EXPECT_TRUE(events().empty());
    send(synth::siteMessage(21, 1));
    EXPECT_TRUE(flavourDetector.decided());
    EXPECT_FALSE(flavourDetector.extendedAddressing());
    EXPECT_EQ(events(),
              (Calls{"controlChannel(1)", "siteId(21)", "groupGrant(3,0x200,0x1234,d0,e0)",
                     "controlChannel(1)", "siteId(21)", "controlChannel(1)", "siteId(21)"}));
    clearCalls();
    send(synth::affiliationMessage(0x123, 0x45));
    EXPECT_EQ(events(), Calls{"affiliation(0x123,0x45)"});
}

// Site words that change (misread ones, or a weak signal's) are no site: the
// same one three times in a row decides, as the identification needs it.
TEST_F(Dispatcher, SiteWordsThatChangeDecideNothing) {
    detectTheFlavour();
    for (int i = 0; i < 4; ++i) send(synth::kIdleMessage);  // the key is settled
    for (int i = 0; i < 6; ++i) {
        send(synth::siteMessage(21 + i % 2, 1));
        send(synth::kIdleMessage);
    }
    EXPECT_FALSE(flavourDetector.decided());
    EXPECT_TRUE(events().empty());
    send(synth::siteMessage(22, 1));
    send(synth::siteMessage(22, 1));
    EXPECT_TRUE(flavourDetector.decided());
    EXPECT_FALSE(events().empty());
}

// A site word with bit 5 set is what an EA site sends too: a standard site with
// it is decided by its idle frames as well, and not before.
TEST_F(Dispatcher, AStandardSiteWithBit5SetIsDecidedByItsIdleFrames) {
    detectTheFlavour();
    for (int i = 0; i < 3; ++i) {
        send(synth::siteMessage(42, 1));
        send(synth::siteMessage(42, 1));
    }
    EXPECT_FALSE(flavourDetector.decided());
    send(synth::kIdleMessage);
    send(synth::kIdleMessage);
    EXPECT_FALSE(flavourDetector.decided());
    send(synth::kIdleMessage);
    send(synth::kIdleMessage);
    ASSERT_TRUE(flavourDetector.decided());
    EXPECT_FALSE(flavourDetector.extendedAddressing());
    Calls site;
    for (int i = 0; i < 6; ++i) {
        site.push_back("controlChannel(1)");
        site.push_back("siteId(42)");
    }
    EXPECT_EQ(events(), site);
}

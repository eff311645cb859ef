#include "decode/dispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_trunk_sys.h"
#include "support/test_support.h"

namespace {

using Calls = std::vector<std::string>;

// Group call halves: bits 27-25 the kind, the caller's 6 high bits (first) or 8
// low bits (second), the channel in bits 16-12 and the group in bits 10-0.
std::uint32_t groupFirst(std::uint32_t kind, std::uint32_t callerHigh, std::uint32_t lcn,
                         std::uint32_t group) {
    return kind << 25 | callerHigh << 19 | lcn << 12 | group;
}
std::uint32_t groupSecond(std::uint32_t kind, std::uint32_t callerLow, std::uint32_t lcn,
                          std::uint32_t group) {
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
        pendingMessage = ControlMessage{};
        pendingValid = 0;
        goodMessages = badMessages = messageClock = 0;
        spinnerCount = spinnerIndex = 0;
        singleChannelCount = 0;
        systemTypeName = "unknown";
        frameIndicator = 0;
        patchIds.clear();
        nextSystem = nullptr;
        trunkSys = &system_;
        clearCalls();
    }
    void TearDown() override { trunkSys = nullptr; }

    void send(std::uint32_t value, bool bad = false) {
        ControlMessage m = makeControlMessage(value, bad);
        dispatchMessage(m);
    }
    // Calls other than the periodic service, which has tests of its own.
    Calls events() {
        Calls out;
        for (const std::string& c : callTexts())
            if (c != "periodicService") out.push_back(c);
        return out;
    }
    TrunkSys system_{0x1234, nullptr, "E"};
};

}  // namespace

TEST_F(Dispatcher, GroupCallPairsTwoMessagesAndCombinesTheCaller) {
    send(groupFirst(0, 0x2A, 7, 0x123));
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(pendingValid, 1);
    send(groupSecond(0, 0xC3, 7, 0x123));
    EXPECT_EQ(events(), Calls{"groupCall(7,0x123,0x2AC3,0x0)"});
    EXPECT_EQ(pendingValid, 0);
}

TEST_F(Dispatcher, ABadMessageBreaksThePairAndTheSecondWaitsAlone) {
    send(groupFirst(0, 0x2A, 7, 0x123));
    send(0, true);
    send(groupSecond(0, 0xC3, 7, 0x123));
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(pendingValid, 1);
    EXPECT_EQ(badMessages, 1u);
    EXPECT_EQ(goodMessages, 2u);
}

TEST_F(Dispatcher, APatchMessageLeavesTheFirstMessagePending) {
    send(groupFirst(0, 0x01, 3, 0x200));
    send(patch(0x7F0, 0x200));
    send(groupSecond(0, 0x02, 3, 0x200));
    EXPECT_EQ(events(), (Calls{"addToPatch(0x7F0,0x7F0,0,0)", "addToPatch(0x7F0,0x200,0,0)",
                               "groupCall(3,0x200,0x102,0x0)"}));
}

TEST_F(Dispatcher, OtherMessagesEndTheWait) {
    for (std::uint32_t between :
         {kIdle, affiliation(0x10, 0x20), site(0, 1, 2), update(1, 0, 3, 0, 5)}) {
        SetUp();
        send(groupFirst(0, 0x01, 3, 0x200));
        send(between);
        EXPECT_EQ(pendingValid, 0) << std::hex << between;
        clearCalls();
        send(groupSecond(0, 0x02, 3, 0x200));
        EXPECT_TRUE(events().empty()) << std::hex << between;
    }
}

TEST_F(Dispatcher, MismatchedHalvesDropBothAndTheNextStartsAfresh) {
    send(groupFirst(0, 0x01, 3, 0x200));
    send(groupSecond(0, 0x02, 3, 0x201));  // another group
    EXPECT_EQ(pendingValid, 0);
    send(groupSecond(0, 0x02, 3, 0x201));  // now a first message
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(pendingValid, 1);

    SetUp();
    send(groupFirst(0, 0x01, 3, 0x200));
    send(groupSecond(0, 0x02, 4, 0x200));  // another channel
    EXPECT_EQ(pendingValid, 0);
    EXPECT_TRUE(events().empty());

    SetUp();
    send(groupFirst(1, 0x01, 3, 0x200));
    send(groupSecond(2, 0x02, 3, 0x200));  // other kind: a new first message
    EXPECT_EQ(pendingValid, 1);
    EXPECT_EQ(pendingMessage.value, groupSecond(2, 0x02, 3, 0x200));
    EXPECT_TRUE(events().empty());
}

TEST_F(Dispatcher, GroupCallWithoutASystemDropsThePair) {
    trunkSys = nullptr;
    send(groupFirst(0, 0x01, 3, 0x200));
    send(groupSecond(0, 0x02, 3, 0x200));
    EXPECT_EQ(pendingValid, 0);
    send(patch(0x7F0, 0x200));
    send(affiliation(1, 2));
    send(update(0, 0, 3, 0, 0x200));
    EXPECT_TRUE(callTexts().empty());
}

TEST_F(Dispatcher, CallTypeFromXYAndThePatchState) {
    struct Case {
        std::uint32_t kind;  // bits 27-25: 0, X, Y
        int patchesActive;
        bool patched;
        unsigned type;
    } cases[] = {
        {0, 0, false, 0x0}, {1, 0, false, 0x2}, {2, 0, false, 0x10}, {3, 0, false, 0x12},
        {0, 1, false, 0x0}, {1, 1, false, 0x2}, {0, 1, true, 0x3},   {1, 1, true, 0x4},
        {2, 1, true, 0x13}, {3, 1, true, 0x14}, {1, 0, true, 0x2},   {0, 0, true, 0x0},
    };
    for (const Case& c : cases) {
        SetUp();
        system_.patchesActive = c.patchesActive;
        if (c.patched) patchIds.insert(0x300);
        send(groupFirst(c.kind, 0, 5, 0x300));
        send(groupSecond(c.kind, 0x11, 5, 0x300));
        char want[64];
        std::snprintf(want, sizeof want, "groupCall(5,0x300,0x11,0x%X)", c.type);
        Calls got = events();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), want) << "kind " << c.kind << " active " << c.patchesActive;
        // The patch list is asked only while some patch is active.
        EXPECT_EQ(got.size(), c.patchesActive ? 2u : 1u);
    }
    system_.patchesActive = 0;
}

TEST_F(Dispatcher, IndividualCallPairsAndReplacesZeroIds) {
    send(individual(4, 0));
    EXPECT_TRUE(events().empty());
    send(individual(4, 0));
    EXPECT_EQ(events(), Calls{"individualCall(4,0x4000,0x4000,0,0,0)"});

    SetUp();
    send(individual(9, 0x1111));  // the first message is idB
    send(individual(9, 0x2222));
    EXPECT_EQ(events(), Calls{"individualCall(9,0x2222,0x1111,0,0,0)"});
}

TEST_F(Dispatcher, IndividualCallDropsOtherChannelsAndHighChannels) {
    send(individual(4, 1));
    send(individual(5, 2));
    EXPECT_EQ(pendingValid, 0);
    send(individual(28, 1));
    send(individual(28, 2));
    EXPECT_EQ(pendingValid, 0);
    EXPECT_TRUE(events().empty());
    // A group-call half waiting is not the partner of an individual call.
    send(groupFirst(0, 1, 2, 3));
    send(individual(6, 1));
    EXPECT_EQ(pendingValid, 1);
    EXPECT_EQ(pendingMessage.value, individual(6, 1));
    EXPECT_TRUE(events().empty());
}

TEST_F(Dispatcher, ChannelUpdates) {
    struct Case {
        std::uint32_t value;
        const char* call;
    } cases[] = {
        {update(0, 1, 3, 1, 0x0123), "individualCallUpdate(3,0x123,1,1,0)"},
        {update(0, 0, 3, 1, 0), "individualCallUpdate(3,0x4000,0,1,0)"},
        {update(1, 1, 27, 1, 0), "individualCallUpdate(27,0x0,1,0,0)"},
        {update(1, 0, 3, 0, 0x345), "groupCallUpdate(3,0x345,0x0)"},
        {update(0, 0, 3, 0, 0x345), "groupCallUpdate(3,0x345,0x2)"},
        {update(1, 1, 3, 0, 0x345), "groupCallUpdate(3,0x345,0x10)"},
        {update(0, 1, 3, 0, 0x345), "groupCallUpdate(3,0x345,0x12)"},
    };
    for (const Case& c : cases) {
        SetUp();
        send(c.value);
        EXPECT_EQ(events(), Calls{c.call}) << std::hex << c.value;
    }
    SetUp();
    send(update(0, 0, 28, 1, 5));
    send(update(0, 0, 31, 0, 5));
    EXPECT_TRUE(events().empty());
}

TEST_F(Dispatcher, SiteMessageFormsAndTheirCallOrder) {
    send(site(4, 9, 0x15));  // bit 8 set
    EXPECT_EQ(events(), (Calls{"noteControlChannel(9)", "noteSystemId(21)"}));
    clearCalls();
    send(site(3, 9, 0x15));  // bits 7 and 6: single channel
    EXPECT_EQ(events(), (Calls{"noteSystemId(21)", "noteControlChannel(9)"}));
    EXPECT_EQ(singleChannelCount, 1);
    clearCalls();
    send(site(1, 9, 0x15));  // networked
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(system_.networked, 1);
    EXPECT_STREQ(systemTypeName, "E/GE Networked");
    system_.networked = 0;
}

TEST_F(Dispatcher, TheEighthSingleChannelMessageNamesTheSystem) {
    for (int i = 1; i <= 7; ++i) send(site(3, 1, 2));
    EXPECT_STREQ(systemTypeName, "unknown");
    send(site(3, 1, 2));
    EXPECT_STREQ(systemTypeName, "E/GE Single Channel");
    EXPECT_EQ(singleChannelCount, 8);
    systemTypeName = "changed";
    send(site(3, 1, 2));
    EXPECT_EQ(singleChannelCount, 8);
    EXPECT_STREQ(systemTypeName, "changed");  // only reaching 8 sets it

    // Without a system the messages are not counted.
    SetUp();
    trunkSys = nullptr;
    for (int i = 0; i < 8; ++i) send(site(3, 1, 2));
    EXPECT_EQ(singleChannelCount, 0);
    EXPECT_STREQ(systemTypeName, "unknown");
}

TEST_F(Dispatcher, CallsAfterNoteSystemIdGoToTheNewSystem) {
    TrunkSys other(0x0042, nullptr, "E");
    nextSystem = &other;
    send(site(3, 6, 0x02));
    ASSERT_EQ(recordedCalls.size(), 2u);
    EXPECT_EQ(recordedCalls[1].text, "noteControlChannel(6)");
    EXPECT_EQ(recordedCalls[1].on, &other);
    trunkSys = nullptr;
}

TEST_F(Dispatcher, AffiliationAndIgnoredForms) {
    send(affiliation(0x456, 0x1ABC));
    EXPECT_EQ(events(), Calls{"noteAffiliation(0x1ABC,0x456)"});
    clearCalls();
    for (std::uint32_t v : {kIdle, 0xFC12345u, 0xE000000u, 0xA000000u, 0x8000000u, 0xF800000u})
        send(v);
    EXPECT_TRUE(events().empty());
}

TEST_F(Dispatcher, PeriodicServiceEveryEighthGoodMessage) {
    std::vector<int> at;
    for (int i = 1; i <= 24; ++i) {
        clearCalls();
        send(kIdle);
        if (i == 5) send(0, true);  // bad messages do not count
        if (!callTexts().empty()) at.push_back(i);
    }
    EXPECT_EQ(at, (std::vector<int>{8, 16, 24}));
    EXPECT_EQ(messageClock, 24u);
    EXPECT_EQ(goodMessages, 24u);
    EXPECT_EQ(badMessages, 1u);
}

TEST_F(Dispatcher, PeriodicServiceAfterCallsOnASingleChannelSystem) {
    send(site(3, 1, 2));
    clearCalls();
    send(groupFirst(0, 1, 3, 5));
    send(groupSecond(0, 2, 3, 5));
    send(individual(4, 1));
    send(individual(4, 2));
    EXPECT_EQ(callTexts(), (Calls{"groupCall(3,0x5,0x102,0x0)", "periodicService",
                                  "individualCall(4,0x2,0x1,0,0,0)", "periodicService"}));
}

TEST_F(Dispatcher, NoPeriodicServiceWithoutASystem) {
    trunkSys = nullptr;
    for (int i = 0; i < 16; ++i) send(kIdle);
    EXPECT_TRUE(callTexts().empty());
    EXPECT_EQ(messageClock, 16u);
}

TEST_F(Dispatcher, SpinnerTurnsEveryTenthMessageWhenTheIndicatorIsOn) {
    for (int i = 0; i < 30; ++i) send(kIdle);
    EXPECT_EQ(screenText(1, 51, 1), " ");
    EXPECT_EQ(spinnerIndex, 0);

    frameIndicator = 1;
    std::string seen;
    for (int i = 1; i <= 40; ++i) {
        send(kIdle, i % 3 == 0);  // good or bad alike
        std::string now = screenText(1, 51, 1);
        if (seen.empty() || now[0] != seen.back()) seen += now;
        if (i == 9) {
            EXPECT_EQ(screenText(1, 51, 1), " ");
        }
    }
    EXPECT_EQ(seen, " /|\\-");
}

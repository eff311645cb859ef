// The calls, channels, patches and follow changes the live model tells its outputs.
#include <functional>
#include <map>
#include <random>
#include <set>

#include "platform/clock.h"
#include "support/event_recorder.h"
#include "tracking_fixture.h"

namespace {

// The recorder is made after the base SetUp and dropped before the base TearDown, so its lists
// hold what the test body causes and not what the fixture does around it.
class ChannelEvents : public TrackingTest {
  protected:
    void SetUp() override {
        TrackingTest::SetUp();
        events = std::make_unique<EventRecorder>();
    }
    void TearDown() override {
        events.reset();
        TrackingTest::TearDown();
    }
    // Service passes over `messages` messages without a refresh.
    void quiet(int messages) {
        // The count is rounded up to whole steps of 8, with a service pass after each: quiet(56)
        // makes seven passes, and quiet(50) would make seven as well.
        for (int i = 0; i < messages; i += 8) {
            messageClock += 8;
            upkeep();
        }
    }
    std::unique_ptr<EventRecorder> events;
};

TEST_F(ChannelEvents, AGroupCallStartsWithItsIdsTitlesAndFrequency) {
    useChannels({{1, "851.0125"}, {2, "852.5000"}});
    group(0x0210, "Fire \"Dispatch\", North");
    radioId(0x0101, "Engine 5");
    sys->groupCall(2, 0x0210, 0x0101, 2);
    ASSERT_EQ(events->starts.size(), 1u);
    const event::Call& c = events->starts[0].call;
    EXPECT_EQ(c.lcn, 2u);
    EXPECT_EQ(c.frequencyHz, 852500000u);
    EXPECT_EQ(c.destination.id, 0x0210u);
    EXPECT_EQ(c.destination.kind, 'G');
    EXPECT_EQ(c.destination.title, "Fire \"Dispatch\", North");
    EXPECT_EQ(c.caller.id, 0x0101u);
    EXPECT_EQ(c.caller.title, "Engine 5");
    EXPECT_EQ(c.kind, event::CallKind::group);
    EXPECT_TRUE(c.emergency);
    EXPECT_FALSE(c.digital);
    EXPECT_EQ(c.rank, 0);       // emergencies rank first
    EXPECT_EQ(c.priority, 49);  // a group without a priority counts as 49
    EXPECT_FALSE(c.callId.empty());
    ASSERT_EQ(c.units.size(), 1u);
    EXPECT_EQ(c.units[0].radio.id, 0x0101u);
    EXPECT_EQ(c.units[0].radio.title, "Engine 5");
    EXPECT_EQ(c.units[0].firstMs, c.startMs);
    EXPECT_TRUE(events->ends.empty());
}

// The call's priority is its destination's, as the ID files give it (0-99); the
// follow's rank has its own field: 0 for an emergency, 100 for a call type
// never followed.
TEST_F(ChannelEvents, PriorityIsTheGroupsAndTheScanRankIsApart) {
    useChannelRange(4);
    group(0x0210, "North", 30);
    group(0x0220, "South", 30);
    group(0x0230, "West");
    sys->groupCall(1, 0x0210, 0x0101, 0);
    sys->groupCall(2, 0x0220, 0x0102, 2);   // an emergency
    sys->groupCall(3, 0x0230, 0x0103, 16);  // digital
    ASSERT_EQ(events->starts.size(), 3u);
    EXPECT_EQ(events->starts[0].call.priority, 30);
    EXPECT_EQ(events->starts[0].call.rank, 30);
    EXPECT_EQ(events->starts[1].call.priority, 30);
    EXPECT_EQ(events->starts[1].call.rank, 0);
    for (const auto& st : events->starts) {
        EXPECT_GE(st.call.priority, 0);
        EXPECT_LE(st.call.priority, 99);
    }
    EXPECT_NE(events->starts[0].call.callId, events->starts[1].call.callId);
}

// An individual call whose first radio is heard on another call: the channel
// then shows the second radio as its destination and no caller, but the call
// ends as it started (destination A, caller B), with both radios heard.
TEST_F(ChannelEvents, ACallEndsWithTheIdsItStartedWithWhenOneMovesAway) {
    useChannelRange(3);
    radioId(0x3002, "Unit A");
    radioId(0x2001, "Unit B");
    sys->individualCall(3, 0x3002, 0x2001, 0, 0, 0);
    ASSERT_EQ(events->starts.size(), 1u);
    const event::Call start = events->starts[0].call;
    now += 1;
    sys->groupCall(1, 0x0210, 0x3002, 0);             // A talks on a group call now
    ASSERT_EQ(channel(3)->destination->id, 0x2001u);  // what the channel shows
    ASSERT_EQ(channel(3)->caller, nullptr);
    quiet(40 + delayMessages + 8);
    const event::CallEnd* end = nullptr;
    for (const auto& e : events->ends)
        if (e.call.lcn == 3) end = &e;
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->call.callId, start.callId);
    EXPECT_EQ(end->call.destination.id, 0x3002u);
    EXPECT_EQ(end->call.destination.title, "Unit A");
    EXPECT_EQ(end->call.caller.id, 0x2001u);
    EXPECT_EQ(end->call.caller.title, "Unit B");
    EXPECT_EQ(end->call.kind, event::CallKind::individual);
    ASSERT_EQ(end->call.units.size(), 2u);
    EXPECT_EQ(end->call.units[0].radio.id, 0x3002u);
    EXPECT_EQ(end->call.units[1].radio.id, 0x2001u);
}

// A call heard first without a talker learns one, and each new talker is an
// update of the same call; the end keeps the first caller and every radio.
// With Verbose clear too, where the screen shows no caller.
class Talkers : public ChannelEvents, public ::testing::WithParamInterface<bool> {};

TEST_P(Talkers, NewTalkersAreUpdatesOfTheSameCall) {
    verbose = GetParam() ? 1 : 0;
    useChannels({{1, "851.0125"}, {2, "852.5000"}});
    group(0x0210, "North");
    radioId(0x0101, "Engine 5");
    sys->groupCallUpdate(2, 0x0210, 0);  // the call, its talker not yet heard
    ASSERT_EQ(events->starts.size(), 1u);
    const std::string id = events->starts[0].call.callId;
    EXPECT_FALSE(events->starts[0].call.caller.present());
    EXPECT_TRUE(events->starts[0].call.units.empty());
    upkeep();
    sys->groupCall(2, 0x0210, 0x0101, 0);
    struct VirtualClock {
        VirtualClock() { clockInit(true, "1700000000"); }
        ~VirtualClock() { clockInit(false); }
    } clock;
    clockAdvanceTicks(static_cast<std::uint64_t>(kTimerHz));  // a second later
    sys->groupCall(2, 0x0210, 0x0102, 0);
    sys->groupCall(2, 0x0210, 0x0102, 0);  // heard again: nothing new
    sys->groupCall(2, 0x0210, 0x0101, 0);  // back to the first: not new either
    ASSERT_EQ(events->updates.size(), 2u);
    EXPECT_EQ(events->updates[0].call.callId, id);
    EXPECT_EQ(events->updates[0].call.caller.id, 0x0101u);
    EXPECT_EQ(events->updates[1].call.units.size(), 2u);
    ASSERT_FALSE(events->follows.empty());
    EXPECT_EQ(events->follows[0].action, event::FollowAction::tuned);
    EXPECT_EQ(events->follows[0].callId, id);
    quiet(40 + delayMessages + 8);
    ASSERT_EQ(events->ends.size(), 1u);
    const event::Call& end = events->ends[0].call;
    EXPECT_EQ(end.callId, id);
    EXPECT_EQ(end.caller.id, 0x0101u);
    EXPECT_EQ(end.caller.title, "Engine 5");
    ASSERT_EQ(end.units.size(), 2u);
    EXPECT_EQ(end.units[0].radio.id, 0x0101u);
    EXPECT_EQ(end.units[1].radio.id, 0x0102u);
    EXPECT_EQ(end.units[1].firstMs, 1700000001000);
}

INSTANTIATE_TEST_SUITE_P(Verbose, Talkers, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

TEST_F(ChannelEvents, ADigitalIndividualCallSaysSo) {
    useChannelRange(3);
    // The 1 after the two ids is the one flag set in this call, and it is what makes the event say
    // digital.
    sys->individualCall(3, 0x0100, 0x0200, 1, 0, 0);
    ASSERT_EQ(events->starts.size(), 1u);
    EXPECT_EQ(events->starts[0].call.kind, event::CallKind::individual);
    EXPECT_TRUE(events->starts[0].call.digital);
    EXPECT_EQ(events->starts[0].call.destination.kind, 'I');
}

TEST_F(ChannelEvents, ARepeatedCallIsOneCall) {
    useChannelRange(3);
    sys->groupCall(1, 0x0210, 0x0101, 0);
    // Five updates 8 messages apart cover 40 messages. A call without a refresh goes into hang
    // after 34, so it is the updates that keep this one running, and none of them may count as a
    // new start.
    for (int i = 0; i < 5; ++i) {
        messageClock += 8;
        sys->groupCallUpdate(1, 0x0210, 0);
        upkeep();
    }
    sys->groupCall(1, 0x0210, 0x0102, 0);  // a new talker on the same call
    EXPECT_EQ(events->starts.size(), 1u);
    EXPECT_TRUE(events->ends.empty());
}

// The reason does two jobs: it selects what the test does to end the call, and it is the value the
// end event must carry. The name becomes the suffix of the test's name.
struct EndCase {
    const char* name;
    event::CallEndReason reason;
};

class CallEnds : public ChannelEvents, public ::testing::WithParamInterface<EndCase> {};

TEST_P(CallEnds, EveryWayACallEndsIsToldOnceWithItsIds) {
    useChannelRange(3);
    group(0x0210, "North");
    sys->groupCall(1, 0x0210, 0x0101, 0);
    now += 3;
    switch (GetParam().reason) {
        case event::CallEndReason::quiet:
            quiet(40 + delayMessages + 8);
            break;
        case event::CallEndReason::moved:
            sys->groupCall(2, 0x0210, 0x0101, 0);
            break;
        case event::CallEndReason::replaced:
            sys->groupCallUpdate(1, 0x0300, 0);
            break;
        case event::CallEndReason::controlChannel:
            sys->noteControlChannel(1);
            break;
        case event::CallEndReason::closed:
            sys->saveOnClose = 0;
            delete sys;
            sys = new TrunkSys(0x1234, &radio, "E");
            trunkSys = sys;
            break;
    }
    ASSERT_GE(events->ends.size(), 1u);
    const event::CallEnd& e = events->ends[0];
    EXPECT_EQ(e.reason, GetParam().reason);
    EXPECT_EQ(e.call.lcn, 1u);
    EXPECT_EQ(e.call.destination.id, 0x0210u);
    EXPECT_EQ(e.call.destination.title, "North");
    EXPECT_EQ(e.call.startMs, events->starts[0].call.startMs);
    EXPECT_EQ(e.call.callId, events->starts[0].call.callId);
    EXPECT_GE(e.durationMs, 0);
    EXPECT_EQ(events->ends.size(), 1u);
    // A call that takes the channel in the same moment is another call.
    std::set<std::string> ids;
    for (const auto& st : events->starts) EXPECT_TRUE(ids.insert(st.call.callId).second);
}

INSTANTIATE_TEST_SUITE_P(Reasons, CallEnds,
                         ::testing::Values(EndCase{"Quiet", event::CallEndReason::quiet},
                                           EndCase{"IdsMoved", event::CallEndReason::moved},
                                           EndCase{"Replaced", event::CallEndReason::replaced},
                                           EndCase{"ControlChannel",
                                                   event::CallEndReason::controlChannel},
                                           EndCase{"SystemChange", event::CallEndReason::closed}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChannelEvents, AHangThatResumesIsStillOneCall) {
    useChannelRange(2);
    sys->groupCall(1, 0x0210, 0x0101, 0);
    // Seven passes over 56 messages get beyond the 34 that lead to hang but stay well inside the
    // delay, so the call has not ended yet.
    quiet(56);
    ASSERT_EQ(channel(1)->state, stateHang);
    sys->groupCallUpdate(1, 0x0210, 0);
    upkeep();
    EXPECT_EQ(channel(1)->state, stateActive);
    EXPECT_EQ(events->starts.size(), 1u);
    EXPECT_TRUE(events->ends.empty());
}

// Random traffic on five channels: the stream always agrees with the table, every
// start has exactly one end, and the end of the system ends what is left.
TEST_F(ChannelEvents, RandomTrafficGivesEveryStartExactlyOneEnd) {
    useChannelRange(5);
    // The fixed seed repeats the same traffic on every run, so the step number in a failure
    // message can be reached again.
    std::mt19937 rng(11);
    // An LCN not seen before reads as 0 here, because operator[] creates the missing entry, so the
    // first start on a channel needs no special case.
    std::map<std::uint32_t, int> open;  // lcn -> calls running
    // `kinds` holds the names of the events in order, while starts and ends have lists of their
    // own. Three cursors keep them in step: with call_start, call_end, call_start in `kinds`, the
    // third name belongs to starts[1]. Other kinds just move `consumed` on.
    std::size_t consumed = 0;
    std::size_t startAt = 0;
    std::size_t endAt = 0;
    for (int step = 0; step < 20000; ++step) {
        randomEvent(rng);
        for (; consumed < events->kinds.size(); ++consumed) {
            const std::string& k = events->kinds[consumed];
            if (k == "call_start") {
                const std::uint32_t l = events->starts[startAt++].call.lcn;
                ASSERT_EQ(open[l], 0) << "second start on LCN " << l << " at step " << step;
                open[l] = 1;
            } else if (k == "call_end") {
                const std::uint32_t l = events->ends[endAt++].call.lcn;
                ASSERT_EQ(open[l], 1) << "end without a start on LCN " << l << " at step " << step;
                open[l] = 0;
            }
        }
        // The stream is read to its end before this comparison, so a change in the table that was
        // not told, or was told too late, fails at the step that made it.
        for (int i = 0; i < sys->channelCount; ++i)
            ASSERT_EQ(open[sys->channels[i].lcn], sys->channels[i].inCall() ? 1 : 0)
                << "LCN " << sys->channels[i].lcn << " at step " << step;
    }
    // Guards against passing on traffic that hardly ever starts a call.
    EXPECT_GT(events->starts.size(), 1000u);
    sys->saveOnClose = 0;
    // Calls still running at this point get their end from the delete, which is what makes the two
    // totals equal.
    delete sys;
    sys = new TrunkSys(0x1234, &radio, "E");
    trunkSys = sys;
    EXPECT_EQ(events->starts.size(), events->ends.size());
}

TEST_F(ChannelEvents, ANewChannelAndTheControlChannelAreTold) {
    useChannels({{1, "851.0125"}, {3, "853.0125"}});
    sys->noteControlChannel(1);
    ASSERT_EQ(events->controls.size(), 1u);
    EXPECT_EQ(events->controls[0].lcn, 1u);
    EXPECT_EQ(events->controls[0].frequencyHz, 851012500u);
    // A previous LCN of 0 means that no control channel was known before.
    EXPECT_EQ(events->controls[0].previousLcn, 0u);
    sys->noteControlChannel(1);  // heard again: no change
    sys->noteControlChannel(3);
    ASSERT_EQ(events->controls.size(), 2u);
    EXPECT_EQ(events->controls[1].lcn, 3u);
    EXPECT_EQ(events->controls[1].previousLcn, 1u);

    // An unknown LCN is added on its third sighting, so the three identical calls give one event.
    // Its channel count already includes the new one: two from the table and LCN 2 make 3.
    for (int i = 0; i < 3; ++i) sys->groupCall(2, 0x0210, 0x0101, 0);
    ASSERT_EQ(events->added.size(), 1u);
    EXPECT_EQ(events->added[0].lcn, 2u);
    EXPECT_EQ(events->added[0].channels, 3);
}

TEST_F(ChannelEvents, TheScannerTunedParkedAndHoldsAreTold) {
    useChannels({{1, "851.0125"}, {2, "852.5000"}});
    sys->groupCall(2, 0x0210, 0x0101, 0);
    upkeep();
    ASSERT_EQ(events->follows.size(), 1u);
    EXPECT_EQ(events->follows[0].action, event::FollowAction::tuned);
    EXPECT_EQ(events->follows[0].lcn, 2u);
    EXPECT_EQ(events->follows[0].frequencyHz, 852500000u);
    EXPECT_EQ(events->follows[0].target.id, 0x0210u);
    upkeep();  // nothing new
    EXPECT_EQ(events->follows.size(), 1u);

    sys->holdCurrent();
    ASSERT_EQ(events->follows.size(), 2u);
    EXPECT_EQ(events->follows[1].action, event::FollowAction::holdSet);
    EXPECT_EQ(events->follows[1].hold, "group");
    sys->resumeSearch();
    // At least three, because clearing the hold may be followed by further follow events. The one
    // that matters is at index 2.
    ASSERT_GE(events->follows.size(), 3u);
    EXPECT_EQ(events->follows[2].action, event::FollowAction::holdCleared);

    quiet(40 + delayMessages + 8);
    ASSERT_EQ(events->ends.size(), 1u);
    EXPECT_TRUE(events->ends[0].call.followed);
    // Looks at the last event, since leaving the hold may have put others before it.
    EXPECT_EQ(events->follows.back().action, event::FollowAction::parked);
}

TEST_F(ChannelEvents, AffiliationsAndPatchesAreTold) {
    group(0x0210, "North");
    sys->noteAffiliation(0x0101, 0x0210);
    // Group 0 stands for no group: the event is still sent, with a group that is not present.
    sys->noteAffiliation(0x0102, 0);
    ASSERT_EQ(events->affiliations.size(), 2u);
    EXPECT_EQ(events->affiliations[0].radio.id, 0x0101u);
    EXPECT_EQ(events->affiliations[0].group.title, "North");
    EXPECT_FALSE(events->affiliations[1].group.present());

    sys->addToPatch(0x0300, 0x0210, '0', 0);
    sys->addToPatch(0x0300, 0x0220, '0', 0);
    // Three calls give four events. A group belongs to one patch at a time, so this call tells of
    // the new patch 0x0301 first and then of 0x0220 leaving 0x0300.
    sys->addToPatch(0x0301, 0x0220, '0', 0);  // leaves the first patch
    std::vector<event::PatchAction> actions;
    for (const auto& p : events->patches) actions.push_back(p.action);
    EXPECT_EQ(actions, (std::vector<event::PatchAction>{
                           event::PatchAction::added, event::PatchAction::memberAdded,
                           event::PatchAction::added, event::PatchAction::memberRemoved}));
    EXPECT_EQ(events->patches[3].patch, 0x0300u);
    EXPECT_EQ(events->patches[3].group.id, 0x0220u);
}

// A standard id fills both system and site with the same number, while an EA key is split back
// into the two numbers it was made from.
TEST_F(ChannelEvents, EventsNameTheSystemAndSiteOfAStandardOrAnEaId) {
    tellEventsTheSystem(0x002a, true);
    event::Header h = eventBus().header();
    EXPECT_EQ(h.system, 0x002au);
    EXPECT_EQ(h.site, 0x002au);
    EXPECT_TRUE(h.identified);
    EXPECT_STREQ(h.flavour, "standard");
    tellEventsTheSystem(eaSystemKey(0x7eeb, 243), false);
    h = eventBus().header();
    EXPECT_EQ(h.system, 0x7eebu);
    EXPECT_EQ(h.site, 243u);
    EXPECT_FALSE(h.identified);
    EXPECT_STREQ(h.flavour, "ea");
    // Leaves the header on 0x1234, the id this file gives the systems it creates.
    tellEventsTheSystem(0x1234, false);
}

TEST_F(ChannelEvents, NothingIsBuiltWithoutASubscriber) {
    // With the recorder gone nobody listens, so the call is tracked but its start time and titles
    // are not filled in.
    events.reset();
    useChannelRange(2);
    sys->groupCall(1, 0x0210, 0x0101, 0);
    EXPECT_EQ(channel(1)->call.startMs, 0);
    EXPECT_TRUE(channel(1)->call.destination.title.empty());
}

}  // namespace

namespace {

// One display setting, as the user sets it: a toggle of the main menu or a step
// of a letter of the options line.
struct DisplayCase {
    const char* name;
    std::function<void()> set;
    bool changesIdText;  // Fmt: a new caller's title names its group as ids are shown
};

std::vector<DisplayCase> displayCases() {
    std::vector<DisplayCase> cases = {
        {"Defaults", [] {}, false},
        {"VerboseOff", [] { verbose = 0; }, false},
        {"SeekNew", [] { seekNew = 1; }, false},
        {"DelayOff", [] { delayMessages = 0; }, false},
        {"FrameIndicator", [] { frameIndicator = 1; }, false},
        {"VerboseOffFmtDec",
         [] {
             verbose = 0;
             options.stepOption('f');
         },
         true},
    };
    // Every letter of the options line in each of its other codes.
    for (char letter : {'a', 'd', 'p', 'c', 'e', 'l', 'n', 'f', 's'})
        for (int steps = 1; steps <= 3; ++steps)
            cases.push_back({"",
                             [letter, steps] {
                                 for (int i = 0; i < steps; ++i) options.stepOption(letter);
                             },
                             letter == 'f'});
    return cases;
}

class CallersShown : public ChannelEvents, public ::testing::WithParamInterface<int> {
  protected:
    // A group call of a named caller, one of an unknown caller to a named group,
    // an individual call: the ids and titles of their starts and ends.
    std::vector<std::string> callIds() {
        useChannelRange(3);
        group(0x0210, "North");
        group(0x0211, "South");
        radioId(0x0101, "Engine 5");
        sys->groupCall(1, 0x0210, 0x0101, 0);
        sys->groupCall(2, 0x0211, 0x0102, 0);
        sys->individualCall(3, 0x0104, 0x0105, 0, 0, 0);
        quiet(40 + 2 * messagesPerSecond + 16);
        std::vector<std::string> ids;
        auto text = [](const event::Id& i) {
            return std::string(1, i.kind) + std::to_string(i.id) + " " + i.title;
        };
        for (const auto& s : events->starts)
            ids.push_back(text(s.call.destination) + " <- " + text(s.call.caller));
        for (const auto& e : events->ends)
            ids.push_back(text(e.call.destination) + " <- " + text(e.call.caller));
        return ids;
    }
};

}  // namespace

// The events tell what was on the air, whatever the screen shows: every call has
// its caller (and an individual call its callee) with the same titles under every
// display setting.
TEST_P(CallersShown, EveryCallEventHasItsCallerUnderEveryDisplaySetting) {
    const std::vector<std::string> reference = callIds();
    ASSERT_EQ(reference.size(), 6u);
    EXPECT_EQ(reference[0], "G528 North <- I257 Engine 5");
    EXPECT_EQ(reference[1], "G529 South <- I258 New@G:0211/South");
    EXPECT_EQ(reference[2], "I260 ? <- I261 ?");
    EXPECT_EQ(reference[3], reference[0]);  // each ends as it began
    TearDown();
    SetUp();
    const DisplayCase c = displayCases()[GetParam()];
    c.set();
    const std::vector<std::string> got = callIds();
    // What the screen leaves out stays out of the lists and so of the ID file.
    if (!verbose) {
        EXPECT_EQ(sys->radios->findOrCreate(0x0102, 1), nullptr);
    }
    ASSERT_EQ(got.size(), reference.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (c.changesIdText && reference[i].find("New@G") != std::string::npos) {
            EXPECT_NE(got[i].find("<- I258 New@G:"), std::string::npos) << got[i];
            continue;
        }
        EXPECT_EQ(got[i], reference[i]) << c.name << " " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(DisplaySettings, CallersShown,
                         ::testing::Range(0, static_cast<int>(displayCases().size())),
                         [](const ::testing::TestParamInfo<int>& i) {
                             const DisplayCase c = displayCases()[i.param];
                             return *c.name ? std::string(c.name)
                                            : "OptionLine" + std::to_string(i.param);
                         });

// The read-only copy of the channel table and the header that the web view and
// the recorder read instead of the live model.
#include "trunk/model_snapshot.h"

#include "tracking_fixture.h"

namespace {

class ModelSnapshotTest : public TrackingTest {};

TEST_F(ModelSnapshotTest, EveryLineAsTheTableHasIt) {
    useChannels({{1, "851.0125"}, {2, "852.5000"}, {3, "853.0000"}});
    group(0x0210, "FIRE DISPATCH", 5, 12);
    radioId(0x0101, "ENGINE 5");
    sys->noteControlChannel(3);
    sys->groupCall(2, 0x0210, 0x0101, 0);
    sys->channels[1].monitored = 1;

    ModelSnapshot m;
    takeModelSnapshot(m);
    EXPECT_TRUE(m.tracking);
    EXPECT_EQ(m.systemId, 0x1234u);
    EXPECT_FALSE(m.identified);
    ASSERT_EQ(m.channels.size(), 3u);

    const ChannelSnapshot& idle = m.channels[0];
    EXPECT_EQ(idle.lcn, 1);
    EXPECT_EQ(idle.frequency, "851.0125");
    EXPECT_EQ(idle.frequencyHz, 851012500u);
    EXPECT_EQ(idle.state, ChannelSnapshot::State::idle);
    EXPECT_FALSE(idle.inCall());
    EXPECT_FALSE(idle.destination.present());
    EXPECT_FALSE(idle.followed);

    const ChannelSnapshot& call = m.channels[1];
    EXPECT_EQ(call.lcn, 2);
    EXPECT_EQ(call.state, ChannelSnapshot::State::active);
    EXPECT_TRUE(call.followed);
    EXPECT_EQ(call.priority, 5);
    EXPECT_EQ(call.destination.kind, 'G');
    EXPECT_EQ(call.destination.id, 0x0210u);
    EXPECT_EQ(call.destination.title, "FIRE DISPATCH");
    EXPECT_EQ(call.destination.prio, 5);
    EXPECT_EQ(call.destination.colour, 12);
    EXPECT_EQ(call.caller.kind, 'I');
    EXPECT_EQ(call.caller.id, 0x0101u);
    EXPECT_EQ(call.caller.title, "ENGINE 5");

    ASSERT_NE(m.controlChannel(), nullptr);
    EXPECT_EQ(m.controlChannel()->lcn, 3);
    EXPECT_EQ(m.controlChannel()->state, ChannelSnapshot::State::control);
}

// The id texts follow the option line, as the screen's do.
TEST_F(ModelSnapshotTest, IdTextsInTheFormatShown) {
    useChannels({{1, "851.0125"}});
    sys->groupCall(1, 0x0123, 0x0456, 0);
    ModelSnapshot m;
    takeModelSnapshot(m);
    const std::string hex = m.channels[0].destination.text;
    options.stepOption('f');  // decimal
    takeModelSnapshot(m);
    const std::string decimal = m.channels[0].destination.text;
    EXPECT_NE(hex, decimal);
    EXPECT_NE(decimal.find("291"), std::string::npos) << decimal;
}

// A snapshot taken again into the same object keeps nothing of the call that
// has gone, nor of lines the table no longer has.
TEST_F(ModelSnapshotTest, RetakenItKeepsNothingStale) {
    useChannels({{1, "851.0125"}, {2, "852.5000"}});
    sys->groupCall(1, 0x0123, 0x0456, 0);
    ModelSnapshot m;
    takeModelSnapshot(m);
    ASSERT_TRUE(m.channels[0].destination.present());

    sys->channels[0].releaseChannel();
    sys->channelCount = 1;
    takeModelSnapshot(m);
    ASSERT_EQ(m.channels.size(), 1u);
    EXPECT_FALSE(m.channels[0].inCall());
    EXPECT_FALSE(m.channels[0].destination.present());
    EXPECT_TRUE(m.channels[0].destination.title.empty());
    EXPECT_FALSE(m.channels[0].caller.present());
    EXPECT_EQ(m.controlChannel(), nullptr);

    TrunkSys* kept = trunkSys;
    trunkSys = nullptr;  // inside a system change
    takeModelSnapshot(m);
    trunkSys = kept;
    EXPECT_FALSE(m.tracking);
    EXPECT_TRUE(m.channels.empty());
}

}  // namespace

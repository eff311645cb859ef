// The frames heard on air at an Extended Addressing site with the system key
// (site 243, system 7EEB), through the decoder, the dispatcher and the live model.
// They are kept outside the repository; the test skips when they are absent.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "decode/decode_feed.h"
#include "decode/flavour.h"
#include "synth/frames.h"
#include "synth/messages.h"
#include "tracking_fixture.h"
#include "trunk/fact_applier.h"

namespace {

std::vector<std::uint8_t> realFrameBits() {
    const char* env = std::getenv("CALLHOUND_REALDATA");
    std::string dir = env ? env : CALLHOUND_SOURCE_DIR "/../shared/realdata";
    std::ifstream in(dir + "/ledacs-esk/frames_rebuilt_288bit.txt");
    std::vector<std::uint8_t> bits;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::string frame = line.substr(line.rfind('\t') + 1);
        if (frame.size() != 288) return {};
        for (char c : frame) bits.push_back(c == '1' ? 1 : 0);
    }
    return bits;
}

class EaRealData : public TrackingTest {
  protected:
    void SetUp() override {
        TrackingTest::SetUp();  // the interpreters and the detector as at start
    }
    void TearDown() override {
        sys = trunkSys;
        systemTypeName = "unknown";
        flavourDetector.configure(FlavourChoice::Auto, KeyChoice::Auto);
        TrackingTest::TearDown();
    }
    const ChannelRecord* line(std::uint16_t lcn) {
        for (int i = 0; i < trunkSys->channelCount; ++i)
            if (trunkSys->channels[i].lcn == lcn) return &trunkSys->channels[i];
        return nullptr;
    }
};

TEST_F(EaRealData, TheSiteIsFoundWithItsKeyAndItsCallsReachTheModel) {
    std::vector<std::uint8_t> heard = realFrameBits();
    if (heard.empty()) GTEST_SKIP() << "no real data";
    // The eleven frames stand for a site heard a while: played six times over
    // (a channel is put in the table at its third sighting).
    std::vector<std::uint8_t> bits;
    for (int i = 0; i < 6; ++i) bits.insert(bits.end(), heard.begin(), heard.end());
    const auto idle = synth::frameBits({{synth::kIdleMessage, synth::kIdleMessage}});
    for (int i = 0; i < 2; ++i) bits.insert(bits.end(), idle.begin(), idle.end());

    FrameDecoder decoder(9600);
    MessageRecorder rec;
    rec.attach(decoder);
    BitFeeder(decoder, 9600, &rec).feed(bits);
    ASSERT_GE(rec.messages.size(), 80u);
    for (const auto& e : rec.messages) {
        ControlMessage m = makeControlMessage(e.value, e.bad);
        dispatchMessage(m);
    }

    EXPECT_TRUE(flavourDetector.keyed());
    EXPECT_TRUE(flavourDetector.extendedAddressing());
    ASSERT_NE(trunkSys, nullptr);
    EXPECT_TRUE(trunkSys->extendedAddressing);
    EXPECT_EQ(trunkSys->systemId, eaSystemKey(0x7EEB, 243));
    EXPECT_STREQ(trunkSys->filePrefix, "7eeb-243");
    EXPECT_STREQ(systemTypeName, "EA/ESK site 243");
    EXPECT_EQ(screenText(2, 8, 4), "7eeb");
    // The control channel, LCN 1.
    ASSERT_NE(line(1), nullptr);
    EXPECT_EQ(line(1)->state, 1);
    // The group calls, with their channels and callers.
    struct Call {
        std::uint16_t lcn;
        GroupId group;
        RadioId caller;
    };
    for (Call c : {Call{2, 870, 264978}, Call{3, 1123, 197864}, Call{4, 22033, 271985}}) {
        const ChannelRecord* r = line(c.lcn);
        ASSERT_NE(r, nullptr) << c.lcn;
        ASSERT_NE(r->destination, nullptr) << c.lcn;
        EXPECT_EQ(r->destination->id, c.group) << c.lcn;
        ASSERT_NE(r->caller, nullptr) << c.lcn;
        EXPECT_EQ(r->caller->id, c.caller) << c.lcn;
        EXPECT_EQ(r->callType & 0x10, 0x10) << "ProVoice " << c.lcn;
    }
    // No phantom of the standard reading survives: every group is one of them.
    std::vector<DesigId> groups;
    trunkSys->groups->forEach(
        [](Designation* g, void* c) { static_cast<std::vector<DesigId>*>(c)->push_back(g->id); },
        &groups);
    EXPECT_EQ(groups, (std::vector<DesigId>{870, 1123, 22033}));
    // Shown in decimal, callers too.
    trunkSys->periodicService();
    bool shown = false;
    for (int row = 6; row < 6 + trunkSys->channelCount; ++row)
        if (screen().rowText(row).find("22033") != std::string::npos &&
            screen().rowText(row).find("271985") != std::string::npos)
            shown = true;
    EXPECT_TRUE(shown);
}

}  // namespace

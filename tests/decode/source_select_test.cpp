#include "app/source_select.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "startup/settings_rules.h"
#include "support/test_support.h"

namespace {

class SourceSelect : public ::testing::Test {
  protected:
    void SetUp() override {
        // No threads here: the forked child keeps this test's directory.
        dir_ = makeTempDir();
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        resetScreen();
        settings.edgeFileName.clear();
        settings.audioSpec.clear();
    }
    void TearDown() override {
        settings.edgeFileName.clear();
        settings.audioSpec.clear();
    }
    std::string dir_;
};

}  // namespace

TEST_F(SourceSelect, NeitherSettingMeansTheSerialPin) {
    EXPECT_EQ(openEdgeSource(), nullptr);
}

TEST_F(SourceSelect, TrackedgesOpensARecording) {
    std::ofstream("rec.edges", std::ios::binary) << std::string("\x7c\x80\x7c\x00", 4);
    settings.edgeFileName = "rec.edges";
    settings.audioSpec = "-";  // the recording comes first
    std::unique_ptr<EdgeSource> s = openEdgeSource();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->isLive());
    EXPECT_FALSE(s->atEnd());
}

TEST_F(SourceSelect, AMissingRecordingStopsNamingTheSetting) {
    settings.edgeFileName = "missing.edges";
    EXPECT_EXIT(
        {
            std::freopen("/dev/null", "r", stdin);
            openEdgeSource();
        },
        ::testing::ExitedWithCode(1), "TRACKEDGES: cannot open missing.edges");
}

TEST_F(SourceSelect, TrackaudioOpensASoundSourceOrStopsNamingTheSetting) {
    settings.audioSpec = "udp:notaport";
    EXPECT_EXIT(
        {
            std::freopen("/dev/null", "r", stdin);
            openEdgeSource();
        },
        ::testing::ExitedWithCode(1), "TRACKAUDIO=udp:notaport");
    settings.audioSpec = "missing.wav";
    EXPECT_EXIT(
        {
            std::freopen("/dev/null", "r", stdin);
            openEdgeSource();
        },
        ::testing::ExitedWithCode(1), "TRACKAUDIO");
}

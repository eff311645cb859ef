// The recorder of every call on its own, fed as the capture tap feeds it: a
// live source that sends more than the recorder can take loses the calls it
// was recording, whole, said once when it falls behind and once when it has
// caught up; the calls after are recorded as ever.
#include "output/every_call.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <string>
#include <vector>

#include "iq/iq_format.h"
#include "platform/clock.h"
#include "sound_check.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr double kRate = 240000;  // a small capture: 10 channels of 24 kHz
constexpr double kCenter = 851000000;

RecordedCall call(int lcn, std::uint64_t hz) {
    RecordedCall c;
    c.system = 0x15;
    c.lcn = lcn;
    c.frequencyHz = hz;
    c.destination = 0x100 + static_cast<std::uint32_t>(lcn);
    return c;
}

class EveryCallLive : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = makeTempDir();
        RecordSettings settings;
        settings.folder = dir + "/rec";
        settings.format = RecordFormat::Wav;
        settings.gapUs = 0;
        settings.minUs = 0;
        EveryCallRecorder::Source s;
        s.settings.sampleRate = kRate;
        s.settings.centerHz = kCenter;
        s.live = true;
        std::string error;
        recorder = EveryCallRecorder::start(
            settings, {s}, false, [this](const std::string& w) { warnings.push_back(w); }, error);
        ASSERT_TRUE(recorder) << error;
    }
    void TearDown() override {
        recorder.reset();
        fs::remove_all(dir);
    }
    // `seconds` of a carrier 50 kHz above the centre, a tenth of a second a
    // block, as a dongle gives them (each block as one, however long).
    void send(double seconds, std::size_t blockSamples = static_cast<std::size_t>(kRate / 10)) {
        std::vector<Iq> block(blockSamples);
        for (double done = 0; done < seconds; done += static_cast<double>(blockSamples) / kRate) {
            for (std::size_t i = 0; i < block.size(); ++i)
                block[i] = std::polar(
                    0.5f,
                    static_cast<float>(2 * M_PI * 50000 * static_cast<double>(sent_++) / kRate));
            recorder->captured(1, block.data(), block.size());
        }
        recorder->waitIdle(std::chrono::seconds(10));
    }
    int said(const std::string& text) const {
        return static_cast<int>(
            std::count_if(warnings.begin(), warnings.end(),
                          [&](const std::string& w) { return w.find(text) != std::string::npos; }));
    }

    std::string dir;
    std::unique_ptr<EveryCallRecorder> recorder;
    std::vector<std::string> warnings;
    std::uint64_t sent_ = 0;
};

}  // namespace

TEST_F(EveryCallLive, ACallWhoseSourceFellBehindIsDroppedWholeAndSaidOnce) {
    const std::int64_t t0 = clockReadMs() * 1000;
    recorder->callStarted(call(2, kCenter + 50000), t0);
    EXPECT_EQ(recorder->recordingNow(1), 1);
    send(0.5);
    // More than the recorder's queue holds at once (a second): lost, twice over.
    send(2.4, static_cast<std::size_t>(kRate * 1.2));
    EXPECT_EQ(said("fell behind"), 1);
    send(0.5);
    EXPECT_EQ(said("has caught up"), 1);
    EXPECT_EQ(recorder->callEnded(call(2, kCenter + 50000), clockReadMs() * 1000), "");
    EXPECT_EQ(recorder->callsDropped(), 1u);
    EXPECT_EQ(recorder->recordingNow(1), 0);

    // The next call is recorded as ever.
    const std::int64_t t1 = clockReadMs() * 1000;
    recorder->callStarted(call(3, kCenter + 50000), t1);
    send(1.0);
    const std::string path = recorder->callEnded(call(3, kCenter + 50000), clockReadMs() * 1000);
    EXPECT_FALSE(path.empty());
    send(1.0);  // past the holdback
    recorder->finish(clockReadMs() * 1000);
    EXPECT_EQ(recorder->filesWritten(), 1u);
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir + "/rec"))
        if (e.path().extension() == ".wav") files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], path);
    EXPECT_EQ(said("fell behind"), 1);
}

// A second capture tuned where the site has no channel is said once, a while
// after the first channel was heard of; the first, which covers them, is not.
TEST(EveryCall, ASourceCoveringNoChannelIsSaidOnce) {
    const std::string dir = makeTempDir();
    RecordSettings settings;
    settings.folder = dir + "/rec";
    std::vector<EveryCallRecorder::Source> sources(2);
    sources[0].settings.sampleRate = kRate;
    sources[0].settings.centerHz = kCenter;
    sources[0].settings.source = "a.cu8";
    sources[1].settings = sources[0].settings;
    sources[1].settings.index = 2;
    sources[1].settings.source = "b.cu8";
    sources[1].settings.centerHz = kCenter + 5000000;
    std::vector<std::string> warnings;
    std::string error;
    auto r = EveryCallRecorder::start(
        settings, sources, false, [&](const std::string& w) { warnings.push_back(w); }, error);
    ASSERT_TRUE(r) << error;
    const std::int64_t t0 = 1700000000000000LL;
    r->channelKnown(kCenter + 50000, t0);
    r->channelKnown(kCenter - 30000, t0 + 1000000);
    r->pass(t0 + 59000000);
    EXPECT_TRUE(warnings.empty());
    for (int i = 0; i < 3; ++i) r->pass(t0 + 61000000 + i * 1000000);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "TRACKIQ2=b.cu8: covers no channel of the site heard so far (centre 856.0000 MHz, "
              "240000 samples a second)");
    r.reset();
    fs::remove_all(dir);
}

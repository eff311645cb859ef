// The audio sources end to end: discriminator audio from the synthesizer, read
// as a file, from a pipe and over UDP, through the slicer, the ring and the
// frame decoder, against the decoder's reading of the edge-file twin.
#include "input/audio_sources.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <thread>

#include "decode/audio_decoder.h"
#include "input/audio_file_source.h"
#include "input/audio_stdin_source.h"
#include "input/audio_test_support.h"
#include "input/udp_source.h"
#include "startup/linux_settings.h"
#include "support/test_support.h"
#include "synth/audio.h"

#ifdef CALLHOUND_HAVE_SNDFILE
#include <sndfile.h>
#endif

using audiotest::channelBits;
using audiotest::decode;
using audiotest::drainRing;
using audiotest::edgeTwin;
using audiotest::Messages;

namespace {

constexpr std::uint64_t kPassTicks = 11932;  // 10 ms, as the main loop takes it

// Pumps a file source dry the way the main loop does, collecting the edges.
std::vector<EdgeSample> pumpAll(EdgeSource& source, std::uint64_t& ticks) {
    std::vector<EdgeSample> edges;
    ticks = 0;
    while (!source.atEnd()) {
        ticks += source.pump(kPassTicks);
        auto got = drainRing();
        edges.insert(edges.end(), got.begin(), got.end());
    }
    ticks += source.pump(kPassTicks);  // nothing more after the end
    return edges;
}

}  // namespace

class AudioSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = makeTempDir();
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        audiotest::resetRing();
        settings.audioRate.clear();
        bitRate = 9600;
    }
    void TearDown() override {
        settings.audioRate.clear();
        bitRate = 9600;
        audiotest::resetRing();
    }
    std::string dir_;
};

#ifdef CALLHOUND_HAVE_SNDFILE

struct WavCase {
    const char* name;
    int bitRate;
    int sampleRate;
    bool invert;
    bool fm;
    double db;  // SNR, or C/N in FM mode
    double offsetHz;
    double dc;
    double ppm;
};

class WavDecodes : public AudioSourceTest, public ::testing::WithParamInterface<WavCase> {};

// The audio twin of an edge file decodes to the same messages; an inverted
// channel is inverted alike in both, so the decoder flips both alike.
TEST_P(WavDecodes, SameMessagesAsTheEdgeTwin) {
    const WavCase c = GetParam();
    const auto bits = channelBits(c.bitRate);
    synth::AudioOptions o;
    o.bitRate = c.bitRate;
    o.sampleRate = c.sampleRate;
    o.invert = c.invert;
    o.fm = c.fm;
    (c.fm ? o.cnDb : o.snrDb) = c.db;
    o.offsetHz = c.offsetHz;
    o.dc = c.dc;
    o.ppm = c.ppm;
    std::string error;
    ASSERT_TRUE(synth::writeWav("channel.wav", synth::bitsToAudio(bits, o), c.sampleRate, error))
        << error;

    auto source = AudioFileSource::open("channel.wav", c.bitRate, error);
    ASSERT_TRUE(source) << error;
    EXPECT_FALSE(source->isLive());
    EXPECT_EQ(source->sampleRate(), c.sampleRate);
    std::uint64_t ticks = 0;
    const auto edges = pumpAll(*source, ticks);
    EXPECT_TRUE(source->error().empty());

    synth::EdgeOptions eo;
    eo.bitRate = c.bitRate;
    eo.invert = c.invert;
    eo.ppm = c.ppm;
    const Messages twin = decode(synth::bitsToEdges(bits, eo), c.bitRate);
    EXPECT_TRUE(audiotest::sameAfterStartUp(decode(edges, c.bitRate), twin));
    EXPECT_GT(audiotest::goodCount(twin), 20);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, WavDecodes,
    ::testing::Values(WavCase{"nrz9600", 9600, 48000, false, false, 20, 0, 0, 0},
                      WavCase{"nrz4800", 4800, 48000, false, false, 20, 0, 0, 0},
                      WavCase{"inverted", 9600, 48000, true, false, 20, 0, 0, 0},
                      WavCase{"rate44100dc", 9600, 44100, false, false, 20, 0, 0.2, 0},
                      WavCase{"rate24000fast", 9600, 24000, false, false, 20, 0, 0, 300},
                      WavCase{"fm9600offset", 9600, 48000, false, true, 20, 1500, 0, 0},
                      WavCase{"fm4800offset", 4800, 48000, false, true, 20, 700, 0, -200}),
    [](const ::testing::TestParamInfo<WavCase>& i) { return std::string(i.param.name); });

// The recorded time reported adds up to the file's length; each pass reports
// its whole budget until the end, and nothing after it.
TEST_F(AudioSourceTest, FilePassesCoverTheRecordedTime) {
    const int rate = 44100;
    std::vector<float> audio(rate * 3 / 2 + 17, 0.0f);  // 1.5 s and a bit
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = (i / 30) % 2 ? 0.3f : -0.3f;
    std::string error;
    ASSERT_TRUE(synth::writeWav("a.wav", audio, rate, error)) << error;
    auto source = AudioFileSource::open("a.wav", 9600, error);
    ASSERT_TRUE(source);
    std::uint64_t total = 0;
    int passes = 0;
    while (!source->atEnd()) {
        const std::uint64_t t = source->pump(kPassTicks);
        if (!source->atEnd()) {
            EXPECT_EQ(t, kPassTicks);
        }
        total += t;
        ++passes;
        drainRing();
    }
    EXPECT_EQ(source->pump(kPassTicks), 0u);
    EXPECT_EQ(total, audio.size() * 1193182ull / rate);
    EXPECT_EQ(passes, static_cast<int>(total / kPassTicks) + 1);
}

// One enormous pass never pushes more than the ring holds unread; it reports
// only the time it read, and the rest follows in later passes.
TEST_F(AudioSourceTest, APassNeverOverrunsTheRing) {
    synth::AudioOptions o;
    o.snrDb = -10;  // mostly noise: an edge every few samples
    std::vector<std::uint8_t> bits(96000, 0);
    std::string error;
    ASSERT_TRUE(synth::writeWav("noise.wav", synth::bitsToAudio(bits, o), 48000, error));
    auto source = AudioFileSource::open("noise.wav", 9600, error);
    ASSERT_TRUE(source);
    const std::uint64_t tenSeconds = 10 * 1193182ull;
    const std::uint64_t t = source->pump(tenSeconds);
    EXPECT_LT(ringUnread(), kRingSize);
    EXPECT_GT(ringUnread(), 500);
    EXPECT_LT(t, tenSeconds);
    EXPECT_FALSE(source->atEnd());
    std::uint64_t total = t;
    std::size_t edges = drainRing().size();
    while (!source->atEnd()) {
        total += source->pump(tenSeconds);
        EXPECT_LT(ringUnread(), kRingSize);
        edges += drainRing().size();
    }
    EXPECT_EQ(total, 480000ull * 1193182 / 48000);  // 96000 bits at 9600 bit/s
    EXPECT_GT(edges, 8192u);
}

// A stereo file is sliced on its first channel.
TEST_F(AudioSourceTest, StereoFileUsesTheFirstChannel) {
    const auto bits = channelBits(9600);
    synth::AudioOptions o;
    o.snrDb = 20;
    const auto audio = synth::bitsToAudio(bits, o);
    std::vector<float> stereo;
    for (float x : audio) {
        stereo.push_back(x);
        stereo.push_back(-x * 0.5f + 0.1f);  // something else on the right
    }
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open("stereo.wav", SFM_WRITE, &info);
    ASSERT_TRUE(f);
    sf_writef_float(f, stereo.data(), static_cast<sf_count_t>(audio.size()));
    sf_close(f);
    std::string error;
    auto source = AudioFileSource::open("stereo.wav", 9600, error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->channels(), 2);
    std::uint64_t ticks = 0;
    EXPECT_TRUE(
        audiotest::sameAfterStartUp(decode(pumpAll(*source, ticks), 9600), edgeTwin(bits, 9600)));
}

// A float recording with a NaN and an infinity in it (a damaged file) decodes
// every message, as if the two samples were silence.
TEST_F(AudioSourceTest, FloatFileWithNanAndInfinityDecodesWhole) {
    const auto bits = channelBits(9600);
    synth::AudioOptions o;
    o.snrDb = 20;
    auto audio = synth::bitsToAudio(bits, o);
    audio[audio.size() / 3] = std::numeric_limits<float>::quiet_NaN();
    audio[audio.size() / 2] = std::numeric_limits<float>::infinity();
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open("damaged.wav", SFM_WRITE, &info);
    ASSERT_TRUE(f);
    sf_writef_float(f, audio.data(), static_cast<sf_count_t>(audio.size()));
    sf_close(f);
    std::string error;
    auto source = AudioFileSource::open("damaged.wav", 9600, error);
    ASSERT_TRUE(source) << error;
    std::uint64_t ticks = 0;
    EXPECT_TRUE(
        audiotest::sameAfterStartUp(decode(pumpAll(*source, ticks), 9600), edgeTwin(bits, 9600)));
}

// A non-number at the very start or in the middle of a float recording, for
// both decoders: it must not poison any filter behind it (the bit recovery's
// running sum, the levels), so every message after it still comes.
TEST_F(AudioSourceTest, ANonNumberPoisonsNeitherDecoder) {
    const auto bits = channelBits(9600);
    synth::AudioOptions o;
    o.snrDb = 20;
    const auto clean = synth::bitsToAudio(bits, o);
    const Messages twin = edgeTwin(bits, 9600);
    const float kinds[] = {std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
    for (bool withDecoder : {false, true})
        for (std::size_t at : {std::size_t{0}, clean.size() / 2})
            for (float bad : kinds) {
                SCOPED_TRACE(std::string(withDecoder ? "audio decoder" : "edges") + " at " +
                             std::to_string(at) + " " + std::to_string(bad));
                auto audio = clean;
                for (std::size_t k = at; k < at + 3; ++k) audio[k] = bad;
                SF_INFO info{};
                info.samplerate = 48000;
                info.channels = 1;
                info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
                SNDFILE* f = sf_open("bad.wav", SFM_WRITE, &info);
                ASSERT_TRUE(f);
                sf_writef_float(f, audio.data(), static_cast<sf_count_t>(audio.size()));
                sf_close(f);
                AudioDecoder decoder(9600, true);
                Messages got;
                decoder.setSink(audiotest::record, &got);
                if (withDecoder) audioDecoder = &decoder;
                std::string error;
                auto source = AudioFileSource::open("bad.wav", 9600, error);
                ASSERT_TRUE(source) << error;
                std::uint64_t ticks = 0;
                const auto edges = pumpAll(*source, ticks);
                audioDecoder = nullptr;
                if (!withDecoder) got = decode(edges, 9600);
                // All but what the few samples themselves cost (a frame at most).
                EXPECT_GE(audiotest::goodCount(got), audiotest::goodCount(twin) - 2);
                for (const auto& [value, isBad] : got) {
                    if (isBad) continue;
                    EXPECT_NE(std::find(twin.begin(), twin.end(), std::make_pair(value, false)),
                              twin.end())
                        << std::hex << value;
                }
            }
}

TEST_F(AudioSourceTest, FileErrorsNameTheSetting) {
    std::string error;
    EXPECT_FALSE(makeAudioSource("missing.wav", "", error));
    EXPECT_NE(error.find("TRACKAUDIO=missing.wav"), std::string::npos) << error;

    std::ofstream("text.wav") << "this is not a sound file at all, just some words\n";
    error.clear();
    EXPECT_FALSE(makeAudioSource("text.wav", "", error));
    EXPECT_NE(error.find("TRACKAUDIO=text.wav"), std::string::npos) << error;

    // A telephone-rate file is too slow for the slicer.
    std::vector<float> audio(8000, 0.1f);
    ASSERT_TRUE(synth::writeWav("slow.wav", audio, 8000, error));
    error.clear();
    EXPECT_FALSE(makeAudioSource("slow.wav", "", error));
    EXPECT_NE(error.find("TRACKAUDIO=slow.wav"), std::string::npos) << error;
    EXPECT_NE(error.find("8000 Hz"), std::string::npos) << error;
}

TEST(SynthWav, WritesWhatItIsGivenAndReportsFailure) {
    const std::string dir = makeTempDir();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::vector<float> audio{0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.0f};
    std::string error;
    ASSERT_TRUE(synth::writeWav("t.wav", audio, 32000, error)) << error;
    SF_INFO info{};
    SNDFILE* f = sf_open("t.wav", SFM_READ, &info);
    ASSERT_TRUE(f);
    EXPECT_EQ(info.samplerate, 32000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    std::vector<short> back(audio.size());
    EXPECT_EQ(sf_read_short(f, back.data(), static_cast<sf_count_t>(back.size())), 6);
    sf_close(f);
    EXPECT_EQ(back[0], 0);
    EXPECT_NEAR(back[1], 16384, 1);
    EXPECT_NEAR(back[2], -16384, 1);
    EXPECT_GE(back[3], 32766);
    EXPECT_LE(back[4], -32767);
    EXPECT_GE(back[5], 32766);  // clipped, not wrapped

    EXPECT_FALSE(synth::writeWav("no/such/dir/t.wav", audio, 48000, error));
    EXPECT_NE(error.find("no/such/dir/t.wav"), std::string::npos);
}

// The tool writes both twins in one run: the WAV decodes as the edge file does.
TEST_F(AudioSourceTest, EdacsSynthWritesTheAudioTwin) {
    std::ofstream("channel.txt") << audiotest::kScenario;
    const std::string tool = std::string(CALLHOUND_BINARY_DIR) + "/edacs-synth";
    const std::string command = tool +
                                " --fm --cn 20 --offset 1200 --audio-rate 44100 --wav channel.wav"
                                " -o channel.edges channel.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::ifstream in("channel.edges", std::ios::binary);
    std::vector<EdgeSample> twin;
    for (int lo = in.get(), hi = in.get(); in; lo = in.get(), hi = in.get())
        twin.push_back(static_cast<EdgeSample>(lo | hi << 8));
    ASSERT_GT(twin.size(), 1000u);

    std::string error;
    auto source = AudioFileSource::open("channel.wav", 9600, error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->sampleRate(), 44100);
    std::uint64_t ticks = 0;
    EXPECT_TRUE(
        audiotest::sameAfterStartUp(decode(pumpAll(*source, ticks), 9600), decode(twin, 9600)));
}

#endif  // CALLHOUND_HAVE_SNDFILE

// Raw audio on a pipe, as rtl_fm writes it, read a pass at a time; the writer
// hands it over in odd-sized pieces with pauses.
TEST_F(AudioSourceTest, StandardInputPipeDecodes) {
    const auto bits = channelBits(9600);
    synth::AudioOptions o;
    o.snrDb = 20;
    const auto bytes = synth::toS16le(synth::bitsToAudio(bits, o));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread writer([&] {
        std::size_t at = 0, piece = 1;
        while (at < bytes.size()) {
            const std::size_t n = std::min(bytes.size() - at, piece);
            if (write(fds[1], bytes.data() + at, n) != static_cast<ssize_t>(n)) break;
            at += n;
            piece = piece * 7 % 10007 + 1;  // odd and even sizes, split samples
            if (at % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        close(fds[1]);
    });
    AudioStdinSource source(fds[0], 48000, 9600);
    EXPECT_FALSE(source.isLive());
    EXPECT_EQ(source.waitFd(), fds[0]);
    std::uint64_t ticks = 0;
    const auto edges = pumpAll(source, ticks);
    writer.join();
    close(fds[0]);
    EXPECT_TRUE(source.atEnd());
    EXPECT_TRUE(source.error().empty());
    EXPECT_EQ(ticks, bytes.size() / 2 * 1193182ull / 48000);
    EXPECT_TRUE(audiotest::sameAfterStartUp(decode(edges, 9600), edgeTwin(bits, 9600)));
}

// Audio streamed to the loopback address in datagrams, as SDR programs send it;
// stray datagrams of odd length (one byte alone, one datagram and a byte) lose
// their last byte and shift nothing.
struct UdpCase {
    const char* name;
    bool strays;
};

class UdpLoopback : public AudioSourceTest, public ::testing::WithParamInterface<UdpCase> {};

TEST_P(UdpLoopback, Decodes) {
    const auto bits = channelBits(9600);
    synth::AudioOptions o;
    o.snrDb = 20;
    o.sampleRate = 24000;
    const auto bytes = synth::toS16le(synth::bitsToAudio(bits, o));
    std::string error;
    auto source = UdpSource::open("", 0, 24000, 9600, "TRACKAUDIO=udp:0", error);
    ASSERT_TRUE(source) << error;
    EXPECT_TRUE(source->isLive());
    ASSERT_GT(source->boundPort(), 0);
    ASSERT_TRUE(source->start());

    const int out = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(out, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(source->boundPort()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<EdgeSample> edges;
    // What the main loop does each pass: the queued audio to the slicer, the
    // edges out of the ring.
    auto take = [&] {
        bool more = true;
        while (more) {
            more = source->deliver();
            auto got = drainRing();
            edges.insert(edges.end(), got.begin(), got.end());
        }
    };
    const std::size_t datagram = 1024;  // 512 samples
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const bool strays = GetParam().strays;
    const std::size_t third = bytes.size() / datagram / 3 * datagram;
    auto send = [&](const unsigned char* data, std::size_t n) {
        return sendto(out, data, n, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(n);
    };
    for (std::size_t at = 0; at < bytes.size(); at += datagram) {
        const std::size_t n = std::min(datagram, bytes.size() - at);
        if (strays && at == third) {
            const unsigned char stray[] = {0x5A};
            ASSERT_TRUE(send(stray, sizeof stray));
        }
        if (strays && at == 2 * third) {
            std::vector<unsigned char> longer(bytes.begin() + at, bytes.begin() + at + n);
            longer.push_back(0xA5);
            ASSERT_TRUE(send(longer.data(), longer.size()));
        } else {
            ASSERT_TRUE(send(bytes.data() + at, n));
        }
        // Keep the receiver close behind, so no datagram is dropped and the ring
        // never fills.
        while (source->samplesReceived() * 2 + 8 * datagram < at + n &&
               std::chrono::steady_clock::now() < deadline) {
            take();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    while (source->samplesReceived() * 2 < bytes.size() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    source->stop();
    close(out);
    take();
    EXPECT_EQ(source->samplesReceived() * 2, bytes.size());
    EXPECT_EQ(source->samplesHandedOn(), source->samplesReceived());
    EXPECT_EQ(source->oddDatagrams(), strays ? 2u : 0u);
    EXPECT_FALSE(source->atEnd());
    EXPECT_TRUE(audiotest::sameAfterStartUp(decode(edges, 9600), edgeTwin(bits, 9600)));
}

INSTANTIATE_TEST_SUITE_P(Datagrams, UdpLoopback,
                         ::testing::Values(UdpCase{"WholeSamples", false},
                                           UdpCase{"StraysOfOddLength", true}),
                         [](const ::testing::TestParamInfo<UdpCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(AudioSourceTest, UdpPortInUseIsReported) {
    std::string error;
    auto first = UdpSource::open("127.0.0.1", 0, 48000, 9600, "TRACKAUDIO=udp:x", error);
    ASSERT_TRUE(first);
    const std::string setting = "udp:127.0.0.1:" + std::to_string(first->boundPort());
    EXPECT_FALSE(makeAudioSource(setting, "", error));
    EXPECT_NE(error.find("TRACKAUDIO=" + setting), std::string::npos) << error;
    EXPECT_NE(error.find("cannot listen"), std::string::npos) << error;
}

struct BadSetting {
    const char* trackAudio;
    const char* rate;  // TRACKAUDIORATE, or null
    const char* named;
};

class BadAudioSetting : public AudioSourceTest, public ::testing::WithParamInterface<BadSetting> {};

TEST_P(BadAudioSetting, IsRefusedNamingTheSetting) {
    const BadSetting c = GetParam();
    std::string error;
    EXPECT_FALSE(makeAudioSource(c.trackAudio, c.rate ? c.rate : "", error));
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BadAudioSetting,
    ::testing::Values(BadSetting{"", nullptr, "TRACKAUDIO"},
                      BadSetting{"udp:", nullptr, "TRACKAUDIO=udp:"},
                      BadSetting{"udp:port", nullptr, "TRACKAUDIO=udp:port"},
                      BadSetting{"udp:99999", nullptr, "TRACKAUDIO=udp:99999"},
                      BadSetting{"udp::7355", nullptr, "TRACKAUDIO=udp::7355"},
                      BadSetting{"udp:no.such.host.invalid:7355", nullptr, "TRACKAUDIO=udp:no"},
                      BadSetting{"udp:7355", "22050", "TRACKAUDIORATE=22050"},
                      BadSetting{"-", "48k", "TRACKAUDIORATE=48k"},
                      BadSetting{"alsa:no_such_card_here", nullptr,
                                 "TRACKAUDIO=alsa:no_such_card_here"}),
    [](const ::testing::TestParamInfo<BadSetting>& i) { return caseName(i.param.named); });

TEST(AudioRateSetting, DefaultAndValues) {
    int rate = 0;
    std::string error;
    EXPECT_TRUE(audioRateSetting(nullptr, rate, error));
    EXPECT_EQ(rate, 48000);
    EXPECT_TRUE(audioRateSetting("", rate, error));
    EXPECT_EQ(rate, 48000);
    EXPECT_TRUE(audioRateSetting("24000", rate, error));
    EXPECT_EQ(rate, 24000);
    EXPECT_TRUE(audioRateSetting("192000", rate, error));
    EXPECT_EQ(rate, 192000);
    EXPECT_FALSE(audioRateSetting("23999", rate, error));
    EXPECT_FALSE(audioRateSetting("-48000", rate, error));
    EXPECT_FALSE(audioRateSetting("48000.5", rate, error));
}

// The factory picks the source by the form of the setting.
TEST_F(AudioSourceTest, FactoryPicksTheSource) {
    std::string error;
    // A free port: bound once by the system's choice, then let go.
    int port = 0;
    {
        auto probe = UdpSource::open("", 0, 48000, 9600, "probe", error);
        ASSERT_TRUE(probe);
        port = probe->boundPort();
    }
    for (const std::string& setting :
         {"udp:" + std::to_string(port), "udp:127.0.0.1:" + std::to_string(port)}) {
        auto udp = makeAudioSource(setting, "32000", error);
        ASSERT_TRUE(udp) << error;
        EXPECT_TRUE(udp->isLive());
        auto* u = dynamic_cast<UdpSource*>(udp.get());
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->boundPort(), port);
    }
    // Port 0 is refused: the user names the port the SDR program sends to.
    EXPECT_FALSE(makeAudioSource("udp:0", "", error));
#ifdef CALLHOUND_HAVE_SNDFILE
    std::vector<float> audio(48000, 0.0f);
    ASSERT_TRUE(synth::writeWav("f.wav", audio, 48000, error));
    auto file = makeAudioSource("f.wav", "", error);
    ASSERT_TRUE(file) << error;
    EXPECT_FALSE(file->isLive());
    EXPECT_NE(dynamic_cast<AudioFileSource*>(file.get()), nullptr);
#endif
}

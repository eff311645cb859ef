// Sensitivity of the IQ receiver against the discriminator audio path, on the
// same synthesized channel and the same definition of C/N (carrier over noise
// in the 16 kHz IF bandwidth): the share of control messages that come out
// good and equal to what was sent, through the same software slicer and frame
// decoder, for
//   audio  the FM receiver model's discriminator audio (TRACKAUDIO's path),
//   disc   the IQ capture through the channelizer and the discriminator,
//   diff   the same through the differential (non-coherent) bit detector,
//   diff*  the same with the slicer's own bit average left out (its filter
//          one sample long), since the detector has already averaged the bit;
// then the 90% and 99% crossings of each. Prints a table; no timing.
//
//   iq_sensitivity_bench [--messages N] [--seeds K] [--from DB] [--to DB]
//                        [--step DB] [--offset HZ] [--no-afc] [--rate HZ]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench_args.h"
#include "decode/audio_decoder.h"
#include "decode/frame_decoder.h"
#include "input/audio_slicer.h"
#include "iq/fm_receiver.h"
#include "startup/settings.h"
#include "synth/audio.h"
#include "synth/frames.h"
#include "synth/iq.h"
#include "synth/messages.h"

namespace {

struct Setup {
    int messages = 600;
    int seeds = 3;
    double from = 2, to = 14, step = 1;
    double offsetHz = 0;
    bool afc = true;
    double rate = 240000;
};

struct Channel {
    std::vector<std::uint8_t> bits;
    std::vector<std::uint32_t> sent;
};

// Distinct random messages two a frame, between idle frames: two seconds of
// them first (a receiver runs for days: what is measured is its steady state,
// the frequency correction and the slicer settled), and two at the end to let
// the last message out.
Channel makeChannel(int messages, std::uint64_t seed) {
    Channel c;
    std::mt19937_64 random(seed * 7919 + 1);
    std::unordered_set<std::uint32_t> used;
    while (static_cast<int>(c.sent.size()) < messages) {
        const auto v = static_cast<std::uint32_t>(random()) & 0xFFFFFFF;
        if (used.insert(v).second) c.sent.push_back(v);
    }
    std::vector<synth::FramePair> frames(67, {synth::kIdleMessage, synth::kIdleMessage});
    for (std::size_t i = 0; i + 1 < c.sent.size(); i += 2)
        frames.push_back({c.sent[i], c.sent[i + 1]});
    frames.insert(frames.end(), 2, {synth::kIdleMessage, synth::kIdleMessage});
    c.bits = synth::frameBits(frames);
    return c;
}

void collect(ControlMessage& m, void* context) {
    if (!m.bad) static_cast<std::unordered_set<std::uint32_t>*>(context)->insert(m.value);
}

int rightOf(const std::unordered_set<std::uint32_t>& good, const Channel& c) {
    int right = 0;
    for (std::uint32_t v : c.sent) right += good.count(v) ? 1 : 0;
    return right;
}

double decoderScore(const std::vector<float>& audio, double rate, const Channel& c) {
    AudioDecoder decoder(9600, true);
    std::unordered_set<std::uint32_t> good;
    decoder.setSink(collect, &good);
    decoder.process(audio.data(), audio.size(), static_cast<int>(std::lround(rate)));
    return static_cast<double>(rightOf(good, c)) / static_cast<double>(c.sent.size());
}

double score(const std::vector<float>& audio, double rate, const Channel& c, double filterBits) {
    AudioSlicer::Options o;
    o.filterBits = filterBits;
    AudioSlicer slicer(static_cast<int>(std::lround(rate)), 9600, o);
    std::vector<EdgeSample> edges;
    slicer.process(audio.data(), audio.size(), edges);
    slicerInvert = 0;
    FrameDecoder decoder(9600);
    std::unordered_set<std::uint32_t> good;
    decoder.setSink(collect, &good);
    for (EdgeSample e : edges) decoder.processSample(e);
    return static_cast<double>(rightOf(good, c)) / static_cast<double>(c.sent.size());
}

synth::AudioOptions fmOptions(double cn, const Setup& s, std::uint64_t seed) {
    synth::AudioOptions a;
    a.fm = true;
    a.cnDb = cn;
    a.offsetHz = s.offsetHz;
    a.seed = seed;
    return a;
}

std::vector<Iq> capture(const Channel& c, const synth::AudioOptions& a, const Setup& s) {
    synth::IqOptions o;
    o.sampleRate = s.rate;
    o.centerHz = 851012500 + s.rate / 4;  // the channel a quarter of the rate below the centre
    o.controlHz = 851012500;
    o.format = IqFormat::Cf32;
    std::FILE* f = std::tmpfile();
    std::string error;
    if (!synth::writeIqCapture(f, c.bits, a, o, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    std::vector<Iq> x(static_cast<std::size_t>(std::ftell(f)) / sizeof(Iq));
    std::rewind(f);
    x.resize(std::fread(x.data(), sizeof(Iq), x.size(), f));
    std::fclose(f);
    return x;
}

constexpr int kColumns = 6;
const char* const kNames[kColumns] = {"audio", "audio+d", "disc", "disc+d", "diff*", "noncoh*"};

// Scores of the four paths at one C/N, averaged over the seeds.
void point(double cn, const Setup& s, double (&out)[kColumns]) {
    for (double& v : out) v = 0;
    for (int seed = 1; seed <= s.seeds; ++seed) {
        const Channel c = makeChannel(s.messages, static_cast<std::uint64_t>(seed));
        const synth::AudioOptions a = fmOptions(cn, s, static_cast<std::uint64_t>(seed));
        const std::vector<float> fm = synth::bitsToAudio(c.bits, a);
        out[0] += score(fm, a.sampleRate, c, 1.0);
        out[1] += decoderScore(fm, a.sampleRate, c);
        const std::vector<Iq> x = capture(c, a, s);
        const double offset = -s.rate / 4;
        const FmDetector detectors[] = {FmDetector::Discriminator, FmDetector::Differential,
                                        FmDetector::Noncoherent};
        for (int d = 0; d < 3; ++d) {
            ControlReceiver rx(s.rate, offset, 9600, s.afc, detectors[d]);
            std::vector<float> audio;
            rx.process(x.data(), x.size(), audio);
            if (d == 0) {
                out[2] += score(audio, rx.audioRate(), c, 1.0);
                out[3] += decoderScore(audio, rx.audioRate(), c);
            } else {
                out[3 + d] += score(audio, rx.audioRate(), c, 0.2);
            }
        }
    }
    for (double& v : out) v /= s.seeds;
}

// Where the share first reaches `level` going up in C/N, interpolated; NaN if never.
double crossing(const std::vector<double>& cn, const std::vector<double>& share, double level) {
    for (std::size_t i = 0; i < cn.size(); ++i) {
        if (share[i] < level) continue;
        bool holds = true;
        for (std::size_t j = i; j < cn.size(); ++j) holds = holds && share[j] >= level;
        if (!holds) continue;
        if (i == 0) return cn[0];
        const double t = (level - share[i - 1]) / (share[i] - share[i - 1]);
        return cn[i - 1] + t * (cn[i] - cn[i - 1]);
    }
    return std::nan("");
}

}  // namespace

int main(int argc, char** argv) {
    Setup s;
    for (int i = 1; i < argc; ++i) {
        double v = 0;
        bool ok = true;
        if (!std::strcmp(argv[i], "--messages")) {
            ok = numberArg(i, argc, argv, v) && v >= 2;
            s.messages = static_cast<int>(v);
        } else if (!std::strcmp(argv[i], "--seeds")) {
            ok = numberArg(i, argc, argv, v) && v >= 1;
            s.seeds = static_cast<int>(v);
        } else if (!std::strcmp(argv[i], "--from")) {
            ok = numberArg(i, argc, argv, s.from);
        } else if (!std::strcmp(argv[i], "--to")) {
            ok = numberArg(i, argc, argv, s.to);
        } else if (!std::strcmp(argv[i], "--step")) {
            ok = numberArg(i, argc, argv, s.step) && s.step > 0;
        } else if (!std::strcmp(argv[i], "--offset")) {
            ok = numberArg(i, argc, argv, s.offsetHz);
        } else if (!std::strcmp(argv[i], "--rate")) {
            ok = numberArg(i, argc, argv, s.rate) && s.rate >= 96000;
        } else if (!std::strcmp(argv[i], "--no-afc")) {
            s.afc = false;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr,
                         "usage: iq_sensitivity_bench [--messages N] [--seeds K] [--from DB] "
                         "[--to DB] [--step DB] [--offset HZ] [--no-afc] [--rate HZ]\n");
            return 2;
        }
    }
    std::printf(
        "# %d messages x %d seeds a point, offset %.0f Hz, frequency correction %s, IQ at %.0f "
        "Hz; +d: the audio decoder, correcting\n",
        s.messages, s.seeds, s.offsetHz, s.afc ? "on" : "off", s.rate);
    std::printf("%6s", "C/N dB");
    for (const char* n : kNames) std::printf(" %8s", n);
    std::printf("\n");
    std::vector<double> cn;
    std::vector<double> share[kColumns];
    for (double c = s.from; c <= s.to + 1e-9; c += s.step) {
        double p[kColumns];
        point(c, s, p);
        cn.push_back(c);
        std::printf("%6.1f", c);
        for (int k = 0; k < kColumns; ++k) {
            share[k].push_back(p[k]);
            std::printf(" %7.1f%%", 100 * p[k]);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    for (double level : {0.9, 0.99}) {
        std::printf("%5.0f%%", 100 * level);
        for (int k = 0; k < kColumns; ++k) std::printf(" %5.1f dB", crossing(cn, share[k], level));
        std::printf("   (C/N where each reaches %.0f%% of messages)\n", 100 * level);
    }
    return 0;
}

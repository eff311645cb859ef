// Sensitivity of the IQ receiver against the discriminator audio path, on the
// same synthesized channel and the same definition of C/N (carrier over noise
// in the 16 kHz IF bandwidth), in both audio signs: the share of control
// messages that come out good and equal to what was sent, and every message
// marked good that was not sent (in brackets), for
//   audio     the FM receiver model's discriminator audio (TRACKAUDIO's path),
//   iq        the IQ capture through the channelizer and the discriminator,
// each through the software slicer and the edge decoder (edges) and the audio
// decoder without (dec) and with correction (fix); beside them the bounds of
// perfect timing on the IQ path's audio (bound:vote, bound:fix); then the 90%
// and 99% crossings of each. With --detectors, also the differential and the
// non-coherent bit detectors through the slicer (the slicer's own bit average
// left out, since the detector has already averaged the bit). No timing.
//
//   iq_sensitivity_bench [--messages N] [--seeds K] [--from DB] [--to DB]
//                        [--step DB] [--offset HZ] [--no-afc] [--rate HZ]
//                        [--idle FRAMES] [--sign positive|negative] [--detectors]
//
// --idle: a run of that many idle frames after every ten frames of messages
// (their long runs of equal bits are where a symbol clock can slip).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_args.h"
#include "decode/audio_decoder.h"
#include "decode/frame_decoder.h"
#include "decode_score.h"
#include "input/audio_slicer.h"
#include "iq/fm_receiver.h"
#include "startup/settings.h"
#include "synth/audio.h"
#include "synth/iq.h"

namespace {

using bench::Recording;
using bench::Score;

struct Setup {
    int messages = 600;
    int seeds = 3;
    double from = 2, to = 14, step = 1;
    double offsetHz = 0;
    bool afc = true;
    double rate = 240000;
    int idleRun = 0;
    int onlySign = -1;
    bool detectors = false;
};

void decoderScore(const std::vector<float>& audio, double rate, bool correct, const Recording& r,
                  Score& score) {
    slicerInvert = 0;
    AudioDecoder decoder(9600, correct);
    bench::Collector c{&r, {}, 0};
    decoder.setSink(bench::collect, &c);
    for (std::size_t i = 0; i < audio.size(); i += 4096)
        decoder.process(audio.data() + i, std::min<std::size_t>(4096, audio.size() - i),
                        static_cast<int>(std::lround(rate)));
    bench::add(score, c, r);
    score.corrections += decoder.corrections();
}

void edgeScore(const std::vector<float>& audio, double rate, double filterBits, const Recording& r,
               Score& score) {
    AudioSlicer::Options o;
    o.filterBits = filterBits;
    AudioSlicer slicer(static_cast<int>(std::lround(rate)), 9600, o);
    std::vector<EdgeSample> edges;
    slicer.process(audio.data(), audio.size(), edges);
    slicerInvert = 0;
    FrameDecoder decoder(9600);
    bench::Collector c{&r, {}, 0};
    decoder.setSink(bench::collect, &c);
    for (EdgeSample e : edges) decoder.processSample(e);
    bench::add(score, c, r);
}

std::vector<Iq> capture(const Recording& r, const synth::AudioOptions& a, const Setup& s) {
    synth::IqOptions o;
    o.sampleRate = s.rate;
    o.centerHz = 851012500 + s.rate / 4;  // the channel a quarter of the rate below the centre
    o.controlHz = 851012500;
    o.format = IqFormat::Cf32;
    std::FILE* f = std::tmpfile();
    std::string error;
    if (!synth::writeIqCapture(f, r.bits, a, o, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    std::vector<Iq> x(static_cast<std::size_t>(std::ftell(f)) / sizeof(Iq));
    std::rewind(f);
    x.resize(std::fread(x.data(), sizeof(Iq), x.size(), f));
    std::fclose(f);
    return x;
}

constexpr int kColumns = 10;
const char* const kNames[kColumns] = {"audio:edges", "audio:dec", "audio:fix",  "iq:edges",
                                      "iq:dec",      "iq:fix",    "bound:vote", "bound:fix",
                                      "diff*",       "noncoh*"};

// The scores of every path at one C/N, summed over the seeds.
void point(double cn, bool invert, const Setup& s, Score (&out)[kColumns]) {
    for (int seed = 1; seed <= s.seeds; ++seed) {
        const Recording r = bench::makeRecording(s.messages, static_cast<std::uint64_t>(seed), 67,
                                                 s.idleRun ? 10 : 0, s.idleRun, 0);
        synth::AudioOptions a;
        a.fm = true;
        a.cnDb = cn;
        a.offsetHz = s.offsetHz;
        a.invert = invert;
        a.seed = static_cast<std::uint64_t>(seed) + (invert ? 1000 : 0);
        const std::vector<float> fm = synth::bitsToAudio(r.bits, a);
        edgeScore(fm, a.sampleRate, 1.0, r, out[0]);
        decoderScore(fm, a.sampleRate, false, r, out[1]);
        decoderScore(fm, a.sampleRate, true, r, out[2]);
        const std::vector<Iq> x = capture(r, a, s);
        const double offset = -s.rate / 4;
        const FmDetector detectors[] = {FmDetector::Discriminator, FmDetector::Differential,
                                        FmDetector::Noncoherent};
        for (int d = 0; d < (s.detectors ? 3 : 1); ++d) {
            ControlReceiver rx(s.rate, offset, 9600, s.afc, detectors[d]);
            std::vector<float> audio;
            rx.process(x.data(), x.size(), audio);
            if (d == 0) {
                edgeScore(audio, rx.audioRate(), 1.0, r, out[3]);
                decoderScore(audio, rx.audioRate(), false, r, out[4]);
                decoderScore(audio, rx.audioRate(), true, r, out[5]);
                const double perBit = rx.audioRate() / 9600;
                const double delay = bench::bestDelay(audio, perBit, r.bits, invert, 20 * perBit);
                bench::timingBounds(bench::bitCentres(audio, perBit, delay), invert, r, out[6],
                                    out[7]);
            } else {
                edgeScore(audio, rx.audioRate(), 0.2, r, out[7 + d]);
            }
        }
    }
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
        } else if (!std::strcmp(argv[i], "--idle")) {
            ok = numberArg(i, argc, argv, v) && v >= 0;
            s.idleRun = static_cast<int>(v);
        } else if (!std::strcmp(argv[i], "--sign") && i + 1 < argc) {
            ++i;
            s.onlySign = !std::strcmp(argv[i], "negative") ? 1 : 0;
            ok = s.onlySign == 1 || !std::strcmp(argv[i], "positive");
        } else if (!std::strcmp(argv[i], "--no-afc")) {
            s.afc = false;
        } else if (!std::strcmp(argv[i], "--detectors")) {
            s.detectors = true;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr,
                         "usage: iq_sensitivity_bench [--messages N] [--seeds K] [--from DB] "
                         "[--to DB] [--step DB] [--offset HZ] [--no-afc] [--rate HZ] "
                         "[--idle FRAMES] [--sign positive|negative] [--detectors]\n");
            return 2;
        }
    }
    const int columns = s.detectors ? kColumns : kColumns - 2;
    std::printf(
        "# %d messages x %d seeds a point, offset %.0f Hz, frequency correction %s, IQ at %.0f "
        "Hz, %d idle frames after every ten\n",
        s.messages, s.seeds, s.offsetHz, s.afc ? "on" : "off", s.rate, s.idleRun);
    long wrongTotal[kColumns] = {};
    for (bool invert : {false, true}) {
        if (s.onlySign >= 0 && invert != (s.onlySign == 1)) continue;
        std::printf("\naudio sign %s: share of messages good (wrong ones)\n",
                    invert ? "negative" : "positive");
        std::printf("%6s", "C/N dB");
        for (int k = 0; k < columns; ++k) std::printf(" %15s", kNames[k]);
        std::printf("\n");
        std::vector<double> cn;
        std::vector<double> share[kColumns];
        for (double c = s.from; c <= s.to + 1e-9; c += s.step) {
            Score p[kColumns];
            point(c, invert, s, p);
            cn.push_back(c);
            std::printf("%6.1f", c);
            for (int k = 0; k < columns; ++k) {
                share[k].push_back(p[k].share());
                wrongTotal[k] += p[k].wrong;
                std::printf("  %7.2f%% (%3ld)", 100 * p[k].share(), p[k].wrong);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
        for (double level : {0.9, 0.99}) {
            std::printf("%5.0f%%", 100 * level);
            for (int k = 0; k < columns; ++k)
                std::printf(" %12.2f dB", bench::crossing(cn, share[k], level));
            std::printf("   (C/N where each reaches %.0f%%)\n", 100 * level);
        }
    }
    std::printf("\nwrong messages over all points:");
    for (int k = 0; k < columns; ++k)
        if (k != 6 && k != 7) std::printf(" %s %ld", kNames[k], wrongTotal[k]);
    std::printf("\n");
    return 0;
}

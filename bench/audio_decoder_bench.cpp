// The audio decoder against the edge path (the software slicer and the frame
// decoder) on the same FM-receiver audio, with and without correction, in both
// audio signs, beside the bounds of perfect timing (a one-bit matched filter
// at the true bit centres: the copies voted, and voted then corrected without
// any guard). Prints, per C/N point, the share of the messages sent that came
// out good, and every message marked good that was not sent; then the 90% and
// 99% crossings. No timing.
//
//   audio_decoder_bench [--messages N] [--seeds N] [--from DB] [--to DB] [--step DB]
//                       [--offset HZ] [--ppm PPM] [--if HZ] [--rate HZ] [--nrz]
//                       [--bits 9600|4800] [--flipcost C] [--softdoubt D] [--flipclip X]
//   audio_decoder_bench --noise SECONDS [--rate HZ]    (noise alone: wrong messages)
//
// --flipcost, --softdoubt, --flipclip: the soft rule for corrections past the
// doubt limits (AudioDecoder::Rules; --flipcost -1 leaves it out, to compare).
// --nrz: white noise on plain discriminator audio instead of the FM receiver;
// the first column is then the SNR in 0 to half the audio rate.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench_args.h"
#include "decode/audio_decoder.h"
#include "decode/check_code.h"
#include "decode/frame_decoder.h"
#include "decode_score.h"
#include "dsp/boxcar.h"
#include "input/audio_slicer.h"
#include "startup/settings.h"
#include "synth/audio.h"
#include "synth/frames.h"
#include "synth/gaussian.h"
#include "synth/messages.h"

namespace {

// Zero stands for "not given" in two fields: onlyRate 0 runs both bit rates, and noiseSeconds 0
// runs the sweep instead of the noise test.
struct Setup {
    int messages = 600;
    int seeds = 3;
    double from = 0, to = 12, step = 0.5;
    double offsetHz = 0, ppm = 0, ifHz = 0;
    int sampleRate = 48000;
    bool nrz = false;
    int onlyRate = 0;
    double noiseSeconds = 0;
    AudioDecoder::Rules rules;
};

using bench::Recording;
using bench::Score;

Recording makeRecording(int messages, std::uint64_t seed) {
    // An idle frame first and last, and a random start within the first frame,
    // as a receiver switched on at any moment hears it.
    return bench::makeRecording(messages, seed, 1, 0, 0, 200);
}

void edgePath(const std::vector<float>& audio, int sampleRate, int bitRate, const Recording& r,
              Score& score) {
    AudioSlicer slicer(sampleRate, bitRate);
    std::vector<EdgeSample> edges;
    slicer.process(audio.data(), audio.size(), edges);
    slicerInvert = 0;
    FrameDecoder d(bitRate);
    bench::Collector c{&r, {}, 0};
    d.setSink(bench::collect, &c);
    for (EdgeSample e : edges) d.processSample(e);
    bench::add(score, c, r);
}

// main() copies the parsed options here before any decoding starts; audioPath() and noiseOnly()
// read it when they build their AudioDecoders.
AudioDecoder::Rules rules;

void audioPath(const std::vector<float>& audio, int sampleRate, int bitRate, bool correct,
               const Recording& r, Score& score) {
    slicerInvert = 0;
    AudioDecoder d(bitRate, correct, rules);
    bench::Collector c{&r, {}, 0};
    d.setSink(bench::collect, &c);
    // In blocks, as a source gives them.
    for (std::size_t i = 0; i < audio.size(); i += 4096)
        d.process(audio.data() + i, std::min<std::size_t>(4096, audio.size() - i), sampleRate);
    bench::add(score, c, r);
    score.corrections += d.corrections();
}

// Perfect timing: the one-bit average at each true bit centre, the DC known.
void bounds(const std::vector<float>& audio, const synth::AudioOptions& o, const Recording& r,
            Score& voted, Score& corrected) {
    const double sps = static_cast<double>(o.sampleRate) / o.bitRate / (1 + o.ppm * 1e-6);
    // Audio is positive for a 1 at 9600 bit/s unless inverted.
    const bool flip = (o.bitRate == 4800) != o.invert;
    bench::timingBounds(bench::bitCentres(audio, sps, 0), flip, r, voted, corrected);
}

constexpr int kColumns = 6;
// The order must match the score[] indexes that main() fills. The last name only heads the count
// of corrections, which is taken from score[2] and is not a share.
const char* const kNames[kColumns] = {"edges",      "audio",     "audio+fix",
                                      "bound:vote", "bound:fix", "(fixes)"};

// Nothing is sent here, so whatever is marked good is a false message. Unlike collect(), the sink
// counts idle messages too.
int noiseOnly(const Setup& s) {
    std::printf("noise alone, %.0f s at %d Hz: messages marked good\n", s.noiseSeconds,
                s.sampleRate);
    for (int rate : {9600, 4800}) {
        for (bool fm : {true, false}) {
            // The seed depends only on the bit rate and the kind of noise, 9678 for FM at 9600
            // bit/s, so a run can be repeated exactly.
            synth::Gaussian g(77 + rate + (fm ? 1 : 0));
            long good[3] = {0, 0, 0};
            std::uint32_t fixes = 0;
            slicerInvert = 0;
            FrameDecoder fd(rate);
            AudioDecoder plain(rate, false, rules), fixing(rate, true, rules);
            // It captures nothing, so it can be passed as a plain function; the counter to raise
            // comes in through the context pointer.
            auto count = [](ControlMessage& m, void* c) {
                if (!m.bad) ++*static_cast<long*>(c);
            };
            fd.setSink(count, &good[0]);
            plain.setSink(count, &good[1]);
            fixing.setSink(count, &good[2]);
            AudioSlicer slicer(s.sampleRate, rate);
            // FM noise: the discriminator on complex noise alone gives clicks
            // and a spectrum rising with frequency; white noise otherwise.
            synth::AudioOptions o;
            o.bitRate = rate;
            o.sampleRate = s.sampleRate;
            // One second of audio, refilled for each pass, which keeps memory constant however
            // long the test runs. The decoders and the slicer live across passes and see one
            // unbroken stream.
            std::vector<float> block(s.sampleRate);
            // Kept outside the loop over seconds, so the first sample of a block is the step from
            // the last phase of the block before.
            double phaseOld = 0;
            const long seconds = static_cast<long>(s.noiseSeconds);
            std::vector<EdgeSample> edges;
            for (long t = 0; t < seconds; ++t) {
                for (float& x : block) {
                    if (fm) {
                        const double ph = std::atan2(g(), g());
                        double d = ph - phaseOld;
                        phaseOld = ph;
                        // Brings the phase step back into -pi to pi: from -3.0 to 3.0 the raw
                        // difference is 6.0, but the short way round is about -0.28.
                        if (d > M_PI) d -= 2 * M_PI;
                        if (d < -M_PI) d += 2 * M_PI;
                        x = static_cast<float>(0.1 * d);
                    } else {
                        x = static_cast<float>(0.25 * g());
                    }
                }
                edges.clear();
                slicer.process(block.data(), block.size(), edges);
                for (EdgeSample e : edges) fd.processSample(e);
                plain.process(block.data(), block.size(), s.sampleRate);
                fixing.process(block.data(), block.size(), s.sampleRate);
            }
            fixes = fixing.corrections();
            std::printf("%d bit/s, %s noise: edges %ld, audio %ld, audio+fix %ld (fixes %u)\n",
                        rate, fm ? "FM" : "white", good[0], good[1], good[2], fixes);
            std::fflush(stdout);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Setup s;
    for (int i = 1; i < argc; ++i) {
        double v = 0;
        const char* a = argv[i];
        bool ok = true;
        if (!std::strcmp(a, "--nrz")) {
            s.nrz = true;
        } else if (!std::strcmp(a, "--messages")) {
            ok = numberArg(i, argc, argv, v) && v >= 2;
            s.messages = static_cast<int>(v);
        } else if (!std::strcmp(a, "--seeds")) {
            ok = numberArg(i, argc, argv, v) && v >= 1;
            s.seeds = static_cast<int>(v);
        } else if (!std::strcmp(a, "--from")) {
            ok = numberArg(i, argc, argv, s.from);
        } else if (!std::strcmp(a, "--to")) {
            ok = numberArg(i, argc, argv, s.to);
        } else if (!std::strcmp(a, "--step")) {
            ok = numberArg(i, argc, argv, s.step) && s.step > 0;
        } else if (!std::strcmp(a, "--offset")) {
            ok = numberArg(i, argc, argv, s.offsetHz);
        } else if (!std::strcmp(a, "--if")) {
            ok = numberArg(i, argc, argv, s.ifHz) && s.ifHz >= 0;
        } else if (!std::strcmp(a, "--ppm")) {
            ok = numberArg(i, argc, argv, s.ppm);
        } else if (!std::strcmp(a, "--rate")) {
            ok = numberArg(i, argc, argv, v) && v >= AudioSlicer::kMinSampleRate;
            s.sampleRate = static_cast<int>(v);
        } else if (!std::strcmp(a, "--bits")) {
            ok = numberArg(i, argc, argv, v) && (v == 9600 || v == 4800);
            s.onlyRate = static_cast<int>(v);
        } else if (!std::strcmp(a, "--unsure")) {
            ok = numberArg(i, argc, argv, v);
            s.rules.mostUnsure = static_cast<int>(v);
        } else if (!std::strcmp(a, "--loop")) {
            ok = numberArg(i, argc, argv, s.rules.recovery.loopGain);
        } else if (!std::strcmp(a, "--levels")) {
            ok = numberArg(i, argc, argv, s.rules.recovery.levelBits);
        } else if (!std::strcmp(a, "--clip")) {
            ok = numberArg(i, argc, argv, s.rules.recovery.clip);
        } else if (!std::strcmp(a, "--click")) {
            ok = numberArg(i, argc, argv, v);
            s.rules.clickLevel = static_cast<float>(v);
        } else if (!std::strcmp(a, "--doubt1")) {
            ok = numberArg(i, argc, argv, v);
            s.rules.mostDoubtOne = static_cast<int>(v);
        } else if (!std::strcmp(a, "--doubt2")) {
            ok = numberArg(i, argc, argv, v);
            s.rules.mostDoubtTwo = static_cast<int>(v);
        } else if (!std::strcmp(a, "--flipcost")) {
            ok = numberArg(i, argc, argv, v);
            s.rules.mostFlipCost = static_cast<float>(v);
        } else if (!std::strcmp(a, "--softdoubt")) {
            ok = numberArg(i, argc, argv, v);
            s.rules.softDoubt = static_cast<int>(v);
        } else if (!std::strcmp(a, "--flipclip")) {
            ok = numberArg(i, argc, argv, v);
            s.rules.flipClip = static_cast<float>(v);
        } else if (!std::strcmp(a, "--noise")) {
            ok = numberArg(i, argc, argv, s.noiseSeconds) && s.noiseSeconds > 0;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "audio_decoder_bench: bad argument %s\n", a);
            return 2;
        }
    }
    rules = s.rules;
    if (s.noiseSeconds > 0) return noiseOnly(s);

    std::printf("%d messages x %d seeds a point, audio at %d Hz, %s, offset %.0f Hz, %.0f ppm\n",
                s.messages, s.seeds, s.sampleRate,
                s.nrz ? "white noise (SNR in 0 to half the audio rate)"
                      : "FM receiver (C/N in the IF bandwidth)",
                s.offsetHz, s.ppm);
    long wrongTotal[kColumns] = {};
    for (int rate : {9600, 4800}) {
        if (s.onlyRate && rate != s.onlyRate) continue;
        for (bool invert : {false, true}) {
            std::printf("\n%d bit/s, audio sign %s: share of messages good (wrong ones)\n", rate,
                        invert ? "negative" : "positive");
            std::printf("%6s", "dB");
            for (const char* n : kNames) std::printf(" %15s", n);
            std::printf("\n");
            std::vector<double> dbs, shares[kColumns];
            for (double db = s.from; db <= s.to + 1e-9; db += s.step) {
                Score score[kColumns];
                for (int seed = 0; seed < s.seeds; ++seed) {
                    const Recording r = makeRecording(s.messages, 1000 + seed);
                    synth::AudioOptions o;
                    o.bitRate = rate;
                    o.sampleRate = s.sampleRate;
                    o.invert = invert;
                    o.seed = 5000 + static_cast<std::uint64_t>(seed * 1000 + db * 10);
                    o.fm = !s.nrz;
                    o.offsetHz = s.offsetHz;
                    o.ppm = s.ppm;
                    o.ifBandwidthHz = s.ifHz;
                    o.level = 0.2;
                    (o.fm ? o.cnDb : o.snrDb) = db;
                    const auto audio = synth::bitsToAudio(r.bits, o);
                    edgePath(audio, s.sampleRate, rate, r, score[0]);
                    audioPath(audio, s.sampleRate, rate, false, r, score[1]);
                    audioPath(audio, s.sampleRate, rate, true, r, score[2]);
                    bounds(audio, o, r, score[3], score[4]);
                }
                dbs.push_back(db);
                std::printf("%6.1f", db);
                for (int k = 0; k < 5; ++k) {
                    shares[k].push_back(score[k].share());
                    wrongTotal[k] += score[k].wrong;
                    std::printf("  %7.2f%% (%3ld)", 100 * score[k].share(), score[k].wrong);
                }
                std::printf(" %15ld\n", score[2].corrections);
                std::fflush(stdout);
            }
            for (int k = 0; k < 5; ++k)
                std::printf("  %-10s 90%% at %5.2f dB, 99%% at %5.2f dB\n", kNames[k],
                            bench::crossing(dbs, shares[k], 0.90),
                            bench::crossing(dbs, shares[k], 0.99));
        }
    }
    std::printf("\nwrong messages over all points:");
    for (int k = 0; k < 3; ++k) std::printf(" %s %ld", kNames[k], wrongTotal[k]);
    std::printf("\n");
    return 0;
}

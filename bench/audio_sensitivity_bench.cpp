// Sensitivity of the software slicer: the share of control messages that come
// out of the slicer and the frame decoder good and equal to what was sent, for a
// long synthetic recording at each noise level, beside the share a matched-filter
// detector would get on the same noise. Prints a table; no timing.
//
//   audio_sensitivity_bench [--messages N] [--rate HZ] [--fm] [--offset HZ]
//                           [--bt X] [--filter BITS] [--hysteresis X] [--track BITS]
//
// NRZ mode (the default): SNR is the signal power over the noise power in the
// whole audio band (0 to half the sample rate), so Eb/N0 = SNR + 10 log10(rate / 2 / bit rate).
// --fm: the FM receiver, the first column is then C/N in the IF bandwidth.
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
#include "decode/frame_decoder.h"
#include "input/audio_slicer.h"
#include "startup/settings.h"
#include "synth/audio.h"
#include "synth/frames.h"
#include "synth/messages.h"

namespace {

struct Setup {
    int messages = 4000;
    int sampleRate = 48000;
    bool fm = false;
    double offsetHz = 0;
    double bt = 0.5;
    AudioSlicer::Options slicer;
};

struct Recording {
    std::vector<std::uint8_t> bits;
    std::vector<std::uint32_t> sent;
};

// Random distinct messages, two per frame, between idle frames that let the
// slicer settle at the start and the last held message out at the end.
Recording makeRecording(int messages, std::uint64_t seed) {
    Recording r;
    std::mt19937_64 random(seed);
    std::unordered_set<std::uint32_t> used;
    while (static_cast<int>(r.sent.size()) < messages) {
        const std::uint32_t v = static_cast<std::uint32_t>(random()) & 0xFFFFFFF;
        if (used.insert(v).second) r.sent.push_back(v);
    }
    std::vector<synth::FramePair> frames(2, {synth::kIdleMessage, synth::kIdleMessage});
    for (std::size_t i = 0; i + 1 < r.sent.size(); i += 2)
        frames.push_back({r.sent[i], r.sent[i + 1]});
    frames.push_back({synth::kIdleMessage, synth::kIdleMessage});
    frames.push_back({synth::kIdleMessage, synth::kIdleMessage});
    r.bits = synth::frameBits(frames);
    return r;
}

void collect(ControlMessage& m, void* context) {
    if (!m.bad) static_cast<std::unordered_set<std::uint32_t>*>(context)->insert(m.value);
}

struct Result {
    double messages;  // share of messages out good and right
    double idealBer;  // bit errors of the matched filter on the same audio
    double boundBer;  // the matched-filter bound: one bit alone in white noise
};

// The matched-filter detector with perfect timing: the audio correlated with
// the clean response to one bit, decided at every bit centre.
double matchedFilterBer(const std::vector<float>& audio, const Recording& r,
                        const synth::AudioOptions& clean, double& energy) {
    synth::AudioOptions o = clean;
    o.fm = false;
    o.snrDb = std::numeric_limits<double>::infinity();
    o.dc = 0;
    o.ppm = 0;
    std::vector<std::uint8_t> one(21, 0), none(21, 0);
    one[10] = 1;
    const auto a = synth::bitsToAudio(one, o), b = synth::bitsToAudio(none, o);
    const double samplesPerBit = static_cast<double>(o.sampleRate) / o.bitRate;
    const long centre = std::lround(10.5 * samplesPerBit);
    std::vector<std::pair<long, double>> taps;  // offset from the centre, weight
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double w = (a[i] - b[i]) / 2;
        if (std::fabs(w) > 1e-3 * o.level) taps.push_back({static_cast<long>(i) - centre, w});
    }
    energy = 0;
    for (const auto& t : taps) energy += t.second * t.second;
    double mean = 0;
    for (float x : audio) mean += x;
    mean /= static_cast<double>(audio.size());
    long errors = 0, counted = 0;
    for (std::size_t k = 0; k < r.bits.size(); ++k) {
        const long c = std::lround((static_cast<double>(k) + 0.5) * samplesPerBit);
        double sum = 0;
        bool inside = true;
        for (const auto& [offset, w] : taps) {
            const long i = c + offset;
            if (i < 0 || i >= static_cast<long>(audio.size())) {
                inside = false;
                break;
            }
            sum += w * (audio[static_cast<std::size_t>(i)] - mean);
        }
        if (!inside) continue;
        ++counted;
        // The template has the polarity of the audio: positive for a 1.
        errors += (sum > 0 ? 1 : 0) != (r.bits[k] & 1) ? 1 : 0;
    }
    return counted ? static_cast<double>(errors) / static_cast<double>(counted) : 0;
}

Result measure(const Setup& s, const Recording& r, int rate, double db, std::uint64_t seed) {
    synth::AudioOptions o;
    o.bitRate = rate;
    o.sampleRate = s.sampleRate;
    o.bt = s.bt;
    o.level = 0.2;
    o.seed = seed;
    o.fm = s.fm;
    o.offsetHz = s.offsetHz;
    (s.fm ? o.cnDb : o.snrDb) = db;
    const std::vector<float> audio = synth::bitsToAudio(r.bits, o);

    AudioSlicer slicer(s.sampleRate, rate, s.slicer);
    std::vector<EdgeSample> edges;
    slicer.process(audio.data(), audio.size(), edges);

    slicerInvert = 0;
    FrameDecoder decoder(rate);
    std::unordered_set<std::uint32_t> good;
    decoder.setSink(collect, &good);
    for (EdgeSample e : edges) decoder.processSample(e);
    int hits = 0;
    for (std::uint32_t v : r.sent) hits += good.count(v) ? 1 : 0;
    double energy = 0;
    const double ber = matchedFilterBer(audio, r, o, energy);
    // White noise of variance sigma^2 a sample: the filter matched to a pulse of
    // energy E decides with Q(sqrt(E) / sigma).
    const double sigma = o.level / std::sqrt(std::pow(10.0, db / 10));
    const double bound = s.fm ? NAN : 0.5 * std::erfc(std::sqrt(energy) / sigma / std::sqrt(2.0));
    return {static_cast<double>(hits) / static_cast<double>(r.sent.size()), ber, bound};
}

// A message is good when all 40 voted bits are right and the syncs around its
// frame are found (fewer than 5 of 45 bits wrong).
double idealMessages(double bitError) {
    const double p = bitError;
    const double vote = 3 * p * p * (1 - p) + p * p * p;
    double sync = 0, term = std::pow(1 - p, 45);
    for (int k = 0; k < 5; ++k) {
        sync += term;
        term *= (45.0 - k) / (k + 1) * p / (1 - p);
    }
    return std::pow(1 - vote, 40) * sync * sync;
}

}  // namespace

int main(int argc, char** argv) {
    Setup s;
    for (int i = 1; i < argc; ++i) {
        double v = 0;
        const char* a = argv[i];
        bool ok = true;
        if (!std::strcmp(a, "--fm")) {
            s.fm = true;
        } else if (!std::strcmp(a, "--messages")) {
            ok = numberArg(i, argc, argv, v) && v >= 2;
            s.messages = static_cast<int>(v);
        } else if (!std::strcmp(a, "--rate")) {
            ok = numberArg(i, argc, argv, v) && v >= AudioSlicer::kMinSampleRate;
            s.sampleRate = static_cast<int>(v);
        } else if (!std::strcmp(a, "--offset")) {
            ok = numberArg(i, argc, argv, s.offsetHz);
        } else if (!std::strcmp(a, "--bt")) {
            ok = numberArg(i, argc, argv, s.bt);
        } else if (!std::strcmp(a, "--filter")) {
            ok = numberArg(i, argc, argv, s.slicer.filterBits);
        } else if (!std::strcmp(a, "--hysteresis")) {
            ok = numberArg(i, argc, argv, s.slicer.hysteresis);
        } else if (!std::strcmp(a, "--track")) {
            ok = numberArg(i, argc, argv, s.slicer.trackBits);
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "audio_sensitivity_bench: bad argument %s\n", a);
            return 2;
        }
    }

    const int rates[2] = {9600, 4800};
    std::printf("%d messages per point, audio at %d Hz, %s\n", s.messages, s.sampleRate,
                s.fm ? "FM receiver, C/N in the IF bandwidth"
                     : "NRZ discriminator audio, SNR in 0 to half the audio rate");
    std::printf(
        "bound: the matched-filter bound (one bit alone in white noise; NRZ mode only)\n"
        "mf: a filter matched to the bit, with perfect timing, on the same audio\n"
        "slicer: the software slicer and the frame decoder\n");
    std::printf("%6s | %6s %8s %8s %8s | %6s %8s %8s %8s\n", s.fm ? "C/N dB" : "SNR dB", "Eb/N0",
                "bound", "mf", "slicer", "Eb/N0", "bound", "mf", "slicer");
    std::printf("%6s | %33s | %33s\n", "", "9600 bit/s", "4800 bit/s");
    double at99[2] = {NAN, NAN}, at90[2] = {NAN, NAN};
    double ideal99[2] = {NAN, NAN}, ideal90[2] = {NAN, NAN};
    const Recording recording = makeRecording(s.messages, 7);
    for (int db = 0; db <= 20; ++db) {
        Result got[2];
        double ideal[2];
        for (int k = 0; k < 2; ++k) {
            got[k] = measure(s, recording, rates[k], db, 1000 + static_cast<std::uint64_t>(db));
            ideal[k] = idealMessages(got[k].idealBer);
            if (std::isnan(at99[k]) && got[k].messages >= 0.99) at99[k] = db;
            if (std::isnan(at90[k]) && got[k].messages >= 0.90) at90[k] = db;
            if (std::isnan(ideal99[k]) && ideal[k] >= 0.99) ideal99[k] = db;
            if (std::isnan(ideal90[k]) && ideal[k] >= 0.90) ideal90[k] = db;
        }
        // Eb/N0 of the NRZ audio: the noise in the audio band spread over the bit.
        auto ebN0 = [&](int rate) { return db + 10 * std::log10(s.sampleRate / 2.0 / rate); };
        auto cell = [](double v) {
            char b[16];
            if (std::isnan(v))
                std::snprintf(b, sizeof b, "%8s", "-");
            else
                std::snprintf(b, sizeof b, "%7.2f%%", 100 * v);
            return std::string(b);
        };
        auto eb = [&](int rate) {
            char b[16];
            if (s.fm)
                std::snprintf(b, sizeof b, "%6s", "-");
            else
                std::snprintf(b, sizeof b, "%6.1f", ebN0(rate));
            return std::string(b);
        };
        std::printf("%6d | %s %s %s %s | %s %s %s %s\n", db, eb(9600).c_str(),
                    cell(s.fm ? NAN : idealMessages(got[0].boundBer)).c_str(),
                    cell(ideal[0]).c_str(), cell(got[0].messages).c_str(), eb(4800).c_str(),
                    cell(s.fm ? NAN : idealMessages(got[1].boundBer)).c_str(),
                    cell(ideal[1]).c_str(), cell(got[1].messages).c_str());
        std::fflush(stdout);
    }
    auto text = [](double v) {
        return std::isnan(v) ? std::string("over 20") : std::to_string(int(v));
    };
    for (int k = 0; k < 2; ++k)
        std::printf("%d bit/s: 90%% of messages from %s dB (mf %s), 99%% from %s dB (mf %s)\n",
                    rates[k], text(at90[k]).c_str(), text(ideal90[k]).c_str(),
                    text(at99[k]).c_str(), text(ideal99[k]).c_str());
    return 0;
}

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
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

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

double measure(const Setup& s, const Recording& r, int rate, double db, std::uint64_t seed) {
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
    return static_cast<double>(hits) / static_cast<double>(r.sent.size());
}

double q(double x) {
    return 0.5 * std::erfc(x / std::sqrt(2.0));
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

// The bit error rate of a matched-filter detector on rectangular NRZ (NRZ mode)
// or of ideal coherent FSK detection is not the same thing; only the NRZ mode
// gets an ideal column.
double idealNrz(const Setup& s, int rate, double snrDb) {
    const double ebN0 = std::pow(10.0, snrDb / 10) * s.sampleRate / (2.0 * rate);
    return idealMessages(q(std::sqrt(2 * ebN0)));
}

bool argValue(int& i, int argc, char** argv, double& out) {
    if (i + 1 >= argc) return false;
    char* end = nullptr;
    out = std::strtod(argv[++i], &end);
    return *end == '\0';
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
            ok = argValue(i, argc, argv, v) && v >= 2;
            s.messages = static_cast<int>(v);
        } else if (!std::strcmp(a, "--rate")) {
            ok = argValue(i, argc, argv, v) && v >= AudioSlicer::kMinSampleRate;
            s.sampleRate = static_cast<int>(v);
        } else if (!std::strcmp(a, "--offset")) {
            ok = argValue(i, argc, argv, s.offsetHz);
        } else if (!std::strcmp(a, "--bt")) {
            ok = argValue(i, argc, argv, s.bt);
        } else if (!std::strcmp(a, "--filter")) {
            ok = argValue(i, argc, argv, s.slicer.filterBits);
        } else if (!std::strcmp(a, "--hysteresis")) {
            ok = argValue(i, argc, argv, s.slicer.hysteresis);
        } else if (!std::strcmp(a, "--track")) {
            ok = argValue(i, argc, argv, s.slicer.trackBits);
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
                s.fm ? "FM receiver (C/N in the IF bandwidth)"
                     : "NRZ discriminator audio (SNR in 0 to half the audio rate)");
    if (s.fm)
        std::printf("%6s %9s %9s\n", "C/N dB", "9600", "4800");
    else
        std::printf("%6s %10s %9s %9s %10s %9s %9s\n", "SNR dB", "Eb/N0 9600", "ideal", "9600",
                    "Eb/N0 4800", "ideal", "4800");
    double at99[2] = {NAN, NAN}, at90[2] = {NAN, NAN};
    const Recording recording = makeRecording(s.messages, 7);
    for (int db = 0; db <= 20; ++db) {
        double got[2];
        for (int k = 0; k < 2; ++k) {
            got[k] = measure(s, recording, rates[k], db, 1000 + static_cast<std::uint64_t>(db));
            if (std::isnan(at99[k]) && got[k] >= 0.99) at99[k] = db;
            if (std::isnan(at90[k]) && got[k] >= 0.90) at90[k] = db;
        }
        if (s.fm) {
            std::printf("%6d %8.2f%% %8.2f%%\n", db, 100 * got[0], 100 * got[1]);
        } else {
            std::printf("%6d %10.1f %8.2f%% %8.2f%% %10.1f %8.2f%% %8.2f%%\n", db,
                        db + 10 * std::log10(s.sampleRate / 2.0 / 9600),
                        100 * idealNrz(s, 9600, db), 100 * got[0],
                        db + 10 * std::log10(s.sampleRate / 2.0 / 4800),
                        100 * idealNrz(s, 4800, db), 100 * got[1]);
        }
        std::fflush(stdout);
    }
    for (int k = 0; k < 2; ++k)
        std::printf("%d bit/s: 90%% of messages from %s dB, 99%% from %s dB\n", rates[k],
                    std::isnan(at90[k]) ? "(over 20)" : std::to_string(int(at90[k])).c_str(),
                    std::isnan(at99[k]) ? "(over 20)" : std::to_string(int(at99[k])).c_str());
    return 0;
}

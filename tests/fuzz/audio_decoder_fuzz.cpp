// The audio decoder. Mode 0 takes the input as 16-bit audio at a sample rate
// and bit rate the first bytes choose, fed in blocks of sizes it chooses too:
// nothing may crash, and every message handed on good must be a codeword. Mode 1
// reads the input as messages, sends them as soft bits with one copy of a few of
// their bits wrong (and one bit of every other message wrong in two copies),
// and checks that every message comes back good, the wrong bit corrected.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decode/audio_decoder.h"
#include "decode/check_code.h"
#include "decode/frame_decoder.h"
#include "fuzz_support.h"
#include "startup/settings.h"
#include "synth/frames.h"

namespace {

struct Seen {
    std::vector<std::uint32_t> good;
    std::size_t all = 0;
};

void collect(ControlMessage& m, void* context) {
    auto* s = static_cast<Seen*>(context);
    ++s->all;
    if (m.bad) return;
    s->good.push_back(m.value);
    const std::uint64_t word =
        (static_cast<std::uint64_t>(m.value) << 12) | FrameDecoder::checkBits(m.value);
    if (checkcode::syndrome(word) != 0) std::abort();
}

void audio(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return;
    static const int kRates[4] = {24000, 44100, 48000, 96000};
    const int sampleRate = kRates[data[0] & 3];
    const int bitRate = data[0] & 4 ? 4800 : 9600;
    const bool correct = data[0] & 8;
    const std::size_t block = 1 + data[1] * 16;
    std::vector<std::int16_t> samples((size - 2) / 2);
    std::memcpy(samples.data(), data + 2, samples.size() * 2);
    AudioDecoder d(bitRate, correct);
    Seen seen;
    d.setSink(collect, &seen);
    for (std::size_t i = 0; i < samples.size(); i += block)
        d.process(samples.data() + i, std::min(block, samples.size() - i), sampleRate);
    if (seen.all > 2 * d.framesDecoded()) std::abort();
}

void messages(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint32_t> sent;
    for (std::size_t i = 0; i + 4 <= size && sent.size() < 64; i += 4) {
        std::uint32_t w;
        std::memcpy(&w, data + i, 4);
        sent.push_back(w & 0x0FFFFFFF);
    }
    if (sent.size() % 2) sent.pop_back();
    if (sent.empty()) return;
    std::vector<synth::FramePair> frames;
    for (std::size_t i = 0; i < sent.size(); i += 2) frames.push_back({sent[i], sent[i + 1]});
    frames.push_back({0, 0});  // its sync ends the last frame
    const bool inverted = data[0] & 1;
    std::vector<float> soft;
    for (std::uint8_t b : synth::frameBits(frames)) soft.push_back((b != 0) != inverted ? 1 : -1);
    // Damage chosen by the input: per message, one bit wrong in two copies (the
    // vote wrong, corrected by the check code) and a few single copies wrong.
    for (std::size_t m = 0; m < sent.size(); ++m) {
        const std::size_t start = (m / 2) * 288 + 48 + (m % 2) * 120;
        const std::uint32_t w = sent[m] * 2654435761u;
        const int bit = static_cast<int>(w % 40);
        if (m % 2 == 0) {
            soft[start + static_cast<std::size_t>(bit)] *= -1;
            soft[start + 80 + static_cast<std::size_t>(bit)] *= -1;
        }
        // Single copies wrong at other bits, each bit once: unsure, voted right.
        int used[4] = {bit, -1, -1, -1};
        for (int k = 1; k <= 3; ++k) {
            const int other = static_cast<int>((w >> (8 * k)) % 40);
            bool taken = false;
            for (int u : used) taken |= u == other;
            if (taken) continue;
            used[k] = other;
            soft[start + 40 * static_cast<std::size_t>(k - 1) + static_cast<std::size_t>(other)] *=
                -1;
        }
    }
    AudioDecoder d(9600, true);
    Seen seen;
    d.setSink(collect, &seen);
    d.processBits(soft.data(), soft.size());
    if (seen.good != sent) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzSetUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    slicerInvert = 0;
    if (data[0] & 0x80)
        messages(data + 1, size - 1);
    else
        audio(data + 1, size - 1);
    slicerInvert = 0;
    return 0;
}

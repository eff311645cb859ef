// The frame decoder with the dispatcher and a whole TrunkSys behind it. Mode 0
// feeds the input as EdgeSample words, as a slicer would; mode 1 reads it as
// frames of messages (each word picks a message form and its fields, or is sent
// raw), made into edges by the generator, so that random traffic reaches every
// part of the model: channels, calls, patches, affiliations, system changes.
#include <cstring>
#include <vector>

#include "decode/dispatcher.h"
#include "decode/frame_decoder.h"
#include "fuzz_support.h"
#include "model_support.h"
#include "synth/edges.h"
#include "synth/frames.h"
#include "synth/messages.h"
#include "trunk/trunk_sys.h"

namespace {

std::uint32_t word(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// A few sites, small LCNs and ids, so that events meet each other.
std::vector<std::uint32_t> messagesOf(std::uint32_t w) {
    unsigned lcn = (w >> 4) & 31;
    unsigned group = (w >> 9) & 0x7FF;
    unsigned radio = (w >> 9) & 0x3FFF;
    bool f1 = w & 0x100000, f2 = w & 0x200000;
    switch (w & 15) {
        case 0:
            return {synth::siteMessage(1 + (w >> 9) % 3, lcn)};
        case 1:
            return synth::groupCallMessages(lcn, group, radio & 0xFF, f1, f2);
        case 2:
            return synth::individualCallMessages(lcn, radio, (w >> 18) & 0x3FFF);
        case 3:
            return {synth::groupUpdateMessage(lcn, group, f1, f2)};
        case 4:
            return {synth::individualUpdateMessage(lcn, radio, f1, f2)};
        case 5:
            return {synth::patchMessage((w >> 20) & 0x7FF, group)};
        case 6:
            return {synth::affiliationMessage(radio, (w >> 23) & 0x1F)};
        case 7:
            return {synth::singleChannelSiteMessage(1 + (w >> 9) % 3, lcn)};
        case 8:
            return {synth::networkedSiteMessage(1 + (w >> 9) % 3)};
        default:
            return {w >> 4};
    }
}

FrameDecoder* decoder = nullptr;
// The good messages the decoder handed on, in order.
std::vector<std::uint32_t> received;

void toDispatcher(ControlMessage& m, void*) {
    if (!m.bad) received.push_back(m.value);
    dispatchMessage(m);
}

std::size_t commonTail(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
    return n;
}

// Clean edges: every message sent comes back, in order, but for the last three: a
// frame is decoded at the sync of the next one, and its second message is handed
// on only at the sync after that. Before them, at most what the decoder made of the
// bits before the first sync (one frame and the held message). Inverted edges lose
// what comes before the polarity flip (13 frames and the one that holds the flip)
// and nothing after it.
void checkReceived(const std::vector<std::uint32_t>& sent, bool inverted) {
    if (sent.size() < 3) return;
    const std::vector<std::uint32_t> expected(sent.begin(), sent.end() - 3);
    const std::size_t tail = commonTail(received, expected);
    if (!inverted) {
        FUZZ_CHECK(tail == expected.size());
        FUZZ_CHECK(received.size() <= expected.size() + 3);
    } else {
        FUZZ_CHECK(tail + 2 * 15 >= expected.size());
    }
}

void feed(const std::vector<std::uint8_t>& bits, bool invert) {
    synth::EdgeOptions o;
    o.invert = invert;
    for (EdgeSample s : synth::bitsToEdges(bits, o)) decoder->processSample(s);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzSetUp(argc, argv);
    modelSetUp();
    return 0;
}

// First byte: bit 0 the mode, bit 1 inverted edges (mode 1), bit 2 a save at the end.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    ++data;
    --size;
    modelReset();
    delete decoder;
    decoder = new FrameDecoder(9600);
    decoder->setSink(toDispatcher, nullptr);

    if ((flags & 1) == 0) {
        for (std::size_t i = 0; i + 1 < size; i += 2) {
            EdgeSample s = static_cast<EdgeSample>(data[i] | data[i + 1] << 8);
            decoder->processSample(s);
            if (i % 4096 == 0) advanceClock(1);
        }
    } else {
        received.clear();
        std::vector<std::uint32_t> queue;
        for (std::size_t i = 0; i + 3 < size; i += 4) {
            std::uint32_t w = word(data + i);
            for (std::uint32_t m : messagesOf(w)) queue.push_back(m);
        }
        queue.push_back(synth::kIdleMessage);
        std::vector<std::uint8_t> bits;
        for (std::size_t i = 0; i < queue.size(); i += 2) {
            synth::FramePair f{queue[i], i + 1 < queue.size() ? queue[i + 1] : synth::kIdleMessage};
            synth::appendFrame(bits, f);
            // Now and then whole seconds pass: patches and holds lapse.
            if ((queue[i] & 0x3F) == 0x3F) {
                feed(bits, flags & 2);
                bits.clear();
                advanceClock(1 + (queue[i] >> 6) % 40);
            }
        }
        if (queue.size() % 2) queue.push_back(synth::kIdleMessage);
        for (int i = 0; i < 2; ++i) {
            synth::appendFrame(bits, {synth::kIdleMessage, synth::kIdleMessage});
            queue.insert(queue.end(), 2, synth::kIdleMessage);
        }
        feed(bits, flags & 2);
        checkReceived(queue, flags & 2);
    }
    serviceAndCheck();
    if ((flags & 4) && trunkSys) {
        std::string stop;
        FUZZ_CHECK(fatalGuarded([](void*) { trunkSys->saveDatabase(); }, nullptr, &stop));
    }
    return 0;
}

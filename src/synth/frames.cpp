#include "synth/frames.h"

#include <deque>

#include "synth/messages.h"

namespace synth {

std::vector<FramePair> scheduleFrames(const Scenario& scenario, int bitRate) {
    std::vector<FramePair> frames;
    std::deque<std::uint32_t> queue;
    std::size_t next = 0;
    const auto& events = scenario.events;
    auto take = [&queue, &scenario] {
        if (queue.empty()) return scenario.idleSecond;
        std::uint32_t m = queue.front();
        queue.pop_front();
        return m;
    };
    for (std::uint64_t k = 0;; ++k) {
        // Whole numbers divided once, so times written in the scenario compare exactly.
        const double start = static_cast<double>(k * kFrameBits) / bitRate;
        for (; next < events.size() && events[next].time <= start; ++next)
            for (unsigned r = 0; r < events[next].repeat; ++r)
                queue.insert(queue.end(), events[next].messages.begin(),
                             events[next].messages.end());
        if (queue.empty() && next == events.size() && start >= scenario.idleUntil) break;
        if (queue.empty()) {
            frames.push_back({scenario.idleFirst, scenario.idleSecond});
            continue;
        }
        const std::uint32_t first = take();
        frames.push_back({first, take()});
    }
    // A decoder hands on message 1 of a frame at the next sync and message 2
    // at the one after.
    frames.push_back({scenario.idleFirst, scenario.idleSecond});
    frames.push_back({scenario.idleFirst, scenario.idleSecond});
    if (scenario.keyed)
        for (FramePair& f : frames) {
            f.first ^= kEskPattern;
            f.second ^= kEskPattern;
        }
    return frames;
}

void appendFrame(std::vector<std::uint8_t>& bits, const FramePair& frame) {
    for (int i = 47; i >= 0; --i) bits.push_back((kFrameSync >> i) & 1);
    for (std::uint32_t message : {frame.first, frame.second}) {
        const std::uint64_t word = codeword(message);
        for (int copy = 0; copy < 3; ++copy) {
            const std::uint8_t flip = copy == 1 ? 1 : 0;
            for (int i = 39; i >= 0; --i) bits.push_back(((word >> i) & 1) ^ flip);
        }
    }
}

std::vector<std::uint8_t> frameBits(const std::vector<FramePair>& frames) {
    std::vector<std::uint8_t> bits;
    bits.reserve(frames.size() * kFrameBits);
    for (const FramePair& f : frames) appendFrame(bits, f);
    return bits;
}

std::vector<std::uint8_t> controlChannelBits(const Scenario& scenario, int bitRate) {
    return frameBits(scheduleFrames(scenario, bitRate));
}

}  // namespace synth

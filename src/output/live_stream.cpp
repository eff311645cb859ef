#include "output/live_stream.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

std::mutex lock;
std::vector<LiveAudioTaker*> takers;  // under lock
std::atomic<std::size_t> count{0};

}  // namespace

void addLiveTaker(LiveAudioTaker* taker) {
    std::lock_guard<std::mutex> g(lock);
    takers.push_back(taker);
    count = takers.size();
}

void removeLiveTaker(LiveAudioTaker* taker) {
    std::lock_guard<std::mutex> g(lock);
    takers.erase(std::remove(takers.begin(), takers.end(), taker), takers.end());
    count = takers.size();
}

void liveStreamPut(const float* samples, std::size_t n, int rate) {
    if (n == 0 || count.load(std::memory_order_relaxed) == 0) return;
    std::lock_guard<std::mutex> g(lock);
    for (LiveAudioTaker* t : takers) t->put(samples, n, rate);
}

void liveStreamPut(const std::int16_t* samples, std::size_t n, int rate) {
    if (n == 0 || count.load(std::memory_order_relaxed) == 0) return;
    thread_local std::vector<float> converted;
    converted.resize(n);
    for (std::size_t i = 0; i < n; ++i) converted[i] = samples[i] / 32768.0f;
    liveStreamPut(converted.data(), n, rate);
}

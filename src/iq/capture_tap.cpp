#include "iq/capture_tap.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace {
std::atomic<bool> listening{false};
std::shared_mutex lock;  // held shared while a pipeline is inside the listener
CaptureListener* current = nullptr;
}  // namespace

void setCaptureListener(CaptureListener* listener) {
    std::unique_lock<std::shared_mutex> hold(lock);
    current = listener;
    listening = listener != nullptr;
}

void captureTapPut(int source, const Iq* samples, std::size_t count) {
    if (!listening.load(std::memory_order_relaxed) || count == 0) return;
    std::shared_lock<std::shared_mutex> hold(lock);
    if (current) current->captured(source, samples, count);
}

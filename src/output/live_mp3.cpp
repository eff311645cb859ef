#include "output/live_mp3.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "dsp/resampler.h"
#include "output/mp3_encoder.h"

namespace {

// Audio waiting for the encoder beyond this is dropped (the thread starved).
constexpr int kQueueSeconds = 5;
constexpr auto kTick = std::chrono::milliseconds(100);

}  // namespace

struct LiveMp3::Core {
    std::mutex lock;
    std::condition_variable wake;    // the encoder's thread
    std::condition_variable frames;  // the listeners
    struct Block {
        int rate;
        std::vector<float> samples;
    };
    std::deque<Block> queue;  // the audio not yet encoded
    double queuedSeconds = 0;
    std::vector<Listener*> listeners;
    std::atomic<std::size_t> listening{0};
    bool stopping = false;
};

LiveMp3::LiveMp3() : LiveMp3(Options{}) {}

LiveMp3::LiveMp3(Options options) : options_(options), core_(std::make_shared<Core>()) {
    thread_ = std::thread(&LiveMp3::run, this);
}

LiveMp3::~LiveMp3() {
    {
        std::lock_guard<std::mutex> g(core_->lock);
        core_->stopping = true;
        for (Listener* l : core_->listeners) l->gone_ = true;
    }
    core_->wake.notify_all();
    core_->frames.notify_all();
    if (thread_.joinable()) thread_.join();
}

void LiveMp3::put(const float* samples, std::size_t count, int rate) {
    if (count == 0 || rate <= 0 || core_->listening.load(std::memory_order_relaxed) == 0) return;
    {
        std::lock_guard<std::mutex> g(core_->lock);
        const double seconds = static_cast<double>(count) / rate;
        if (core_->queuedSeconds + seconds > kQueueSeconds) return;
        core_->queuedSeconds += seconds;
        core_->queue.push_back({rate, std::vector<float>(samples, samples + count)});
    }
    core_->wake.notify_one();
}

std::shared_ptr<LiveMp3::Listener> LiveMp3::listen(std::string& why) {
#ifdef CALLHOUND_HAVE_LAME
    if (!lameLib(why)) return nullptr;
#else
    why = "this build has no MP3 encoder (build it with libmp3lame-dev)";
    return nullptr;
#endif
    auto l = std::make_shared<Listener>(core_);
    {
        std::lock_guard<std::mutex> g(core_->lock);
        if (core_->stopping) {
            why = "the program is stopping";
            return nullptr;
        }
        if (core_->listeners.size() >= options_.maxListeners) {
            why = "too many listeners";
            return nullptr;
        }
        core_->listeners.push_back(l.get());
        core_->listening = core_->listeners.size();
    }
    core_->wake.notify_one();
    return l;
}

std::size_t LiveMp3::listeners() const {
    std::lock_guard<std::mutex> g(core_->lock);
    return core_->listeners.size();
}

void LiveMp3::run() {
#ifdef CALLHOUND_HAVE_LAME
    std::string error;
    const LameApi* api = nullptr;
    std::unique_ptr<Mp3Encoder> encoder;
    std::optional<SilencePacer> pacer;
    Mp3FrameCutter cutter;
    std::unique_ptr<dsp::RealResampler> resampler;
    int resampledFrom = 0;
    std::deque<Core::Block> blocks;
    std::vector<float> resampled;
    std::vector<std::int16_t> pcm;
    std::string frames;
    Core& c = *core_;
    std::unique_lock<std::mutex> g(c.lock);
    for (;;) {
        if (c.listeners.empty()) {
            // Nobody listening: nothing to encode, and the next listener's
            // stream starts afresh (no silence for the time nobody heard).
            encoder.reset();
            c.queue.clear();
            c.queuedSeconds = 0;
            c.wake.wait(g, [&] { return c.stopping || !c.listeners.empty(); });
        }
        if (c.stopping) return;
        c.wake.wait_for(g, kTick, [&] { return c.stopping || !c.queue.empty(); });
        if (c.stopping) return;
        blocks.swap(c.queue);
        c.queue.clear();
        c.queuedSeconds = 0;
        if (c.listeners.empty()) continue;
        g.unlock();
        if (!encoder) {
            if (!api) api = lameLib(error);
            if (api) encoder = std::make_unique<Mp3Encoder>(*api, kRate);
            pacer.emplace(kRate, SilencePacer::Clock::now());
            cutter = Mp3FrameCutter();
        }
        pcm.clear();
        for (const Core::Block& b : blocks) {
            const float* in = b.samples.data();
            std::size_t n = b.samples.size();
            if (b.rate != kRate) {
                if (resampledFrom != b.rate) {
                    resampler =
                        std::make_unique<dsp::RealResampler>(static_cast<double>(kRate) / b.rate);
                    resampledFrom = b.rate;
                }
                resampled.clear();
                resampler->process(n, in, resampled);
                in = resampled.data();
                n = resampled.size();
            }
            for (std::size_t i = 0; i < n; ++i)
                pcm.push_back(
                    static_cast<std::int16_t>(std::lround(std::clamp(in[i], -1.0f, 1.0f) * 32767)));
        }
        blocks.clear();
        frames.clear();
        if (encoder && encoder->ok() && pacer->pace(pcm, SilencePacer::Clock::now())) {
            const auto& bytes = encoder->encode(pcm);
            cutter.add(bytes.data(), bytes.size(), frames);
        }
        g.lock();
        if (frames.empty()) continue;
        for (Listener* l : c.listeners) {
            if (l->gone_) continue;
            // One that took everything before gets even a burst bigger than
            // its share; one that holds frames still is that far behind.
            if (!l->frames_.empty() && l->frames_.size() + frames.size() > options_.listenerBytes) {
                l->gone_ = true;
                l->frames_.clear();
                ++droppedListeners_;
            } else {
                l->frames_ += frames;
            }
        }
        c.frames.notify_all();
    }
#endif
}

LiveMp3::Listener::Listener(std::shared_ptr<Core> core) : core_(std::move(core)) {}

LiveMp3::Listener::~Listener() {
    std::lock_guard<std::mutex> g(core_->lock);
    auto& all = core_->listeners;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    core_->listening = all.size();
}

bool LiveMp3::Listener::take(std::string& out, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> g(core_->lock);
    core_->frames.wait_for(g, wait, [this] { return gone_ || !frames_.empty(); });
    if (gone_) return false;
    out += frames_;
    frames_.clear();
    return true;
}

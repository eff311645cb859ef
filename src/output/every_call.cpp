#include "output/every_call.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "dsp/channelizer.h"
#include "dsp/fft_channelizer.h"
#include "iq/fm_receiver.h"
#include "iq/iq_pipeline.h"
#include "iq/tuning.h"
#include "output/call_writers.h"
#include "output/record_retention.h"
#include "platform/clock.h"

namespace {
// A source's samples that may wait for the thread, in seconds of capture.
constexpr double kQueueSeconds = 1;
// Live audio is decided this long after it comes: the control channel says
// that a call ended a little after its last audio was captured.
constexpr std::int64_t kHoldbackUs = 500000;
// A call's writer is finished once its audio has come this much further.
constexpr std::int64_t kRetireMarginUs = 250000;
// The retention limits are applied at most this often (program time).
constexpr std::int64_t kSweepIntervalUs = 60000000;
// A call's channel filter after the bank: the followed call's receiver's.
constexpr double kChannelHalfWidthHz = 8000;
constexpr double kChannelTransitionHz = 4000;
// A source that covers no channel this long after the first channel was
// known is said (the channels of a site are known as their calls come).
constexpr std::int64_t kCoverWaitUs = 60000000;
// A live source silent this long is lost: the calls it was recording have a
// hole, and are dropped.
constexpr std::int64_t kLostUs = 1000000;

std::int64_t steadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string channelText(const RecordedCall& c) {
    char b[64];
    std::snprintf(b, sizeof b, "LCN %d (%.4f MHz)", c.lcn,
                  static_cast<double>(c.frequencyHz) / 1e6);
    return b;
}
}  // namespace

// One call, cut from its capture's FFT channelizer: the channel nearest it
// (one bin), the rest of its offset shifted out at the channel's rate, the
// channel filter of the followed call's receiver, then its demodulator.
struct EveryCallRecorder::Call {
    Call(dsp::FftChannelizer& bank, double captureRate, double offsetHz, int src)
        : receiver(captureRate),
          filter(dsp::lowPassTapsFloat(kChannelHalfWidthHz / bank.outputRate(), bank.outputRate(),
                                       kChannelTransitionHz),
                 1),
          source(src) {
        double residual = 0;
        channel = bank.channelFor(offsetHz, residual);
        fine.set(residual, bank.outputRate());
        receiver.tune(offsetHz, true);
    }
    // The bank's output of its channel for a block: its audio.
    std::vector<std::int16_t> take(const std::vector<Iq>& bankOut) {
        mixed.resize(bankOut.size());
        fine.mix(bankOut.data(), bankOut.size(), mixed.data());
        narrow.clear();
        filter.process(mixed.data(), mixed.size(), narrow);
        audio.clear();
        receiver.demodulate(narrow.data(), narrow.size(), audio);
        std::vector<std::int16_t> pcm(audio.size());
        for (std::size_t i = 0; i < audio.size(); ++i)
            pcm[i] =
                static_cast<std::int16_t>(std::lround(std::clamp(audio[i], -1.0f, 1.0f) * 32767));
        heard = heard || !pcm.empty();
        return pcm;
    }
    VoiceReceiver receiver;
    dsp::Oscillator fine;
    dsp::FirDecimator<Iq> filter;
    int channel = 0;
    int source;
    bool retiring = false;
    bool broken = false;
    bool heard = false;        // some audio came for it
    std::int64_t endUs = 0;    // when it ended, once retiring
    std::int64_t heardUs = 0;  // the time of its latest audio
    std::vector<Iq> mixed, narrow;
    std::vector<float> audio;
};

EveryCallRecorder::EveryCallRecorder(const RecordSettings& settings, std::vector<Source> sources,
                                     bool digital, Warn warn)
    : settings_(settings),
      digital_(digital),
      warn_(std::move(warn)),
      writers_(std::make_unique<CallWriters>(settings, warn_)) {
    for (Source& s : sources) {
        auto f = std::make_unique<Feed>();
        f->limit = static_cast<std::size_t>(s.settings.sampleRate * kQueueSeconds);
        f->lastHeardUs = steadyUs();
        const VoiceReceiver probe(s.settings.sampleRate);
        banks_.push_back(
            std::make_unique<dsp::FftChannelizer>(s.settings.sampleRate, probe.decimation()));
        f->source = std::move(s);
        feeds_.push_back(std::move(f));
    }
}

std::unique_ptr<EveryCallRecorder> EveryCallRecorder::start(const RecordSettings& settings,
                                                            std::vector<Source> sources,
                                                            bool digital, Warn warn,
                                                            std::string& error) {
    for (const Source& s : sources) {
        const int rate =
            static_cast<int>(std::lround(VoiceReceiver(s.settings.sampleRate).audioRate()));
        if (!formatAvailable(settings.format, rate)) {
            error = std::string("TRACKRECORDFORMAT=") + formatName(settings.format) +
                    ": this build cannot write it at " + std::to_string(rate) +
                    " Hz, the call audio of " + iqSettingName(s.settings) + " (TRACKIQRATE " +
                    std::to_string(static_cast<long long>(s.settings.sampleRate)) + ")";
            return nullptr;
        }
    }
    std::unique_ptr<EveryCallRecorder> r(
        new EveryCallRecorder(settings, std::move(sources), digital, std::move(warn)));
    r->thread_ = std::thread(&EveryCallRecorder::run, r.get());
    setCaptureListener(r.get());
    return r;
}

EveryCallRecorder::~EveryCallRecorder() {
    finish(0);
}

int EveryCallRecorder::sourceFor(std::uint64_t hz) const {
    for (std::size_t i = 0; i < feeds_.size(); ++i)
        if (iqCovers(feeds_[i]->source.settings, static_cast<double>(hz)))
            return static_cast<int>(i) + 1;
    return 0;
}

void EveryCallRecorder::push(Item item) {
    {
        std::lock_guard<std::mutex> g(lock_);
        items_.push_back(std::move(item));
        ++handed_;
    }
    wake_.notify_one();
}

void EveryCallRecorder::callStarted(const RecordedCall& call, std::int64_t t) {
    channelKnown(call.frequencyHz, t);
    if (finished_ || (call.digital && !digital_)) return;
    Channel& ch = channels_[call.lcn];
    if (ch.id) callEnded(call, t);  // a start without the end of the last call
    const int source = call.frequencyHz ? sourceFor(call.frequencyHz) : 0;
    if (!source) {
        // Said once per channel: a site's channels are few, its calls many.
        if (saidOutside_.insert(call.lcn).second && warn_)
            warn_("TRACKRECORDCALLS=all: " +
                  (call.frequencyHz
                       ? channelText(call) + " lies outside every IQ capture"
                       : "LCN " + std::to_string(call.lcn) + " has no frequency known") +
                  "; its calls are not recorded");
        return;
    }
    Feed& feed = *feeds_[source - 1];
    // A call while its source is lost is reported with no recording (the
    // source says that it is lost, and when it is back).
    if (feed.lost) return;
    const IqSettings& s = feed.source.settings;
    double offset =
        captureOffset(static_cast<double>(call.frequencyHz), s.centerHz, feed.source.correctPpm);
    // The control channel's correction is its receiver's error, the same on
    // every channel of its capture.
    if (source == 1) offset += iqControlCorrectionHz.load(std::memory_order_relaxed);
    if (!ch.plan) {
        const int lcn = call.lcn;
        ch.plan = std::make_unique<RecordingPlan>(settings_, [this, lcn](WriterCommand c) {
            Item item;
            item.kind = Item::Command;
            item.id = channels_[lcn].id;
            item.command = std::move(c);
            push(std::move(item));
        });
    }
    ch.id = ++nextId_;
    ch.source = source;
    ch.dropsAtStart = feed.drops.load();
    ch.call = call;
    Item start;
    start.kind = Item::Start;
    start.id = ch.id;
    start.source = source;
    start.offsetHz = offset;
    push(std::move(start));
    ch.plan->tuned(call, t);
    ++feed.recording;
}

void EveryCallRecorder::retire(Channel& ch, std::int64_t t) {
    Item item;
    item.kind = Item::Retire;
    item.id = ch.id;
    item.timeUs = t;
    push(std::move(item));
    ch.id = 0;
    --feeds_[ch.source - 1]->recording;
}

std::string EveryCallRecorder::callEnded(const RecordedCall& call, std::int64_t t) {
    const auto found = channels_.find(call.lcn);
    if (found == channels_.end() || !found->second.id) return {};
    Channel& ch = found->second;
    Feed& feed = *feeds_[ch.source - 1];
    std::string path = ch.plan->callEnded(call, t);
    retire(ch, t);
    if (feed.drops.load() != ch.dropsAtStart) {
        // Part of its audio was lost: the thread has dropped its file.
        ++callsDropped_;
        return {};
    }
    return path;
}

void EveryCallRecorder::channelKnown(std::uint64_t hz, std::int64_t t) {
    if (!hz) return;
    if (covers_.size() != feeds_.size()) covers_.assign(feeds_.size(), false);
    if (!firstChannelUs_) firstChannelUs_ = t;
    const int source = sourceFor(hz);
    if (source) covers_[static_cast<std::size_t>(source - 1)] = true;
}

void EveryCallRecorder::pass(std::int64_t t) {
    if (!coverSaid_ && firstChannelUs_ && t - firstChannelUs_ >= kCoverWaitUs) {
        coverSaid_ = true;
        for (std::size_t i = 0; i < feeds_.size(); ++i) {
            if (covers_[i] || !warn_) continue;
            const IqSettings& s = feeds_[i]->source.settings;
            char where[96];
            std::snprintf(where, sizeof where, " (centre %.4f MHz, %.0f samples a second)",
                          s.centerHz / 1e6, s.sampleRate);
            warn_(iqSettingName(s) + "=" + s.source +
                  ": covers no channel of the site heard so far" + where);
        }
    }
    for (auto& [lcn, ch] : channels_)
        if (ch.id) ch.plan->tick(t);
    const std::int64_t now = steadyUs();
    for (std::size_t i = 0; i < feeds_.size(); ++i) {
        Feed& f = *feeds_[i];
        if (!f.source.live) continue;
        const bool silent = now - f.lastHeardUs.load() > kLostUs;
        if (silent && !f.lost) {
            // The calls being recorded from it have lost their audio.
            ++f.drops;
            Item broken;
            broken.kind = Item::Broken;
            broken.source = static_cast<int>(i) + 1;
            broken.timeUs = f.heardUntilUs.load();
            push(std::move(broken));
        }
        f.lost = silent;
    }
}

void EveryCallRecorder::finish(std::int64_t t) {
    if (finished_) return;
    finished_ = true;
    setCaptureListener(nullptr);
    for (auto& [lcn, ch] : channels_) {
        if (!ch.id) continue;
        if (t) ch.plan->finish(t);
        retire(ch, t);
    }
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    room_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::uint64_t EveryCallRecorder::samplesOf(int source) const {
    if (source < 1 || source > static_cast<int>(feeds_.size())) return 0;
    std::lock_guard<std::mutex> g(const_cast<std::mutex&>(lock_));
    return feeds_[source - 1]->fed;
}

int EveryCallRecorder::recordingNow(int source) const {
    if (source < 1 || source > static_cast<int>(feeds_.size())) return 0;
    return feeds_[source - 1]->recording.load();
}

std::vector<EveryCallRecorder::RecordingNow> EveryCallRecorder::recordingsNow() const {
    std::vector<RecordingNow> out;
    for (const auto& [lcn, ch] : channels_)
        if (ch.id &&
            feeds_[static_cast<std::size_t>(ch.source - 1)]->drops.load() == ch.dropsAtStart)
            out.push_back(RecordingNow{ch.source, ch.call});
    return out;
}

std::vector<EveryCallRecorder::SourceNow> EveryCallRecorder::sourcesNow() const {
    std::vector<SourceNow> out;
    for (const auto& f : feeds_)
        out.push_back(SourceNow{iqSettingName(f->source.settings), f->source.settings.source, 0});
    for (const RecordingNow& r : recordingsNow())
        ++out[static_cast<std::size_t>(r.source - 1)].recording;
    return out;
}

bool EveryCallRecorder::waitIdle(std::chrono::milliseconds limit) {
    {
        std::unique_lock<std::mutex> g(lock_);
        const std::uint64_t target = handed_;
        if (!idle_.wait_for(g, limit, [&] { return handled_ >= target && !busy_; })) return false;
    }
    return writers_->waitIdle(limit);
}

std::uint64_t EveryCallRecorder::filesWritten() const {
    return writers_->filesWritten();
}

void EveryCallRecorder::captured(int source, const Iq* samples, std::size_t count) {
    if (source < 1 || source > static_cast<int>(feeds_.size())) return;
    Feed& f = *feeds_[source - 1];
    const double rate = f.source.settings.sampleRate;
    if (f.source.live) f.lastHeardUs = steadyUs();
    std::string say;
    {
        std::unique_lock<std::mutex> g(lock_);
        if (stopping_) return;
        std::int64_t timeUs = 0;
        if (f.source.live) {
            // The block ends about now.
            timeUs = clockReadMs() * 1000 - static_cast<std::int64_t>(count * 1e6 / rate);
        } else {
            // Read in step with the program's clock from its first sample on.
            if (f.fed == 0) f.firstUs = clockReadMs() * 1000;
            timeUs = f.firstUs + static_cast<std::int64_t>(static_cast<double>(f.fed) * 1e6 / rate);
        }
        f.fed += count;
        f.heardUntilUs = timeUs + static_cast<std::int64_t>(count * 1e6 / rate);
        if (f.queued + count > f.limit && !f.source.live) {
            // A replay waits for the thread: its files are the same on every run.
            room_.wait(g,
                       [&] { return stopping_ || f.queued + count <= f.limit || f.queued == 0; });
            if (stopping_) return;
        }
        if (f.queued + count > f.limit) {
            ++f.drops;
            if (!f.brokenWaiting) {
                f.brokenWaiting = true;
                Item broken;
                broken.kind = Item::Broken;
                broken.source = source;
                broken.timeUs = timeUs;
                items_.push_back(std::move(broken));
                ++handed_;
            }
            if (!f.behind) {
                f.behind = true;
                say = iqSettingName(f.source.settings) +
                      ": the recorder of every call fell behind; the calls being recorded from it "
                      "are dropped";
            }
        } else {
            Item block;
            block.kind = Item::Block;
            block.source = source;
            block.timeUs = timeUs;
            block.samples.assign(samples, samples + count);
            items_.push_back(std::move(block));
            ++handed_;
            f.queued += count;
            if (f.behind && f.queued <= f.limit / 4) {
                f.behind = false;
                say =
                    iqSettingName(f.source.settings) + ": the recorder of every call has caught up";
            }
        }
    }
    wake_.notify_one();
    if (!say.empty() && warn_) warn_(say);
}

void EveryCallRecorder::handle(Item& item) {
    switch (item.kind) {
        case Item::Block: {
            latestUs_ = std::max(latestUs_, item.timeUs);
            std::vector<int> channels;
            for (auto& [id, c] : calls_)
                if (c->source == item.source && !c->broken) channels.push_back(c->channel);
            // A capture with no call being recorded only passes through (no
            // transform), so a call that starts takes the capture as it is
            // now; two calls on one channel (one ending as the next begins)
            // share its output.
            std::sort(channels.begin(), channels.end());
            channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
            dsp::FftChannelizer& bank = *banks_[static_cast<std::size_t>(item.source - 1)];
            bank.keep(channels);
            for (int ch : channels) bank.output(ch).clear();
            bank.process(item.samples.data(), item.samples.size());
            if (channels.empty()) break;
            for (auto& [id, c] : calls_) {
                if (c->source != item.source || c->broken) continue;
                c->heardUs = item.timeUs;
                if (!writers_->audio(id, item.timeUs, c->take(bank.output(c->channel)))) {
                    // The disk is too far behind: this call is lost, whole.
                    ++feeds_[static_cast<std::size_t>(item.source - 1)]->drops;
                    writers_->abandon(id);
                    c->broken = true;
                }
            }
            break;
        }
        case Item::Start: {
            auto c = std::make_unique<Call>(*banks_[static_cast<std::size_t>(item.source - 1)],
                                            feeds_[item.source - 1]->source.settings.sampleRate,
                                            item.offsetHz, item.source);
            writers_->open(item.id, static_cast<int>(std::lround(c->receiver.audioRate())));
            calls_[item.id] = std::move(c);
            break;
        }
        case Item::Command: {
            const auto c = calls_.find(item.id);
            if (c != calls_.end() && !c->second->broken) writers_->command(item.id, item.command);
            break;
        }
        case Item::Retire: {
            const auto c = calls_.find(item.id);
            if (c != calls_.end()) {
                c->second->retiring = true;
                c->second->endUs = item.timeUs;
            }
            break;
        }
        case Item::Broken:
            for (auto& [id, c] : calls_) {
                // A call that had ended before the audio was lost is whole.
                if (c->source != item.source || (c->retiring && c->endUs <= item.timeUs)) continue;
                writers_->abandon(id);
                c->broken = true;
            }
            break;
    }
}

void EveryCallRecorder::retireDone() {
    for (auto it = calls_.begin(); it != calls_.end();) {
        Call& c = *it->second;
        // Its audio has come past its end and the writer's holdback: what is
        // left for its writer takes effect there.
        if (c.retiring && (c.broken || c.heardUs >= c.endUs + kHoldbackUs + kRetireMarginUs)) {
            writers_->finish(it->first);
            it = calls_.erase(it);
        } else {
            ++it;
        }
    }
}

void EveryCallRecorder::run() {
    removeLeftoverParts(settings_.folder);  // what a run killed mid-call left
    bool swept = false;
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        wake_.wait(g, [&] { return stopping_ || !items_.empty(); });
        std::deque<Item> items;
        items.swap(items_);
        const bool stop = stopping_;
        busy_ = true;
        g.unlock();

        for (Item& item : items) {
            handle(item);
            if (item.kind == Item::Block || item.kind == Item::Broken) {
                std::lock_guard<std::mutex> hold(lock_);
                Feed& f = *feeds_[item.source - 1];
                if (item.kind == Item::Block) f.queued -= item.samples.size();
                if (item.kind == Item::Broken) f.brokenWaiting = false;
                room_.notify_all();
            }
        }
        retireDone();
        if (!swept || latestUs_ - lastSweepUs_ >= kSweepIntervalUs) {
            writers_->sweep(latestUs_ ? latestUs_ : clockReadMs() * 1000);
            swept = true;
            lastSweepUs_ = latestUs_;
        }
        if (stop) {
            for (auto& [id, c] : calls_) {
                // No audio ever came for it: no empty file.
                if (!c->heard) writers_->abandon(id);
                writers_->finish(id);
            }
            calls_.clear();
            writers_->stop();
        }

        g.lock();
        busy_ = false;
        handled_ += items.size();
        idle_.notify_all();
        if (stop && items_.empty()) return;
    }
}

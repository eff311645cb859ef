#include "output/call_recording.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>

#include "iq/iq_status.h"
#include "iq/iq_voice_tap.h"
#include "iq/more_captures.h"
#include "output/event_bus.h"
#include "output/every_call.h"
#include "output/recorder.h"
#include "platform/clock.h"
#include "platform/platform_messages.h"
#include "startup/linux_settings.h"

namespace {

bool liveSpec(const std::string& spec) {
    return spec == "-" || spec.rfind("udp:", 0) == 0 || spec.rfind("alsa:", 0) == 0;
}

// The events name a recording by its absolute path, whatever folder the
// program was started in.
std::string absolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    std::error_code ignored;
    const std::filesystem::path p = std::filesystem::absolute(path, ignored);
    return p.empty() ? path : p.lexically_normal().string();
}

RecordedCall recordedCall(const event::Header& h, const event::Call& c) {
    RecordedCall r;
    r.system = h.system;
    r.lcn = static_cast<int>(c.lcn);
    r.header = h;
    r.frequencyHz = c.frequencyHz;
    r.kind = c.destination.kind ? c.destination.kind : 'G';
    r.destination = c.destination.id;
    r.destinationTitle = c.destination.title;
    if (c.caller.present()) {
        r.caller = c.caller.id;
        r.callerTitle = c.caller.title;
    }
    r.callKind = c.kind;
    r.code = c.callType;
    r.emergency = c.emergency;
    r.digital = c.digital;
    r.priority = c.priority;
    r.rank = c.rank;
    r.callId = c.callId;
    r.units = c.units;
    r.startUs = c.startMs * 1000;
    return r;
}

class RecorderSink : public EventSink {
  public:
    explicit RecorderSink(std::unique_ptr<Recorder> r) : recorder(std::move(r)) {}

    void callStart(const event::Header& h, const event::CallStart& e) override {
        calls_[e.call.lcn] = e.call;
        // A call put on the channel the scanner is on is what it hears now,
        // whether or not the scanner stays for it.
        if (tunedLcn_ && e.call.lcn == tunedLcn_)
            recorder->tuned(recordedCall(h, e.call), h.timeMs * 1000);
    }
    void follow(const event::Header& h, const event::Follow& e) override {
        if (e.action == event::FollowAction::parked) {
            tunedLcn_ = 0;
            recorder->parked(h.timeMs * 1000);
            return;
        }
        if (e.action != event::FollowAction::tuned) return;
        // A channel the scanner cannot hear (outside an IQ capture) is not
        // recorded: no silent file for a call that was never heard.
        if (e.frequencyHz != 0 && !scannerHears(e.frequencyHz)) {
            tunedLcn_ = 0;
            recorder->parked(h.timeMs * 1000);
            return;
        }
        tunedLcn_ = e.lcn;
        event::Call c;
        const auto known = calls_.find(e.lcn);
        if (known != calls_.end() && known->second.destination.id == e.target.id &&
            known->second.destination.kind == e.target.kind) {
            c = known->second;
        } else {
            c.lcn = e.lcn;
            c.frequencyHz = e.frequencyHz;
            c.destination = e.target;
            c.caller = e.partner;
        }
        if (!c.caller.present()) c.caller = e.partner;
        recorder->tuned(recordedCall(h, c), h.timeMs * 1000);
    }
    std::string ended(const event::Header& h, const event::CallEnd& e) {
        const auto known = calls_.find(e.call.lcn);
        if (known != calls_.end() && known->second.startMs == e.call.startMs) calls_.erase(known);
        const std::string path = recorder->callEnded(recordedCall(h, e.call), h.timeMs * 1000,
                                                     e.reason == event::CallEndReason::moved);
        return absolutePath(path);
    }

    std::unique_ptr<Recorder> recorder;

  private:
    std::map<std::uint32_t, event::Call> calls_;  // the latest call of each channel
    std::uint32_t tunedLcn_ = 0;
};

std::unique_ptr<RecorderSink> sink;

// TRACKRECORDCALLS=all: every call, from the events, each its own recording.
class EveryCallSink : public EventSink {
  public:
    void channelAdded(const event::Header& h, const event::ChannelAdded& e) override {
        recorder->channelKnown(e.frequencyHz, h.timeMs * 1000);
    }
    void callStart(const event::Header& h, const event::CallStart& e) override {
        recorder->callStarted(recordedCall(h, e.call), h.timeMs * 1000);
    }
    std::string ended(const event::Header& h, const event::CallEnd& e) {
        return absolutePath(recorder->callEnded(recordedCall(h, e.call), h.timeMs * 1000));
    }

    std::unique_ptr<EveryCallRecorder> recorder;
    std::unique_ptr<MoreCaptures> more;
};

std::unique_ptr<EveryCallSink> everySink;

// What a source's pipeline takes out of the receiver's error itself (a
// device is told the whole ppm, which librtlsdr and rtl_tcp take only whole).
double pipelinePpm(const IqSettings& s) {
    if (s.source.rfind("rtltcp:", 0) == 0 || s.source.rfind("rtl:", 0) == 0)
        return s.ppm - std::round(s.ppm);
    if (s.source.rfind("soapy:", 0) == 0) return 0;
    return s.ppm;
}

bool startEveryCall(const Settings& given, const RecordSettings& settings, std::string& error) {
    IqSettings first;
    if (!readIqSettings(given, first, error)) return false;
    std::vector<IqSettings> more;
    if (!readMoreIqSettings(given, first, more, error)) return false;
    std::vector<EveryCallRecorder::Source> sources;
    for (const IqSettings* s : [&] {
             std::vector<const IqSettings*> all{&first};
             for (const IqSettings& m : more) all.push_back(&m);
             return all;
         }()) {
        EveryCallRecorder::Source src;
        src.settings = *s;
        src.correctPpm = pipelinePpm(*s);
        src.live = s->isDevice();
        sources.push_back(src);
    }
    auto recorder = EveryCallRecorder::start(settings, std::move(sources), given.trackDigital,
                                             platformWarning, error);
    if (!recorder) return false;
    everySink = std::make_unique<EveryCallSink>();
    everySink->recorder = std::move(recorder);
    if (!more.empty()) {
        everySink->more = MoreCaptures::open(more, first.sampleRate, 9600, error);
        if (!everySink->more) {
            everySink.reset();
            return false;
        }
    }
    eventBus().subscribe(everySink.get());
    EveryCallSink* s = everySink.get();
    eventBus().setRecordingNamer(
        [s](const event::Header& h, const event::CallEnd& e) { return s->ended(h, e); });
    return true;
}

}  // namespace

bool startCallRecording(const Settings& given, bool fileReplay, bool stdinTaken,
                        std::string& error) {
    RecordSettings settings;
    if (!readRecordSettings(given, settings, error)) return false;
    if (!settings.recording()) return true;
    if (settings.everyCall) return startEveryCall(given, settings, error);
    if (fileReplay && liveSpec(settings.voice)) {
        error = "TRACKVOICE=" + settings.voice +
                ": live voice audio needs a live control channel (or TRACKREPLAY=realtime)";
        return false;
    }
    // The calls the IQ receiver demodulates itself (TRACKSCAN=IQ), or audio from outside.
    std::unique_ptr<VoiceSource> voice =
        settings.voice == "iq"
            ? makeIqVoiceSource(given, error)
            : makeVoiceSource(settings.voice, settings.voiceRate, stdinTaken, error);
    if (!voice) return false;
    std::unique_ptr<Recorder> r =
        Recorder::start(settings, std::move(voice), clockReadMs() * 1000, platformWarning, error);
    if (!r) return false;
    sink = std::make_unique<RecorderSink>(std::move(r));
    eventBus().subscribe(sink.get());
    RecorderSink* s = sink.get();
    eventBus().setRecordingNamer(
        [s](const event::Header& h, const event::CallEnd& e) { return s->ended(h, e); });
    return true;
}

void callRecordingPass() {
    if (sink) sink->recorder->pass(clockReadMs() * 1000);
    if (everySink) {
        everySink->recorder->pass(clockReadMs() * 1000);
        if (everySink->more) everySink->more->pass(everySink->recorder->samplesOf(1));
    }
}

void stopCallRecording() {
    if (everySink) {
        eventBus().setRecordingNamer(nullptr);
        eventBus().unsubscribe(everySink.get());
        everySink->more.reset();
        everySink->recorder->finish(clockReadMs() * 1000);
        everySink.reset();
    }
    if (!sink) return;
    eventBus().setRecordingNamer(nullptr);
    eventBus().unsubscribe(sink.get());
    sink->recorder->finish(clockReadMs() * 1000);
    sink.reset();
}

EveryCallRecorder* everyCallRecorder() {
    return everySink ? everySink->recorder.get() : nullptr;
}

Recorder* callRecorder() {
    return sink ? sink->recorder.get() : nullptr;
}

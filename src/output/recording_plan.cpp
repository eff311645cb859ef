#include "output/recording_plan.h"

#include <algorithm>

namespace {
constexpr std::size_t kEndsKept = 16;

void noteCallId(RecordingInfo& info, const std::string& id) {
    if (!id.empty() &&
        std::find(info.callIds.begin(), info.callIds.end(), id) == info.callIds.end())
        info.callIds.push_back(id);
}
}  // namespace

RecordingPlan::RecordingPlan(const RecordSettings& settings, Sink sink)
    : settings_(settings), sink_(std::move(sink)) {}

void RecordingPlan::send(WriterCommand::Kind kind, std::int64_t t, const RecordingInfo& info) {
    WriterCommand c;
    c.kind = kind;
    c.timeUs = t;
    c.info = info;
    sink_(std::move(c));
}

std::string RecordingPlan::uniquePath(std::int64_t at, const RecordedCall& call) {
    std::string p = recordingPath(settings_.folder, at, call, formatExtension(settings_.format),
                                  settings_.names == RecordNames::TrunkRecorder);
    // Two files of one second, channel and id (a short call and its return, a
    // split): the later ones get a number.
    if (p == lastPath_) {
        ++lastPathUses_;
        const std::size_t dot = p.rfind('.');
        return p.substr(0, dot) + "-" + std::to_string(lastPathUses_) + p.substr(dot);
    }
    lastPath_ = p;
    lastPathUses_ = 1;
    return p;
}

void RecordingPlan::begin(const RecordedCall& call, std::int64_t t) {
    Active a;
    const std::int64_t from = t + settings_.gapUs;
    a.info.call = call;
    a.info.startUs = from;
    a.info.lcns = {call.lcn};
    if (!call.callId.empty()) a.info.callIds = {call.callId};
    a.info.path = uniquePath(from, call);
    a.firstPath = a.info.path;
    a.fileStartUs = from;
    a.segmentStartUs = from;
    active_ = a;
    send(WriterCommand::Open, from, a.info);
}

std::string RecordingPlan::end(std::int64_t t) {
    Active& a = *active_;
    std::int64_t endUs = t;
    if (a.suspended) {
        endUs = a.suspendedAtUs;
    } else {
        a.recordedUs += std::max<std::int64_t>(0, t - a.segmentStartUs);
    }
    a.info.endUs = std::max(endUs, a.info.startUs);
    std::string path;
    if (a.info.part == 1 && a.recordedUs < settings_.minUs) {
        send(WriterCommand::Drop, t, a.info);
    } else {
        send(WriterCommand::Close, t, a.info);
        path = a.firstPath;
    }
    ended_.push_back({a.info.call, path, a.info.endUs});
    if (ended_.size() > kEndsKept) ended_.pop_front();
    active_.reset();
    return path;
}

void RecordingPlan::tuned(const RecordedCall& call, std::int64_t t) {
    if (active_ && sameCall(active_->info.call, call)) {
        Active& a = *active_;
        if (!a.suspended) {
            // The call moved channel while the scanner was on it: the retune
            // leaves a gap as a new tuning does.
            send(WriterCommand::Pause, t);
            a.recordedUs += std::max<std::int64_t>(0, t - a.segmentStartUs);
        }
        a.suspended = false;
        a.segmentStartUs = t + settings_.gapUs;
        if (a.info.lcns.empty() || a.info.lcns.back() != call.lcn) a.info.lcns.push_back(call.lcn);
        // What the control channel says now (an emergency flag, a title) counts.
        const RecordedCall first = a.info.call;
        a.info.call = call;
        a.info.call.lcn = first.lcn;
        a.info.call.frequencyHz = first.frequencyHz;
        if (!a.info.call.caller) a.info.call.caller = first.caller;
        if (a.info.call.callerTitle.empty()) a.info.call.callerTitle = first.callerTitle;
        a.info.call.emergency = a.info.call.emergency || first.emergency;
        if (!first.callId.empty()) a.info.call.callId = first.callId;
        noteCallId(a.info, call.callId);
        send(WriterCommand::Resume, a.segmentStartUs);
        return;
    }
    if (active_) end(t);
    begin(call, t);
}

void RecordingPlan::parked(std::int64_t t) {
    if (!active_ || active_->suspended) return;
    Active& a = *active_;
    send(WriterCommand::Pause, t);
    a.recordedUs += std::max<std::int64_t>(0, t - a.segmentStartUs);
    a.suspended = true;
    a.suspendedAtUs = t;
}

std::string RecordingPlan::callEnded(const RecordedCall& call, std::int64_t t, bool moved) {
    if (active_ && sameCall(active_->info.call, call)) {
        // Named only once it is sure to be kept: one that ends below the
        // shortest length on its new channel is never written.
        if (moved) {
            const Active& a = *active_;
            const std::int64_t heard =
                a.recordedUs + (a.suspended ? 0 : std::max<std::int64_t>(0, t - a.segmentStartUs));
            return a.info.part > 1 || heard >= settings_.minUs ? a.firstPath : std::string();
        }
        // The sidecar tells what the end learned: the radios heard, a caller.
        RecordedCall& kept = active_->info.call;
        noteCallId(active_->info, call.callId);
        for (const event::Unit& u : call.units) {
            auto same = [&u](const event::Unit& k) { return k.radio.id == u.radio.id; };
            if (std::none_of(kept.units.begin(), kept.units.end(), same)) kept.units.push_back(u);
        }
        if (!kept.caller) {
            kept.caller = call.caller;
            kept.callerTitle = call.callerTitle;
        }
        // A hang ends here; a call still being listened to ends too (the
        // channel went quiet under the scanner).
        return end(t);
    }
    for (auto e = ended_.rbegin(); e != ended_.rend(); ++e) {
        // A recording that ended before this call began was of an earlier one.
        if (!sameCall(e->call, call) || (call.startUs && e->endUs < call.startUs)) continue;
        std::string path = e->path;
        ended_.erase(std::next(e).base());
        return path;
    }
    return {};
}

void RecordingPlan::tick(std::int64_t t) {
    if (!active_) return;
    Active& a = *active_;
    if (a.suspended) {
        if (t - a.suspendedAtUs >= kResumeWindowUs) end(t);
        return;
    }
    if (t < a.segmentStartUs) return;
    if (a.recordedUs + (t - a.segmentStartUs) < settings_.maxUs) return;
    // A full file: this one ends here and the call goes on in the next, with no gap.
    a.recordedUs += t - a.segmentStartUs;
    a.info.endUs = t;
    send(WriterCommand::Close, t, a.info);
    ++a.info.part;
    a.info.startUs = t;
    a.info.lcns = {a.info.lcns.empty() ? a.info.call.lcn : a.info.lcns.back()};
    a.info.path = uniquePath(t, a.info.call);
    a.fileStartUs = t;
    a.segmentStartUs = t;
    a.recordedUs = 0;
    send(WriterCommand::Open, t, a.info);
}

void RecordingPlan::finish(std::int64_t t) {
    if (active_) end(t);
}

std::string RecordingPlan::currentPath() const {
    return active_ ? active_->info.path : std::string();
}

#include "output/event_bus.h"

#include <algorithm>

#include "platform/clock.h"

void EventBus::subscribe(EventSink* sink) {
    if (sink && std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end())
        sinks_.push_back(sink);
}

void EventBus::unsubscribe(EventSink* sink) {
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

void EventBus::setSystem(std::uint32_t system, std::uint32_t site, bool identified) {
    context_.system = system;
    context_.site = site;
    context_.identified = identified;
}

void EventBus::setFlavour(const char* flavour) {
    context_.flavour = flavour;
}

event::Header EventBus::header() const {
    event::Header h = context_;
    h.timeMs = clockReadMs();
    return h;
}

template <class E, class Method>
void EventBus::fanOut(const E& e, Method method) {
    if (sinks_.empty()) return;
    const event::Header h = header();
    // By index, with no copy of the list for every event: a sink that unsubscribes
    // while it is called only makes the next one miss this event.
    for (std::size_t i = 0; i < sinks_.size(); ++i) (sinks_[i]->*method)(h, e);
}

void EventBus::publish(const event::CallStart& e) {
    fanOut(e, &EventSink::callStart);
}
void EventBus::publish(const event::CallUpdate& e) {
    fanOut(e, &EventSink::callUpdate);
}
void EventBus::publish(const event::CallEnd& e) {
    if (!namer_ || sinks_.empty()) {
        fanOut(e, &EventSink::callEnd);
        return;
    }
    event::CallEnd named = e;
    named.recording = namer_(header(), e);
    if (linker_ && !named.recording.empty()) named.recordingUrl = linker_(named.recording);
    fanOut(named, &EventSink::callEnd);
}
void EventBus::publish(const event::Affiliation& e) {
    fanOut(e, &EventSink::affiliation);
}
void EventBus::publish(const event::Patch& e) {
    fanOut(e, &EventSink::patch);
}
void EventBus::publish(const event::Site& e) {
    fanOut(e, &EventSink::site);
}
void EventBus::publish(const event::ControlChannel& e) {
    fanOut(e, &EventSink::controlChannel);
}
void EventBus::publish(const event::ChannelAdded& e) {
    fanOut(e, &EventSink::channelAdded);
}
void EventBus::publish(const event::Follow& e) {
    fanOut(e, &EventSink::follow);
}
void EventBus::publish(const event::Quality& e) {
    fanOut(e, &EventSink::quality);
}
void EventBus::publish(const event::Warning& e) {
    fanOut(e, &EventSink::warning);
}
void EventBus::publish(const event::UnitCommand& e) {
    fanOut(e, &EventSink::unitCommand);
}
void EventBus::publish(const event::AdjacentSite& e) {
    fanOut(e, &EventSink::adjacentSite);
}
void EventBus::publish(const event::Message& e) {
    fanOut(e, &EventSink::message);
}

EventBus& eventBus() {
    // Never destroyed: the exit clean-up ends the last calls after static objects
    // made later than its registration are gone.
    static EventBus* bus = new EventBus;
    return *bus;
}

namespace event {

const char* idKindName(char kind) {
    switch (kind) {
        case 'G':
            return "group";
        case 'P':
            return "patch";
        case 'I':
            return "radio";
        default:
            return "";
    }
}

const char* name(CallKind k) {
    switch (k) {
        case CallKind::group:
            return "group";
        case CallKind::individual:
            return "individual";
        case CallKind::patch:
            return "patch";
        case CallKind::allCall:
            return "all";
    }
    return "group";
}

const char* name(CallEndReason r) {
    switch (r) {
        case CallEndReason::quiet:
            return "quiet";
        case CallEndReason::moved:
            return "moved";
        case CallEndReason::replaced:
            return "replaced";
        case CallEndReason::controlChannel:
            return "control_channel";
        case CallEndReason::closed:
            return "closed";
    }
    return "quiet";
}

const char* name(PatchAction a) {
    switch (a) {
        case PatchAction::added:
            return "added";
        case PatchAction::memberAdded:
            return "member_added";
        case PatchAction::memberRemoved:
            return "member_removed";
        case PatchAction::lapsed:
            return "lapsed";
        case PatchAction::deleted:
            return "deleted";
    }
    return "added";
}

const char* name(UnitAction c) {
    switch (c) {
        case UnitAction::temporaryDisable:
            return "temporary_disable";
        case UnitAction::corruptPersonality:
            return "corrupt_personality";
        case UnitAction::revokeLogicalId:
            return "revoke_logical_id";
        case UnitAction::reEnable:
            return "re_enable";
        case UnitAction::status:
            return "status";
    }
    return "status";
}

const char* name(FollowAction a) {
    switch (a) {
        case FollowAction::tuned:
            return "tuned";
        case FollowAction::parked:
            return "parked";
        case FollowAction::holdSet:
            return "hold_set";
        case FollowAction::holdCleared:
            return "hold_cleared";
    }
    return "tuned";
}

}  // namespace event

// The one place a channel's state changes, and so the one place its calls start
// and end for the events other programs read.
#include <algorithm>

#include "db/designation.h"
#include "output/event_bus.h"
#include "platform/clock.h"
#include "trunk/channel_display.h"
#include "trunk/channel_record.h"

std::uint64_t callsStarted = 0;

namespace {

// Call-type bits (the T column's code).
constexpr std::uint16_t kKindBits = 7;
constexpr std::uint16_t kDigitalBit = 16;

std::string newCallId(std::int64_t startMs) {
    return std::to_string(startMs) + "-" + std::to_string(++callsStarted);
}

// A title learned or edited since: the same id's title now, if it has one.
void refreshTitle(event::Id& kept, const event::Id& now) {
    if (kept.present() && now.kind == kept.kind && now.id == kept.id && !now.title.empty())
        kept.title = now.title;
}

// Adds the radios among `ids` not heard in the call yet; true when one was.
bool addUnits(event::Call& c, std::int64_t ms, std::initializer_list<const event::Id*> ids) {
    bool added = false;
    for (const event::Id* id : ids) {
        if (id->kind != 'I') continue;
        auto same = [id](const event::Unit& u) { return u.radio.id == id->id; };
        const auto known = std::find_if(c.units.begin(), c.units.end(), same);
        if (known != c.units.end()) {
            refreshTitle(known->radio, *id);
            continue;
        }
        c.units.push_back({*id, ms});
        added = true;
    }
    return added;
}

}  // namespace

event::Id eventId(const Designation* d) {
    event::Id id;
    if (!d) return id;
    id.id = d->id;
    id.kind = d->kind;
    id.title = d->title;
    return id;
}

event::Call ChannelRecord::callEvent() const {
    event::Call c;
    c.lcn = lcn;
    c.frequencyHz = frequencyHz;
    c.destination = eventId(destination);
    c.caller = eventId(caller);
    if (heardDestination.present()) {
        c.destination = heardDestination;
        c.caller = heardCaller;
    } else if (!caller && heardCaller.present()) {
        c.caller = heardCaller;
    }
    const int kind = callType & kKindBits;
    if (activity == 'I')
        c.kind = event::CallKind::individual;
    else if (kind == 3 || kind == 4 || (destination && destination->kind == 'P'))
        c.kind = event::CallKind::patch;
    else
        c.kind = event::CallKind::group;
    c.callType = callType;
    c.emergency = kind == 2 || kind == 4 || kind == 5;
    c.digital = (callType & kDigitalBit) != 0;
    c.priority = destination ? std::min<int>(effectivePriority(*destination), 99) : 99;
    c.rank = priority;
    c.followed = call.followed;
    c.startMs = call.startMs;
    c.callId = call.callId;
    return c;
}

void ChannelRecord::noteCallIds() {
    if (!inCall() || call.callId.empty()) return;
    EventBus& bus = eventBus();
    if (!bus.wanted()) return;
    const event::Call now = callEvent();
    // A call that started without a caller keeps the first one heard.
    if (!call.caller.present() && now.caller.present() &&
        !(now.caller.kind == call.destination.kind && now.caller.id == call.destination.id))
        call.caller = now.caller;
    refreshTitle(call.destination, now.destination);
    refreshTitle(call.caller, now.caller);
    call.emergency = call.emergency || now.emergency;
    call.rank = std::min(call.rank, now.rank);
    if (!addUnits(call, clockReadMs(), {&now.destination, &now.caller})) return;
    bus.publish(event::CallUpdate{call});
}

void ChannelRecord::setState(std::uint8_t next, event::CallEndReason why) {
    const bool wasCall = inCall();
    state = next;
    const bool isCall = inCall();
    if (wasCall == isCall) return;
    EventBus& bus = eventBus();
    if (!bus.wanted()) return;
    if (isCall) {
        call = event::Call{};
        call.startMs = clockReadMs();
        call.callId = newCallId(call.startMs);
        call = callEvent();
        addUnits(call, call.startMs, {&call.destination, &call.caller});
        bus.publish(event::CallStart{call});
        return;
    }
    // The call ends with the ids it started with: the ids may have left already
    // (that is what ended it), or one may have moved into another's place.
    event::CallEnd end;
    end.call = call;
    const event::Call now = callEvent();
    refreshTitle(end.call.destination, now.destination);
    refreshTitle(end.call.caller, now.caller);
    for (event::Unit& u : end.call.units) {
        refreshTitle(u.radio, now.destination);
        refreshTitle(u.radio, now.caller);
    }
    // Not `now`'s flags: a call that replaces this one may have put its own
    // ids and call type in the record already.
    end.durationMs = clockReadMs() - call.startMs;
    end.reason = why;
    call = event::Call{};
    bus.publish(end);
}

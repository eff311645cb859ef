// The one place a channel's state changes, and so the one place its calls start
// and end for the events other programs read.
#include "db/designation.h"
#include "output/event_bus.h"
#include "platform/clock.h"
#include "trunk/channel_record.h"

namespace {

// Call-type bits (the T column's code).
constexpr std::uint16_t kKindBits = 7;
constexpr std::uint16_t kDigitalBit = 16;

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
    c.priority = priority;
    c.followed = call.followed;
    c.startMs = call.startMs;
    return c;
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
        call = callEvent();
        bus.publish(event::CallStart{call});
        return;
    }
    // The ids may all have left already (that is what ended it): the call then
    // ends with those it last had.
    event::CallEnd end;
    end.call = callEvent();
    if (heardDestination.present() || heardCaller.present()) {
        // Heard, not all in the model: the ids the call began with (a call that
        // replaces this one has already put its own in the record).
        end.call.destination = call.destination;
        end.call.caller = call.caller;
    } else if (!end.call.destination.present()) {
        end.call.destination = call.destination;
        end.call.caller = call.caller;
        end.call.kind = call.kind;
    }
    end.durationMs = clockReadMs() - call.startMs;
    end.reason = why;
    call = event::Call{};
    bus.publish(end);
}

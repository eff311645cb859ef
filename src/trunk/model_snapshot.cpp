#include "trunk/model_snapshot.h"

#include <cstring>

#include "db/designation.h"
#include "trunk/channel_record.h"
#include "trunk/trunk_sys.h"

namespace {

std::string trimmed(const char* text, std::size_t length) {
    std::size_t a = 0;
    while (a < length && text[a] == ' ') ++a;
    std::size_t b = length;
    while (b > a && text[b - 1] == ' ') --b;
    return std::string(text + a, b - a);
}

// In place, so that the texts keep their storage from one snapshot to the next.
void copyId(const Designation* d, SnapshotId& out) {
    if (d == nullptr) {
        out.kind = 0;
        out.id = 0;
        out.text.clear();
        out.title.clear();
        out.prio = 0;
        out.colour = 7;
        return;
    }
    out.id = d->id;
    out.kind = d->kind;
    out.text = d->idText();
    out.title = d->title;
    out.prio = d->prio;
    out.colour = d->color;
}

ChannelSnapshot::State stateOf(std::uint8_t state) {
    switch (state) {
        case stateControl:
            return ChannelSnapshot::State::control;
        case stateActive:
            return ChannelSnapshot::State::active;
        case stateHang:
            return ChannelSnapshot::State::hang;
        default:
            return ChannelSnapshot::State::idle;
    }
}

}  // namespace

SnapshotId snapshotId(const Designation* d) {
    SnapshotId id;
    copyId(d, id);
    return id;
}

const ChannelSnapshot* ModelSnapshot::controlChannel() const {
    for (const ChannelSnapshot& c : channels)
        if (c.state == ChannelSnapshot::State::control) return &c;
    return nullptr;
}

void takeModelSnapshot(ModelSnapshot& out) {
    const TrunkSys* t = trunkSys;
    out.tracking = t != nullptr;
    if (t == nullptr) {
        out = ModelSnapshot{};
        return;
    }
    out.systemId = t->systemId;
    out.identified = t->identified != 0;
    out.extendedAddressing = t->extendedAddressing;
    out.systemName = t->systemName ? t->systemName : "";
    out.holdMode = t->holdMode;
    const int count = t->channels ? t->channelCount : 0;
    out.channels.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const ChannelRecord& r = t->channels[i];
        ChannelSnapshot& c = out.channels[static_cast<std::size_t>(i)];
        c.lcn = r.lcn;
        c.frequency = trimmed(r.freqText + 3, strnlen(r.freqText + 3, 8));
        c.frequencyHz = r.frequencyHz;
        c.state = stateOf(r.state);
        c.followed = r.monitored != 0;
        const bool call = r.inCall();
        c.priority = r.priority;
        c.callType = r.callType;
        copyId(call ? r.destination : nullptr, c.destination);
        copyId(call ? r.caller : nullptr, c.caller);
    }
}

// What a channel carries: the IDs of its call in their slots, the call's life
// (active, hang, idle) and the rule that an ID is on one channel only.
#include <algorithm>
#include <new>

#include "db/designation.h"
#include "startup/fatal_stop.h"
#include "trunk/channel_record.h"
#include "trunk/trunk_sys.h"

namespace {

constexpr int kSlotsPerCall = 2;

bool isRadio(const Designation* d) {
    return d->kind == 'I';
}

// Takes d off whichever channel of the current system carries it.
void detachEverywhere(Designation* d) {
    if (trunkSys != nullptr) trunkSys->detachDesignation(d);
}

}  // namespace

void ChannelRecord::releaseChannel(event::CallEndReason why) {
    if (state != stateIdle) {
        setState(stateIdle, why);
        activity = ' ';
        groupCount = 0;
        individualCount = 0;
        delete[] slots;
        slots = nullptr;
        groupSlots = 0;
        individualSlots = 0;
        destination = nullptr;
        caller = nullptr;
        dirty = 1;
        monitored = 0;
        priority = 99;
    }
    refreshed = 1;
}

void ChannelRecord::markControl() {
    if (state == stateControl) {
        refreshed = 1;
        return;
    }
    if (state != stateIdle) releaseChannel(event::CallEndReason::controlChannel);
    freqText[1] = 'd';
    setState(stateControl);
    refreshed = 1;
    dirty = 1;
    monitored = 0;
}

void ChannelRecord::setActivity(char letter, Designation* first, Designation* second) {
    if (first == nullptr) return;
    // One ID cannot fill both slots: taking it off "its other channel" would be taking
    // it off this one and end the call being set up.
    if (second == first) second = nullptr;

    if (activity == letter) {
        if (letter == 'G' && first == destination && second != nullptr) {
            if (setSlot(1, second)) {
                caller = second;
                rankChannel();
            }
            return;
        }
        if (letter == 'I' && (first == destination || first == caller)) {
            if (second == nullptr) return;
            int changed = setSlot(0, first);
            changed |= setSlot(1, second);
            if (changed) {
                destination = first;
                caller = second;
                rankChannel();
            }
            return;
        }
        int inUse = groupCount + individualCount;
        bool firstKept = inUse < 1 || (slots != nullptr && slots[0] == first);
        bool secondKept =
            inUse < 2 || second == nullptr || (slots != nullptr && slots[1] == second);
        if (firstKept && secondKept) return;
        releaseChannel();
    }

    // A new call.
    if (activity != ' ') releaseChannel();
    freqText[2] = 'v';
    voiceSeen = 1;
    activity = letter;
    groupSlots = letter == 'G' ? 1 : 0;
    individualSlots = letter == 'G' ? 1 : 2;
    delete[] slots;
    slots = new (std::nothrow) Designation*[kSlotsPerCall]();
    if (slots == nullptr) fatalStop("could not allocate array of pointers to desig");
    groupCount = 0;
    individualCount = 0;
    priority = 99;

    detachEverywhere(first);
    slots[0] = first;
    ++first->hits;
    ++(isRadio(first) ? individualCount : groupCount);
    if (second != nullptr) {
        ++second->hits;
        detachEverywhere(second);
        slots[1] = second;
        ++(isRadio(second) ? individualCount : groupCount);
    }
    destination = first;
    caller = second;
    rankChannel();
    // Active once its ids are in place, so the call starts with all it has.
    setState(stateActive);
}

int ChannelRecord::setSlot(int index, Designation* d) {
    if (slots == nullptr || index < 0 || index >= groupSlots + individualSlots) return 0;
    if (slots[index] == d) return 0;
    if (slots[index] != nullptr) {
        --(isRadio(slots[index]) ? individualCount : groupCount);
        slots[index] = nullptr;
    }
    if (d == nullptr) return 1;
    detachEverywhere(d);
    if (slots == nullptr) return 1;  // the channel ended meanwhile
    ++(isRadio(d) ? individualCount : groupCount);
    slots[index] = d;
    return 1;
}

int ChannelRecord::removeFromChannel(Designation* d) {
    if (slots == nullptr) return 0;
    int inUse = groupCount + individualCount;
    if (inUse > groupSlots + individualSlots) inUse = groupSlots + individualSlots;
    int at = 0;
    while (at < inUse && slots[at] != d) ++at;
    if (at == inUse) return 0;

    for (int i = at; i + 1 < inUse; ++i) slots[i] = slots[i + 1];
    // The freed place must not keep a stale pointer: setSlot uncounts what it finds.
    slots[inUse - 1] = nullptr;

    if (isRadio(d)) {
        if (individualCount == 0) fatalStop("removed individ but no count");
        --individualCount;
    } else {
        if (groupCount == 0) fatalStop("removed group but no count");
        --groupCount;
    }

    if ((groupCount == 0 && individualCount == 0) || (groupSlots == 1 && groupCount == 0)) {
        releaseChannel(event::CallEndReason::moved);
        return 1;
    }
    if (d == destination || d == caller) rebuildShown();
    return 1;
}

void ChannelRecord::rebuildShown() {
    // A group call shows its group and one radio, an individual call two radios.
    const int radioQuota = std::min(individualCount, groupCount == 0 ? 2 : 1);
    const int groupQuota = std::min(groupCount, 1);
    const int inUse = slots == nullptr ? 0 : groupCount + individualCount;

    int radios = 0;
    int groups = 0;
    bool changed = false;
    auto show = [&](Designation*& shown, Designation* d) {
        if (shown != d) {
            shown = d;
            changed = true;
        }
    };
    for (int i = 0; i < inUse && (radios < radioQuota || groups < groupQuota); ++i) {
        Designation* d = slots[i];
        if (d == nullptr) continue;
        if (!isRadio(d)) {
            if (groups == 0 && groupQuota > 0) {
                show(destination, d);
                ++groups;
            }
        } else if (radios < radioQuota) {
            if (groupQuota > 0 || radios > 0)
                show(caller, d);
            else
                show(destination, d);
            ++radios;
        }
    }
    const int taken = radios + groups;
    if (taken < 2) show(caller, nullptr);
    if (taken == 0) show(destination, nullptr);
    if (changed) dirty = 1;

    if (destination == nullptr) {
        releaseChannel(event::CallEndReason::moved);
    } else if (changed) {
        priority = 100;
        rankChannel();
    }
}

void ChannelRecord::refreshChannel() {
    if (state == stateHang) {
        setState(stateActive);
        dirty = 1;
    }
    if (state == stateActive) lastActive = messageClock;
    ++useCount;
}

void ChannelRecord::ageChannel() {
    if (state == stateActive) {
        if (messageClock - lastActive > static_cast<std::uint32_t>(activityTimeout)) {
            if (delayMessages == 0) {
                releaseChannel(event::CallEndReason::quiet);
            } else {
                setState(stateHang);
                dirty = 1;
                lastActive = messageClock;
            }
        }
    } else if (state == stateHang) {
        if (messageClock - lastActive > static_cast<std::uint32_t>(delayMessages))
            releaseChannel(event::CallEndReason::quiet);
    }
}

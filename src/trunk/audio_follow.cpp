#include <cstdio>

#include "db/desig_lists.h"
#include "db/id_text.h"
#include "output/event_bus.h"
#include "platform/console.h"
#include "scanner/scanner.h"
#include "trunk/channel_display.h"
#include "trunk/channel_record.h"
#include "trunk/model_view.h"
#include "trunk/trunk_sys.h"

namespace {

// A call in its hang time counts too, so it can still be followed, held and aged; code that needs
// a live call compares state with stateActive.
bool isActive(const ChannelRecord& r) {
    return r.inCall();
}

// Upkeep shared by both service passes: age or refresh the call, redraw the line.
void ageAndDraw(ChannelRecord& r) {
    // A record refreshed since the last pass restarts its timer, any other grows older. Drawing
    // comes last because either step can set dirty.
    if (isActive(r)) {
        if (r.refreshed)
            r.refreshChannel();
        else
            r.ageChannel();
    }
    if (r.dirty) r.drawChannel();
}

// The chosen record gets its mark back at the end of the pass.
void clearPassFlags(ChannelRecord& r) {
    r.monitored = 0;
    r.refreshed = 0;
}

// The test on d matters: an idle record has null ids, which would otherwise match an unset
// designation.
bool involves(const ChannelRecord& r, const Designation* d) {
    return d && (r.destination == d || r.caller == d);
}

}  // namespace

// A lower number is a better priority. With the followed call at 20, a new call at 20 is left
// alone and one at 19 takes over. As the search starts from 100, a call ranked 100 cannot be
// picked as a new one.
void TrunkSys::followBest() {
    ChannelRecord* sel = nullptr;
    unsigned best = 100;

    // Stay with the followed call, wherever its ids now are, but not into a call the
    // scanner never follows: its ids lend it no priority.
    if (followed) {
        for (int i = 0; i < channelCount; ++i) {
            ChannelRecord& r = channels[i];
            if (isActive(r) && !neverFollowed(r.callType) &&
                (involves(r, followed) || involves(r, followedPartner))) {
                sel = &r;
                break;
            }
        }
        // If the call was followed at 10 and its record now says 30, the record is set back to 10,
        // so a change of caller does not open the way for a call at 20.
        if (sel) {
            // The call keeps the best priority it has had.
            if (sel->priority <= followedPriority)
                followedPriority = sel->priority;
            else
                sel->priority = followedPriority;
        } else {
            followed = followedPartner = nullptr;
            followedPriority = 100;
        }
        best = followedPriority;
    }

    // A new call takes over only with a strictly better priority; the lowest LCN
    // wins a tie.
    for (int i = 0; i < channelCount; ++i) {
        ChannelRecord& r = channels[i];
        ageAndDraw(r);
        if (&r != sel && r.state == stateActive && r.priority < best && r.hasTuneCommand()) {
            best = r.priority;
            sel = &r;
        }
        // Done for each record, the selected one included, which is why monitored is set only
        // after the loop.
        clearPassFlags(r);
    }

    // The threshold itself still passes: with scanThreshold 49 a call at 49 is heard and one at 50
    // is not.
    if (!sel || best > scanThreshold) {
        tuneScanner(nullptr);
        return;
    }
    // The ids are stored rather than the record, so the next pass finds the call even if it has
    // changed channel.
    followed = sel->destination;
    followedPartner = sel->caller;
    followedPriority = static_cast<std::uint8_t>(best);
    sel->monitored = 1;
    // While a followed call hangs on an identified system the scanner waits parked.
    tuneScanner(sel->state == stateActive || !identified ? sel : nullptr);
}

// The loop has no early exit, since each record must be aged and have its flags cleared; if
// several match, the last one is taken. Ageing comes before the match because it may end a call
// and clear its ids.
void TrunkSys::followHeld() {
    ChannelRecord* sel = nullptr;
    for (int i = 0; i < channelCount; ++i) {
        ChannelRecord& r = channels[i];
        ageAndDraw(r);
        bool match = false;
        switch (holdMode) {
            case holdGroup:
            case holdPatch:
                match = r.destination == held;
                break;
            case holdRadio:
                match = involves(r, held);
                break;
            case holdPair:
                match = (r.destination == held && r.caller == heldPartner) ||
                        (r.destination == heldPartner && r.caller == held);
                break;
            default:
                break;
        }
        // Without a held designation, idle records with a null destination would match a group or
        // patch hold.
        if (match && held) sel = &r;
        clearPassFlags(r);
    }
    if (sel) {
        sel->monitored = 1;
        // The mark stays on the hanging call, so holdNext and holdPrevious still know where they
        // stand although the scanner is parked.
        if (sel->state != stateActive && identified == 1) sel = nullptr;
    }
    tuneScanner(sel);
}

namespace {

const char* holdName(std::uint8_t mode) {
    switch (mode) {
        case holdGroup:
            return "group";
        case holdPatch:
            return "patch";
        case holdRadio:
            return "radio";
        case holdPair:
            return "pair";
        default:
            return "";
    }
}

void publishHold(const TrunkSys& sys) {
    EventBus& bus = eventBus();
    if (!bus.wanted()) return;
    event::Follow e;
    if (sys.holdMode == holdSearch) {
        e.action = event::FollowAction::holdCleared;
    } else {
        e.action = event::FollowAction::holdSet;
        e.target = eventId(sys.held);
        if (sys.holdMode == holdPair) e.partner = eventId(sys.heldPartner);
        e.hold = holdName(sys.holdMode);
    }
    bus.publish(e);
}

}  // namespace

void TrunkSys::tuneScanner(ChannelRecord* record) {
    if (!scanner) return;
    ChannelRecord* before = scanner->current;
    scanner->selectChannel(record);
    ChannelRecord* after = scanner->current;
    // Only a channel the radio can be tuned to is listened to.
    if (after && after->inCall() && after->hasTuneCommand()) after->noteFollowed();
    if (after == before) return;
    EventBus& bus = eventBus();
    if (!bus.wanted()) return;
    event::Follow e;
    if (after) {
        // A channel without a tune command is chosen but not tuned to.
        if (!after->hasTuneCommand()) return;
        e.action = event::FollowAction::tuned;
        e.lcn = after->lcn;
        e.frequencyHz = after->frequencyHz;
        e.target = eventId(after->destination);
        if (after->inCall()) e.callId = after->call.callId;
        e.partner = eventId(after->caller);
    } else {
        e.action = event::FollowAction::parked;
    }
    bus.publish(e);
}

void TrunkSys::showHoldStatus() {
    modelView().holdStatus(*this);
}

// The kind of the destination decides the hold: a radio with a caller gives a pair, a radio alone
// a radio hold, 'P' a patch and the rest a group. A record without a destination leaves the
// present hold as it was.
void TrunkSys::holdChannel(ChannelRecord* record) {
    Designation* d = record->destination;
    if (!d) return;
    held = d;
    if (d->kind == 'I') {
        if (record->caller) {
            holdMode = holdPair;
            heldPartner = record->caller;
        } else {
            holdMode = holdRadio;
        }
    } else {
        holdMode = d->kind == 'P' ? holdPatch : holdGroup;
    }
    showHoldStatus();
    publishHold(*this);
}

void TrunkSys::holdCurrent() {
    if (holdMode != holdSearch) return;
    for (int i = 0; i < channelCount; ++i)
        if (channels[i].monitored) {
            holdChannel(&channels[i]);
            return;
        }
}

void TrunkSys::holdAdjacent(int direction) {
    // The calls before or after the followed line (the first one marked), in the
    // direction of the step; past the end it wraps to the call nearest the start.
    int followedAt = channelCount;
    for (int i = 0; i < channelCount; ++i)
        if (channels[i].monitored) {
            followedAt = i;
            break;
        }
    ChannelRecord* wrapped = nullptr;
    for (int k = 0; k < channelCount; ++k) {
        const int i = direction > 0 ? k : channelCount - 1 - k;
        ChannelRecord& r = channels[i];
        if (r.monitored || !isActive(r)) continue;
        if (direction > 0 ? i > followedAt : i < followedAt) {
            holdChannel(&r);
            return;
        }
        if (!wrapped) wrapped = &r;
    }
    if (wrapped) holdChannel(wrapped);
}

// A hold leaves the followed fields alone, so the search first returns to the call it had before
// the hold, if that is still up.
void TrunkSys::resumeSearch() {
    if (holdMode == holdSearch) return;
    holdMode = holdSearch;
    showHoldStatus();
    publishHold(*this);
    followBest();
}

void TrunkSys::holdId(DesigId id, int isPatch) {
    if (isPatch) {
        holdMode = holdPatch;
        held = patches->findOrCreate(id, 0);
    } else {
        holdMode = holdGroup;
        held = lookupGroup(id);
    }
    showHoldStatus();
    publishHold(*this);
}

void TrunkSys::holdRadioId(RadioId id) {
    holdMode = holdRadio;
    held = lookupRadio(id);
    heldPartner = nullptr;
    showHoldStatus();
    publishHold(*this);
}

// Returns 0 when no plain group is followed; a patch also gives 0, in search as in hold.
GroupId TrunkSys::followedGroupId() {
    if (holdMode == holdSearch) return followed && followed->kind == 'G' ? followed->id : 0;
    if (holdMode == holdGroup) return held->id;
    return 0;
}

// In search a radio destination goes before the caller, so a group call yields its caller. A pair
// hold answers with held, not its partner.
RadioId TrunkSys::followedRadioId() {
    if (holdMode == holdSearch) {
        if (followed && followed->kind == 'I') return followed->id;
        return followedPartner ? followedPartner->id : 0;
    }
    if (holdMode == holdRadio || holdMode == holdPair) return held->id;
    return 0;
}

#include <cstdio>

#include "db/desig_lists.h"
#include "db/id_text.h"
#include "platform/console.h"
#include "scanner/scanner.h"
#include "trunk/channel_display.h"
#include "trunk/channel_record.h"
#include "trunk/trunk_sys.h"

namespace {

bool isActive(const ChannelRecord& r) {
    return r.state == 3 || r.state == 4;
}

// Upkeep shared by both service passes: age or refresh the call, redraw the line.
void ageAndDraw(ChannelRecord& r) {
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

bool involves(const ChannelRecord& r, const Designation* d) {
    return d && (r.destination == d || r.caller == d);
}

}  // namespace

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
        if (&r != sel && r.state == 3 && r.priority < best && r.hasTuneCommand()) {
            best = r.priority;
            sel = &r;
        }
        clearPassFlags(r);
    }

    if (!sel || best > scanThreshold) {
        if (scanner) scanner->selectChannel(nullptr);
        return;
    }
    followed = sel->destination;
    followedPartner = sel->caller;
    followedPriority = static_cast<std::uint8_t>(best);
    sel->monitored = 1;
    // While a followed call hangs on an identified system the scanner waits parked.
    if (scanner) scanner->selectChannel(sel->state == 3 || !identified ? sel : nullptr);
}

void TrunkSys::followHeld() {
    ChannelRecord* sel = nullptr;
    for (int i = 0; i < channelCount; ++i) {
        ChannelRecord& r = channels[i];
        ageAndDraw(r);
        bool match = false;
        switch (holdMode) {
            case 1:
            case 2:
                match = r.destination == held;
                break;
            case 3:
                match = involves(r, held);
                break;
            case 4:
                match = (r.destination == held && r.caller == heldPartner) ||
                        (r.destination == heldPartner && r.caller == held);
                break;
            default:
                break;
        }
        if (match && held) sel = &r;
        clearPassFlags(r);
    }
    if (sel) {
        sel->monitored = 1;
        if (sel->state != 3 && identified == 1) sel = nullptr;
    }
    if (scanner) scanner->selectChannel(sel);
}

void TrunkSys::showHoldStatus() {
    char text[96];
    switch (holdMode) {
        case 0:
            // Wide enough to clear any hold text, short of the title at the end of the row.
            std::snprintf(text, sizeof text, "%-46s", "Searching");
            break;
        case 1:
            std::snprintf(text, sizeof text, "Holding: Group=%s %-*.*s", formatId(held->id).c_str(),
                          25, 25, held->title);
            break;
        case 2:
            std::snprintf(text, sizeof text, "Holding: Patch=%s %-*.*s", formatId(held->id).c_str(),
                          25, 25, held->title);
            break;
        case 3:
            std::snprintf(text, sizeof text, "Holding: I=%s %-*.*s", formatId(held->id).c_str(), 25,
                          25, held->title);
            break;
        default: {
            char pair[48];
            std::snprintf(pair, sizeof pair, "Holding: I=%s/%s", formatId(held->id).c_str(),
                          formatId(heldPartner->id).c_str());
            // Clears what the longest single hold text leaves of its id.
            std::snprintf(text, sizeof text, "%-*s", idsInHex() ? 41 : 38, pair);
            break;
        }
    }
    setTextPosition(3, 17);
    setTextColor(7);
    outText(text);
}

void TrunkSys::holdChannel(ChannelRecord* record) {
    Designation* d = record->destination;
    if (!d) return;
    held = d;
    if (d->kind == 'I') {
        if (record->caller) {
            holdMode = 4;
            heldPartner = record->caller;
        } else {
            holdMode = 3;
        }
    } else {
        holdMode = d->kind == 'P' ? 2 : 1;
    }
    showHoldStatus();
}

void TrunkSys::holdCurrent() {
    if (holdMode != 0) return;
    for (int i = 0; i < channelCount; ++i)
        if (channels[i].monitored) {
            holdChannel(&channels[i]);
            return;
        }
}

void TrunkSys::holdNext() {
    ChannelRecord* first = nullptr;
    ChannelRecord* firstAfter = nullptr;
    bool passed = false;
    for (int i = 0; i < channelCount; ++i) {
        ChannelRecord& r = channels[i];
        if (r.monitored) {
            passed = true;
            continue;
        }
        if (!isActive(r)) continue;
        if (!first) first = &r;
        if (passed && !firstAfter) firstAfter = &r;
    }
    ChannelRecord* target = firstAfter ? firstAfter : first;
    if (target) holdChannel(target);
}

void TrunkSys::holdPrevious() {
    ChannelRecord* last = nullptr;
    ChannelRecord* lastBefore = nullptr;
    bool passed = false;
    for (int i = 0; i < channelCount; ++i) {
        ChannelRecord& r = channels[i];
        if (r.monitored) {
            passed = true;
            continue;
        }
        if (!isActive(r)) continue;
        last = &r;
        if (!passed) lastBefore = &r;
    }
    ChannelRecord* target = lastBefore ? lastBefore : last;
    if (target) holdChannel(target);
}

void TrunkSys::resumeSearch() {
    if (holdMode == 0) return;
    holdMode = 0;
    showHoldStatus();
    followBest();
}

void TrunkSys::holdId(DesigId id, int isPatch) {
    if (isPatch) {
        holdMode = 2;
        held = patches->findOrCreate(id, 0);
    } else {
        holdMode = 1;
        held = lookupGroup(id);
    }
    showHoldStatus();
}

GroupId TrunkSys::followedGroupId() {
    if (holdMode == 0) return followed && followed->kind == 'G' ? followed->id : 0;
    if (holdMode == 1) return held->id;
    return 0;
}

RadioId TrunkSys::followedRadioId() {
    if (holdMode == 0) {
        if (followed && followed->kind == 'I') return followed->id;
        return followedPartner ? followedPartner->id : 0;
    }
    if (holdMode == 3 || holdMode == 4) return held->id;
    return 0;
}

#include <cstdio>
#include <new>

#include "db/desig_lists.h"
#include "db/id_text.h"
#include "output/event_bus.h"
#include "startup/fatal_stop.h"
#include "trunk/channel_record.h"
#include "trunk/trunk_sys.h"

namespace {

void publishPatch(event::PatchAction action, std::uint32_t patch, bool msel, const Designation* g,
                  int sequence = -1, int option = -1) {
    EventBus& bus = eventBus();
    if (!bus.wanted()) return;
    event::Patch e;
    e.action = action;
    e.patch = patch;
    e.msel = msel;
    e.group = eventId(g);
    e.sequence = sequence;
    e.option = option;
    bus.publish(e);
}

struct MoveContext {
    TrunkSys* sys;
    patchedGroups* target;
    Designation* group;
};

// A group belongs to at most one patch: take it out of every other one.
void leaveOtherPatches(patchedGroups* q, void* context) {
    auto* c = static_cast<MoveContext*>(context);
    if (q->id == c->target->id || q->members.count == 0) return;
    if (q->members.find(c->group->id) != c->group) return;
    q->removeMember(c->group);
    char line[128];
    std::snprintf(line, sizeof line, "Remove from Patch/MSEL %s, group %s(%s)",
                  formatId(q->id).c_str(), formatId(c->group->id).c_str(), c->group->title);
    c->sys->logEventFor(line, 'p');
    publishPatch(event::PatchAction::memberRemoved, q->id, false, c->group);
}

struct SweepContext {
    TrunkSys* sys;
    unsigned lifetime;
};

void expireOne(patchedGroups* q, void* context) {
    auto* c = static_cast<SweepContext*>(context);
    expirePatch(c->sys, q, c->lifetime);
}

}  // namespace

void TrunkSys::addToPatch(PatchId patch, GroupId group, char letter, int msel, int sequence,
                          int option) {
    if (group <= kMaxStandardId) {
        char& agencyLetter = mapText[group >> 13];
        if (agencyLetter == '?' || (agencyLetter >= 'A' && agencyLetter <= 'N'))
            agencyLetter = letter;
        else if (agencyLetter >= 'a' && agencyLetter <= 'n')
            agencyLetter = static_cast<char>(letter + 32);
    }

    Designation* g = lookupGroup(group);
    g->lastNoted = now;
    patchesActive = 1;

    char line[128];
    patchedGroups* p = patches->find(patch);
    if (p) {
        if (p->members.find(g->id) != g) {
            p->addMember(g);
            std::snprintf(line, sizeof line, "%s id %s, group %s(%s)",
                          msel ? "Add2MSEL" : "Add2Patch", formatId(patch).c_str(),
                          formatId(group).c_str(), g->title);
            logEventFor(line, 'p');
            publishPatch(event::PatchAction::memberAdded, patch, msel != 0, g, sequence, option);
        }
    } else {
        p = new (std::nothrow) patchedGroups(patch, g);
        if (!p) fatalStop("failed to allocate class patchedGroups!");
        patches->insert(p);
        std::snprintf(line, sizeof line, "%s id %s, group %s(%s)", msel ? "New MSEL" : "New Patch",
                      formatId(patch).c_str(), formatId(group).c_str(), g->title);
        logEventFor(line, 'p');
        publishPatch(event::PatchAction::added, patch, msel != 0, g, sequence, option);
    }
    p->lastNoted = now;

    MoveContext context{this, p, g};
    patches->forEach(leaveOtherPatches, &context);
}

void TrunkSys::deletePatch(PatchId patch) {
    patchedGroups* p = findPatch(patch);
    // The delete word comes again and again: only the first takes it down.
    if (!p || p->members.count == 0) return;
    p->members.clear();
    char line[64];
    std::snprintf(line, sizeof line, "Delete Patch id %s", formatId(patch).c_str());
    logEventFor(line, 'p');
    publishPatch(event::PatchAction::deleted, patch, false, nullptr);
}

patchedGroups* TrunkSys::findPatch(PatchId id) {
    return patches->findOrCreate(id, 1);
}

void sweepPatches(TrunkSys* trunk) {
    if (trunk->patches->count == 0) return;
    unsigned lifetime;
    switch (options.optionCode('l')) {
        case 'x':
            lifetime = 3;
            break;
        case 'y':
            lifetime = 10;
            break;
        default:
            return;  // "inf": patches never lapse
    }
    trunk->patchesActive = 0;
    SweepContext context{trunk, lifetime};
    trunk->patches->forEach(expireOne, &context);
}

void expirePatch(TrunkSys* trunk, patchedGroups* q, unsigned lifetime) {
    if (q->members.count != 0 && static_cast<std::uint64_t>(now - q->lastNoted) > lifetime) {
        char line[64];
        std::snprintf(line, sizeof line, "patch id %s not present.", formatId(q->id).c_str());
        trunk->logEventFor(line, 'p');
        q->members.clear();
        publishPatch(event::PatchAction::lapsed, q->id, false, nullptr);
    }
    if (q->members.count != 0) trunk->patchesActive = 1;
}

#include "trunk/fact_applier.h"

#include <cstdio>

#include "db/desig_lists.h"
#include "db/id_text.h"
#include "output/event_bus.h"
#include "trunk/channel_record.h"
#include "trunk/trunk_sys.h"

TrunkApplier trunkApplier;
int singleChannelCount = 0;
const char* systemTypeName = kSystemTypeAtStart;

bool TrunkApplier::awaitingSystem() const {
    return !(trunkSys && trunkSys->identified);
}

namespace {

// Calls on a single-channel system arrive between the periodic messages, so the
// channel lines are brought up to date at once.
void postCallService() {
    if (singleChannelCount != 0 && trunkSys) trunkSys->periodicService();
}

}  // namespace

std::uint16_t groupCallType(bool digital, bool emergency, GroupId group) {
    std::uint16_t type = digital ? 0x10 : 0;
    bool patched = trunkSys && trunkSys->patchesActive && trunkSys->findPatch(group);
    if (emergency)
        type |= patched ? 4 : 2;
    else if (patched)
        type |= 3;
    return type;
}

void TrunkApplier::serviceDue() {
    if (trunkSys) trunkSys->periodicService();
}

void TrunkApplier::groupGrant(const GroupGrant& f) {
    if (!trunkSys) return;
    trunkSys->groupCall(f.lcn, f.group, f.caller, groupCallType(f.digital, f.emergency, f.group));
    postCallService();
}

void TrunkApplier::groupUpdate(const GroupUpdate& f) {
    if (!trunkSys) return;
    trunkSys->groupCallUpdate(f.lcn, f.group, groupCallType(f.digital, f.emergency, f.group));
}

void TrunkApplier::individualGrant(const IndividualGrant& f) {
    if (!trunkSys) return;
    trunkSys->individualCall(f.lcn, f.idA, f.idB, f.digital, 0, 0);
    postCallService();
}

void TrunkApplier::individualUpdate(const IndividualUpdate& f) {
    if (trunkSys) trunkSys->individualCallUpdate(f.lcn, f.radio, f.digital, f.flagF, 0);
}

void TrunkApplier::patchJoin(const PatchJoin& f) {
    // The patch id is a group of its own, joined first.
    if (trunkSys) trunkSys->addToPatch(f.patch, f.patch, '0', f.msel, f.sequence, f.option);
    if (trunkSys) trunkSys->addToPatch(f.patch, f.group, '0', f.msel, f.sequence, f.option);
}

void TrunkApplier::affiliation(const Affiliation& f) {
    if (trunkSys) trunkSys->noteAffiliation(f.radio, f.group);
}

void TrunkApplier::siteId(const SiteId& f) {
    systemKeyed = f.keyed;
    // May replace the tracked system: every later test looks at the current one.
    noteSystemId(f.site);  // six bits: a standard site id
}

void TrunkApplier::controlChannel(const ControlChannel& f) {
    if (trunkSys) trunkSys->noteControlChannel(f.lcn);
}

void TrunkApplier::singleChannelSite() {
    if (trunkSys && singleChannelCount < 8 && ++singleChannelCount == 8)
        systemTypeName = "E/GE Single Channel";
}

void TrunkApplier::networkedSite() {
    if (trunkSys) trunkSys->networked = 1;
    systemTypeName = "E/GE Networked";
}

void TrunkApplier::systemInfo(const SystemInfo& f) {
    eaSystemKnown = true;
    eaSystemId = f.systemId;
    if (f.lcn != 0 && trunkSys && trunkSys->extendedAddressing) trunkSys->noteControlChannel(f.lcn);
}

void TrunkApplier::eaSite(const EaSite& f) {
    // The site alone does not name the system: sites are numbered per system.
    if (!eaSystemKnown) return;
    systemKeyed = f.keyed;
    const std::uint32_t key = eaSystemKey(eaSystemId, f.site);
    noteSystemId(key, static_cast<std::int32_t>(f.flags));
    if (trunkSys && trunkSys->systemId == key) {
        // The status line's type field: the flavour, the key and the site.
        static char name[24];
        std::snprintf(name, sizeof name, "%s site %u", f.keyed ? "EA/ESK" : "EA",
                      static_cast<unsigned>(f.site));
        systemTypeName = name;
    }
}

void TrunkApplier::adjacentSite(const AdjacentSite& f) {
    if (!trunkSys || !trunkSys->extendedAddressing) return;
    // Index 0 is the table's length or a reset, not a neighbour.
    if (f.index == 0 || f.index >= 16) return;
    const std::uint32_t seen = f.site << 8 | (f.lcn + 1u);
    std::uint32_t& known = trunkSys->adjacentSites[f.index];
    if (known == seen) return;
    known = seen;
    char line[80];
    std::snprintf(line, sizeof line, "Adjacent site %u on LCN %u", static_cast<unsigned>(f.site),
                  static_cast<unsigned>(f.lcn));
    trunkSys->logEvent(line, 'd');
    EventBus& bus = eventBus();
    if (bus.wanted()) bus.publish(event::AdjacentSite{f.site, f.lcn, f.index});
}

void TrunkApplier::patchDelete(const PatchDelete& f) {
    if (trunkSys) trunkSys->deletePatch(f.patch);
}

namespace {

// The kinds of unit command the repeat memory tells apart.
enum : std::uint32_t { kEnableCommand = 0, kStatusCommand = 1 };

void publishUnit(const Designation* r, event::UnitAction command, std::int32_t status) {
    EventBus& bus = eventBus();
    if (!bus.wanted()) return;
    event::UnitCommand e;
    e.radio = eventId(r);
    e.command = command;
    e.status = status;
    bus.publish(e);
}

}  // namespace

void TrunkApplier::unitStatus(const UnitStatus& f) {
    if (!trunkSys) return;
    Designation* r = trunkSys->lookupRadio(f.radio);
    r->lastNoted = now;
    if (!trunkSys->unitCommands.isNew(f.radio, kStatusCommand, f.status, now)) return;
    char line[96];
    std::snprintf(line, sizeof line, "Unit %s(%.25s) status %u%s", formatId(f.radio).c_str(),
                  r->title, static_cast<unsigned>(f.status), f.status == 248 ? " (request)" : "");
    trunkSys->logEvent(line, 'd');
    publishUnit(r, event::UnitAction::status, static_cast<std::int32_t>(f.status));
}

void TrunkApplier::unitEnable(const UnitEnable& f) {
    if (!trunkSys) return;
    static const char* const kWhat[4] = {"temporary disable", "corrupt personality",
                                         "revoke logical ID", "re-enable"};
    static const event::UnitAction kCommand[4] = {
        event::UnitAction::temporaryDisable, event::UnitAction::corruptPersonality,
        event::UnitAction::revokeLogicalId, event::UnitAction::reEnable};
    Designation* r = trunkSys->lookupRadio(f.radio);
    r->lastNoted = now;
    const std::uint32_t qualifier = f.qualifier & 3;
    if (!trunkSys->unitCommands.isNew(f.radio, kEnableCommand, qualifier, now)) return;
    char line[96];
    std::snprintf(line, sizeof line, "Unit %s(%.25s) %s", formatId(f.radio).c_str(), r->title,
                  kWhat[qualifier]);
    trunkSys->logEvent(line, 'd');
    publishUnit(r, kCommand[qualifier], -1);
}

#include "trunk/fact_applier.h"

#include "decode/dispatcher.h"
#include "trunk/trunk_sys.h"

TrunkApplier trunkApplier;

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
    if (trunkSys) trunkSys->addToPatch(f.patch, f.patch, '0', f.msel);
    if (trunkSys) trunkSys->addToPatch(f.patch, f.group, '0', f.msel);
}

void TrunkApplier::affiliation(const Affiliation& f) {
    if (trunkSys) trunkSys->noteAffiliation(f.radio, f.group);
}

void TrunkApplier::siteId(const SiteId& f) {
    // May replace the tracked system: every later test looks at the current one.
    noteSystemId(static_cast<std::uint16_t>(f.site));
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

// Applies the facts of the control channel to the live model: the one place that
// calls the tracked system for them.
#pragma once

#include "decode/trunk_facts.h"

class TrunkApplier : public TrunkFactSink {
  public:
    void serviceDue() override;
    void groupGrant(const GroupGrant& f) override;
    void groupUpdate(const GroupUpdate& f) override;
    void individualGrant(const IndividualGrant& f) override;
    void individualUpdate(const IndividualUpdate& f) override;
    void patchJoin(const PatchJoin& f) override;
    void affiliation(const Affiliation& f) override;
    void siteId(const SiteId& f) override;
    void controlChannel(const ControlChannel& f) override;
    void singleChannelSite() override;
    void networkedSite() override;
    void systemInfo(const SystemInfo& f) override;
    void eaSite(const EaSite& f) override;
    void adjacentSite(const AdjacentSite& f) override;
    void patchDelete(const PatchDelete& f) override;
    void unitStatus(const UnitStatus& f) override;
    void unitEnable(const UnitEnable& f) override;
    // No system, or the placeholder before one is heard.
    bool awaitingSystem() const override;

    // The system id of the EA system words, once one was heard: with the site
    // word it names the system.
    bool eaSystemKnown = false;
    std::uint32_t eaSystemId = 0;
};

extern TrunkApplier trunkApplier;

// The call-type value of a group call: 0x10 for a
// digital call, then the emergency and patch kinds from the current system's
// patch state.
std::uint16_t groupCallType(bool digital, bool emergency, GroupId group);

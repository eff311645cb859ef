// What the control channel says about the trunked system, read out of its
// messages: plain values, handed to a sink. Interpreting a message and applying
// it to the live model are two steps; the interpreters know bits, the applier
// knows the model.
#pragma once

#include <cstdint>

#include "db/ids.h"

// A group call assigned to a channel.
struct GroupGrant {
    std::uint16_t lcn = 0;
    GroupId group = 0;
    RadioId caller = 0;
    bool digital = false;
    bool emergency = false;
};

// A channel update repeating a running group call.
struct GroupUpdate {
    std::uint16_t lcn = 0;
    GroupId group = 0;
    bool digital = false;
    bool emergency = false;
};

// A call between two radios assigned to a channel: idA from the second message of
// the pair, idB from the first.
struct IndividualGrant {
    std::uint16_t lcn = 0;
    RadioId idA = 0;
    RadioId idB = 0;
    bool digital = false;
};

// A channel update naming one radio of an individual call.
struct IndividualUpdate {
    std::uint16_t lcn = 0;
    RadioId radio = 0;
    bool digital = false;
    bool flagF = false;  // shown as the call-type code "F "
};

// A group joined to a patch (or, with msel, a multi-select); the patch id names a
// group of its own.
struct PatchJoin {
    PatchId patch = 0;
    GroupId group = 0;
    bool msel = false;
    // Extended Addressing: the word's sequence number and option (-1: none).
    std::int32_t sequence = -1;
    std::int32_t option = -1;
};

// A radio logged on to a group; group 0 is leaving.
struct Affiliation {
    RadioId radio = 0;
    GroupId group = 0;
};

// The site heard on the control channel: what names the tracked system.
struct SiteId {
    std::uint32_t site = 0;
    bool keyed = false;  // heard with the system key on
};

// The channel the site's control messages come on.
struct ControlChannel {
    std::uint16_t lcn = 0;
};

// Extended Addressing: the system information word, with the system's 16-bit id
// and the LCN of this control channel (0 when it is not given).
struct SystemInfo {
    std::uint32_t systemId = 0;
    std::uint16_t lcn = 0;
    bool keyed = false;  // heard with the system key on
};

// Extended Addressing: the site word, with its 10-bit site number (the high bits
// of the wider reading are kept, as peers disagree on the width) and the flag
// bits that follow it, as heard.
struct EaSite {
    std::uint32_t site = 0;
    std::uint32_t flags = 0;  // bits 11-5 of the word
    bool keyed = false;       // heard with the system key on
};

// A neighbour of this site, with its control channel.
struct AdjacentSite {
    std::uint32_t site = 0;
    std::uint16_t lcn = 0;
    std::uint16_t index = 0;
};

// A patch or dynamic regroup taken down.
struct PatchDelete {
    PatchId patch = 0;
};

// A unit's status message (248 asks for a status).
struct UnitStatus {
    RadioId radio = 0;
    std::uint32_t status = 0;
};

// A unit disabled or enabled by the system.
struct UnitEnable {
    RadioId radio = 0;
    std::uint32_t qualifier = 0;  // 0 temporary disable, 1 corrupt personality,
                                  // 2 revoke logical id, 3 re-enable
};

class TrunkFactSink {
  public:
    virtual ~TrunkFactSink() = default;
    // Every 8th good message: the model's service pass is due.
    virtual void serviceDue() = 0;
    virtual void groupGrant(const GroupGrant& f) = 0;
    virtual void groupUpdate(const GroupUpdate& f) = 0;
    virtual void individualGrant(const IndividualGrant& f) = 0;
    virtual void individualUpdate(const IndividualUpdate& f) = 0;
    virtual void patchJoin(const PatchJoin& f) = 0;
    virtual void affiliation(const Affiliation& f) = 0;
    virtual void siteId(const SiteId& f) = 0;
    virtual void controlChannel(const ControlChannel& f) = 0;
    // A site message of the single-channel form (after its site id).
    virtual void singleChannelSite() = 0;
    // A site message of the networked form.
    virtual void networkedSite() = 0;
    virtual void systemInfo(const SystemInfo& f) = 0;
    virtual void eaSite(const EaSite& f) = 0;
    virtual void adjacentSite(const AdjacentSite& f) = 0;
    virtual void patchDelete(const PatchDelete& f) = 0;
    virtual void unitStatus(const UnitStatus& f) = 0;
    virtual void unitEnable(const UnitEnable& f) = 0;
    // True while the facts would go to a placeholder system (the live model
    // before a system is heard): the interpreters then keep all but the site
    // facts back. Any other sink takes every fact.
    virtual bool awaitingSystem() const { return false; }
};

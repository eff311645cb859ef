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
};

// A radio logged on to a group; group 0 is leaving.
struct Affiliation {
    RadioId radio = 0;
    GroupId group = 0;
};

// The site heard on the control channel: what names the tracked system.
struct SiteId {
    std::uint32_t site = 0;
};

// The channel the site's control messages come on.
struct ControlChannel {
    std::uint16_t lcn = 0;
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
};

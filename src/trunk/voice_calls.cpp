// Voice call events of the control channel: channel assignments and the channel
// updates repeated while a call lasts.
#include <cstdio>
#include <cstring>

#include "db/desig_lists.h"
#include "db/designation.h"
#include "db/id_text.h"
#include "platform/clock.h"
#include "trunk/channel_record.h"
#include "trunk/trunk_sys.h"

namespace {

// Call-type bits the individual events carry: a digital or lower-case call ranks as
// one from its first message, so it is never followed unless digital calls are allowed.
constexpr std::uint16_t kDigitalBit = 16;
constexpr std::uint16_t kUpdateFlagBit = 32;
constexpr std::uint16_t kLowerCaseBit = 8;

void note(Designation* d) {
    d->lastNoted = now;
}

bool isUnknown(const Designation* d) {
    return std::strcmp(d->title, "?") == 0;
}

std::uint16_t flagBits(int digital, int updateFlag, int lowerCase) {
    std::uint16_t bits = 0;
    if (digital) bits |= kDigitalBit;
    if (lowerCase) bits |= kLowerCaseBit;
    if (updateFlag) bits |= kUpdateFlagBit;
    return bits;
}

bool isPatchCall(std::uint16_t callType) {
    int kind = callType & 7;
    return kind == 3 || kind == 4;
}

// A radio as the events name it when the screen does not look it up: its entry
// if it has one, else the title a looked-up caller of `group` would be given;
// nothing is added to the lists.
event::Id heardRadio(TrunkSys& sys, RadioId id, const Designation* group) {
    event::Id e;
    e.id = id;
    e.kind = 'I';
    const Designation* d = sys.radios->findOrCreate(id, 1);
    if (d && !isUnknown(d)) {
        e.title = d->title;
    } else if (group && !isUnknown(group)) {
        char title[80];
        std::snprintf(title, sizeof title, "New@G:%s/%.25s", formatId(group->id).c_str(),
                      group->title);
        e.title = std::string(title).substr(0, 25);
    } else {
        e.title = "?";
    }
    return e;
}

}  // namespace

void TrunkSys::individualCall(std::uint16_t lcn, RadioId idA, RadioId idB, int digital,
                              int updateFlag, int lowerCase) {
    ChannelRecord* r = channelFor(lcn);
    if (r == nullptr) return;
    Designation* destination;
    Designation* callerId = nullptr;
    if (verbose) {
        destination = lookupRadio(idA);
        note(destination);
        callerId = lookupRadio(idB);
        callerId->mapLetter = '0';
        note(callerId);
    } else {
        destination = lookupRadio(idB);
        note(destination);
    }
    destination->mapLetter = '0';
    r->callType = flagBits(digital, updateFlag, lowerCase);
    r->heardDestination = verbose ? event::Id{} : heardRadio(*this, idA, nullptr);
    r->heardCaller = verbose ? event::Id{} : heardRadio(*this, idB, nullptr);
    r->setActivity('I', destination, callerId);
    r->noteCallIds();  // a radio heard that the screen's ids leave out
    r->refreshed = 1;
}

void TrunkSys::individualCallUpdate(std::uint16_t lcn, RadioId id, int digital, int updateFlag,
                                    int lowerCase) {
    ChannelRecord* r = channelFor(lcn);
    if (r == nullptr) return;
    Designation* d = lookupRadio(id);
    d->mapLetter = '0';
    note(d);
    if (r->activity == 'I') {
        if (d == r->destination || (r->caller != nullptr && d == r->caller)) {
            // the running call, heard again
        } else if (r->caller == nullptr) {
            r->callType = flagBits(digital, updateFlag, lowerCase);
            r->setActivity('I', r->destination, d);
        } else {
            r->releaseChannel();
            r->heardDestination = r->heardCaller = event::Id{};
            r->callType = flagBits(digital, updateFlag, lowerCase);
            r->setActivity('I', d, nullptr);
        }
    } else {
        r->releaseChannel();
        r->heardDestination = r->heardCaller = event::Id{};
        r->callType = flagBits(digital, updateFlag, lowerCase);
        r->setActivity('I', d, nullptr);
    }
    r->refreshed = 1;
}

namespace {

// The destination of a group call: the active patch for patch call types, else the group.
Designation* callDestination(TrunkSys& sys, GroupId group, std::uint16_t callType) {
    Designation* g = nullptr;
    if (isPatchCall(callType)) g = sys.findPatch(group);
    if (g == nullptr) g = sys.lookupGroup(group);
    note(g);
    return g;
}

}  // namespace

void TrunkSys::groupCall(std::uint16_t lcn, GroupId group, RadioId callerId,
                         std::uint16_t callType) {
    ChannelRecord* r = channelFor(lcn);
    if (r == nullptr) return;
    Designation* g = callDestination(*this, group, callType);
    Designation* c = nullptr;
    if (verbose) {
        c = lookupRadio(callerId);
        note(c);
        g->mapLetter = '0';
        c->mapLetter = '0';
        if (isUnknown(c) && !isUnknown(g)) {
            // Name an unknown talker after the group it was first heard on.
            std::snprintf(titleText, sizeof titleText, "New@G:%s/%.25s", formatId(g->id).c_str(),
                          g->title);
            std::snprintf(c->title, sizeof c->title, "%.25s", titleText);
        }
    } else {
        g->mapLetter = '0';
    }
    r->callType = callType;
    r->heardDestination = event::Id{};
    r->heardCaller = verbose ? event::Id{} : heardRadio(*this, callerId, g);
    r->setActivity('G', g, c);
    r->noteCallIds();  // a radio heard that the screen's ids leave out
    r->refreshed = 1;
}

void TrunkSys::groupCallUpdate(std::uint16_t lcn, GroupId group, std::uint16_t callType) {
    ChannelRecord* r = channelFor(lcn);
    if (r == nullptr) return;
    Designation* g = callDestination(*this, group, callType);
    g->mapLetter = '0';
    if (r->activity != 'G' || g != r->destination) {
        r->releaseChannel();
        r->heardDestination = r->heardCaller = event::Id{};
        r->callType = callType;
        r->setActivity('G', g, nullptr);
    }
    r->refreshed = 1;
}

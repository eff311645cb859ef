#include <cstdio>
#include <cstring>

#include "db/desig_lists.h"
#include "db/id_text.h"
#include "output/event_bus.h"
#include "trunk/channel_record.h"
#include "trunk/system_file.h"
#include "trunk/trunk_sys.h"

namespace {

// An unknown radio heard with a named group is named after it until the user
// gives it a title of its own.
void nameAfterGroup(TrunkSys& sys, Designation* radio, const Designation* group) {
    if (std::strcmp(radio->title, "?") != 0 || std::strcmp(group->title, "?") == 0) return;
    std::snprintf(sys.titleText, sizeof sys.titleText, "New@G:%s/%.25s",
                  formatId(group->id).c_str(), group->title);
    std::memcpy(radio->title, sys.titleText, 25);
    radio->title[25] = 0;
}

}  // namespace

void TrunkSys::noteAffiliation(RadioId radio, GroupId group) {
    if (radio == lastAffRadio && group == lastAffGroup &&
        static_cast<std::uint64_t>(now - lastAffTime) <= 5)
        return;
    Designation* g = group != 0 ? lookupGroup(group) : nullptr;
    Designation* r = lookupRadio(radio);
    r->lastNoted = now;
    if (g) {
        g->lastNoted = now;
        nameAfterGroup(*this, r, g);
    }
    lastAffRadio = radio;
    lastAffGroup = group;
    lastAffTime = now;

    char line[128];
    if (g)
        std::snprintf(line, sizeof line, "%*.*s %s Af-> %s %-*.*s", 25, 25, r->title,
                      formatId(radio).c_str(), formatId(g->id).c_str(), 25, 25, g->title);
    else
        std::snprintf(line, sizeof line, "%*.*s %s Unaf      %-*.*s", 25, 25, r->title,
                      formatId(radio).c_str(), 25, 25, "");
    logEventFor(line, 'a');
    EventBus& bus = eventBus();
    if (bus.wanted()) bus.publish(event::Affiliation{eventId(r), eventId(g)});
}

void TrunkSys::noteControlChannel(std::uint16_t lcn) {
    bool known = false;
    bool moved = false;
    std::uint16_t previous = 0;
    for (int i = 0; i < channelCount; ++i) {
        if (channels[i].state == stateControl && channels[i].lcn != lcn) previous = channels[i].lcn;
        if (channels[i].lcn == lcn && channels[i].state != stateControl) moved = true;
    }
    for (int i = 0; i < channelCount; ++i) {
        ChannelRecord& r = channels[i];
        if (r.lcn == lcn) {
            known = true;
            r.markControl();
            if (planLetter == '-') {
                char c = r.freqText[3];
                planLetter = (c == '8' || c == '9') ? c : '0';
                if (sysFile) sysFile->plan = planLetter;
            }
        } else if (r.state == stateControl) {
            r.releaseChannel();
        }
    }
    if (!known) addChannel(lcn, 2);
    EventBus& bus = eventBus();
    if (moved && bus.wanted()) {
        event::ControlChannel e;
        e.lcn = lcn;
        e.previousLcn = previous;
        for (int i = 0; i < channelCount; ++i)
            if (channels[i].lcn == lcn) e.frequencyHz = channels[i].frequencyHz;
        bus.publish(e);
    }
}

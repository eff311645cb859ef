// The channel table of the current system: finding a channel's record, adding
// records for LCNs heard often enough, and keeping each ID on one channel.
#include <cstdio>

#include "output/event_bus.h"
#include "platform/console.h"
#include "scanner/scanner.h"
#include "trunk/channel_record.h"
#include "trunk/model_view.h"
#include "trunk/trunk_sys.h"

namespace {

constexpr int kMaxChannels = 28;
constexpr int kSightingSlots = 1024;

}  // namespace

ChannelRecord* TrunkSys::channelFor(std::uint16_t lcn) {
    if (channels == nullptr) return nullptr;
    for (int i = 0; i < channelCount; ++i)
        if (channels[i].lcn == lcn) return &channels[i];
    return addChannel(lcn, 3);
}

ChannelRecord* TrunkSys::addChannel(std::uint16_t lcn, int needed) {
    if (channels == nullptr || lcn >= kSightingSlots) return nullptr;
    std::uint16_t& seen = channelSightings[lcn];
    if (seen == 0) {
        seen = 1;
        return nullptr;
    }
    if (seen + 1 < needed) {
        ++seen;
        return nullptr;
    }
    if (channelCount >= kMaxChannels) {
        modelView().tableFull();
        return nullptr;
    }

    modelView().logShrinks(detailLog);
    seen = 0;

    int j = 0;
    while (j < channelCount && channels[j].lcn <= lcn) ++j;

    // The scanner holds its channel by address; when that record moves, the scanner
    // goes with it, and so does its marker, which the line drawing never touches.
    int tunedIndex = -1;
    if (scanner != nullptr && scanner->current != nullptr) {
        for (int i = j; i < channelCount; ++i)
            if (scanner->current == &channels[i]) tunedIndex = i;
    }

    for (int i = channelCount - 1; i >= j; --i) {
        ChannelRecord& moved = channels[i + 1];
        moved.moveFrom(channels[i]);
        ++moved.screenRow;
        moved.drawChannel();
    }

    if (tunedIndex >= 0) {
        ChannelRecord& tuned = channels[tunedIndex + 1];
        scanner->current = &tuned;
        modelView().markerMoved(channels[tunedIndex], tuned);
    }

    ChannelRecord& added = channels[j];
    added.initChannel(j, lcn, -1, nullptr, planLetter);
    if (scanner != nullptr) scanner->buildTuneCommand(added);
    ++channelCount;
    EventBus& bus = eventBus();
    if (bus.wanted()) bus.publish(event::ChannelAdded{added.lcn, added.frequencyHz, channelCount});
    return &added;
}

void TrunkSys::detachDesignation(Designation* d) {
    if (channels == nullptr || d == nullptr) return;
    for (int i = 0; i < channelCount; ++i)
        if (channels[i].removeFromChannel(d)) return;
}

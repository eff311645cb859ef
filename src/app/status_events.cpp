#include "app/status_events.h"

#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/outputs.h"
#include "decode/dispatcher.h"
#include "decode/message_decoder.h"
#include "iq/iq_status.h"
#include "output/event_bus.h"
#include "platform/platform_messages.h"
#include "startup/iq_settings.h"

namespace {

bool qualityPublished = false;
Seconds lastQuality = 0;
std::size_t warningsPublished = 0;

}  // namespace

void publishQualityIfDue(Seconds t) {
    EventBus& bus = eventBus();
    if (!bus.wanted()) return;
    if (qualityPublished && static_cast<std::uint64_t>(t - lastQuality) < kQualityEventInterval)
        return;
    qualityPublished = true;
    lastQuality = t;
    event::Quality q;
    q.good = goodMessages;
    q.bad = badMessages;
    const double all = static_cast<double>(goodMessages) + badMessages;
    q.accuracy = all > 0 ? 100.0 * goodMessages / all : 0.0;
    q.dataLost = dataLost;
    const MessageDecoder* d = currentDecoder();
    q.frameSync = d && d->frameSync != 0;
    q.eventsDropped = outputsDropped();
    if (iqRunning.load()) {
        q.iq = true;
        q.carrierOffsetHz = iqCarrierOffsetHz.load();
        q.ppm = iqPpmEstimate(q.carrierOffsetHz, iqSettings.controlHz, iqSettings.ppm);
    }
    bus.publish(q);
}

void publishNewWarnings() {
    const std::size_t count = platformWarningCount();
    if (count == warningsPublished) return;
    if (count < warningsPublished) warningsPublished = 0;  // the list was cleared
    const std::vector<std::string> all = platformWarnings();
    EventBus& bus = eventBus();
    for (std::size_t i = warningsPublished; i < all.size(); ++i)
        if (bus.wanted()) bus.publish(event::Warning{all[i]});
    warningsPublished = all.size();
}

void resetStatusEvents() {
    qualityPublished = false;
    lastQuality = 0;
    // Warnings of the start-up (a rig or a port that cannot be opened) are told too.
    warningsPublished = 0;
}

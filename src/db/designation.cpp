#include "db/designation.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "db/desig_lists.h"
#include "db/id_text.h"

namespace {

// Both texts are program-wide: the caller uses one before asking for the next.
char idTextBuffer[32];
char lastNotedBuffer[64];

}  // namespace

Designation::Designation() : lastNoted(now) {}

void Designation::setAll(DesigId newId, std::uint8_t newColor, std::uint8_t newPrio,
                         const char* newTitle, Seconds newLastNoted, std::uint32_t newHits) {
    id = newId;
    color = newColor;
    prio = newPrio;
    std::strncpy(title, newTitle, sizeof title - 1);
    title[sizeof title - 1] = '\0';
    lastNoted = newLastNoted;
    hits = newHits;
}

const char* Designation::idText() const {
    if (mapLetter >= 'A' && mapLetter <= 'N') {
        const AgencyScheme& s = agencyScheme(mapLetter);
        auto part = [this](unsigned mask, unsigned shift) {
            return static_cast<short>((id >> shift) & mask);
        };
        std::snprintf(idTextBuffer, sizeof idTextBuffer, "%.1hd %02hd-%02hd",
                      part(s.agencyMask, s.agencyShift), part(s.fleetMask, s.fleetShift),
                      part(s.subfleetMask, s.subfleetShift));
    } else if (kind == 'P') {
        std::snprintf(idTextBuffer, sizeof idTextBuffer, "Patch=%s", formatId(id).c_str());
    } else {
        // Copied whole (it ends within its 12 bytes): drawn with every channel line.
        const IdText t = formatId(id, IdPad::Decimal);
        static_assert(sizeof t.text <= sizeof idTextBuffer);
        std::memcpy(idTextBuffer, t.text, sizeof t.text);
    }
    return idTextBuffer;
}

const char* Designation::lastNotedText() const {
    std::time_t t = static_cast<std::time_t>(lastNoted);
    std::tm local{};
    if (localtime_r(&t, &local)) {
        std::snprintf(lastNotedBuffer, sizeof lastNotedBuffer, "%02d/%02d/%04d,%02d:%02d\n",
                      local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, local.tm_hour,
                      local.tm_min);
    } else {
        // A time the calendar cannot express still gives a well-formed line.
        std::snprintf(lastNotedBuffer, sizeof lastNotedBuffer, "00/00/0000,00:00\n");
    }
    return lastNotedBuffer;
}

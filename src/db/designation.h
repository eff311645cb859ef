// One group, radio or patch of the ID database.
#pragma once

#include <cstdint>

#include "db/ids.h"
#include "platform/clock.h"

struct Designation {
    Designation();  // lastNoted = now, colour 7, mapLetter '?', kind 'I', title "?"

    void setAll(DesigId id, std::uint8_t color, std::uint8_t prio, const char* title,
                Seconds lastNoted, std::uint32_t hits);
    // Display text of the id (one program-wide buffer, overwritten by the next call).
    const char* idText() const;
    // "mm/dd/yyyy,hh:mm\n" in local time (one program-wide buffer).
    const char* lastNotedText() const;

    Seconds lastNoted;
    std::uint32_t hits = 0;
    DesigId id = 0;
    std::uint8_t prio = 0;
    std::uint8_t color = 7;  // bits 0-3 colour, +16 blink, +32 alert tone
    char mapLetter = '?';
    char kind = 'I';  // 'I' radio, 'G' group, 'P' patch
    char title[26] = "?";
};

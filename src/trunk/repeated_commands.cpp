#include "trunk/repeated_commands.h"

bool RepeatedCommands::isNew(std::uint32_t unit, std::uint32_t kind, std::uint32_t value,
                             Seconds when) {
    Heard* slot = nullptr;
    for (Heard& h : heard_) {
        if (h.used && h.unit == unit && h.kind == kind) {
            slot = &h;
            break;
        }
    }
    if (slot) {
        const bool repeat = slot->value == value && when - slot->last <= kRepeatWindow;
        slot->value = value;
        slot->last = when;
        return !repeat;
    }
    // A free place, else the one unheard the longest.
    slot = &heard_[0];
    for (Heard& h : heard_) {
        if (!h.used) {
            slot = &h;
            break;
        }
        if (h.last < slot->last) slot = &h;
    }
    *slot = Heard{unit, kind, value, when, true};
    return true;
}

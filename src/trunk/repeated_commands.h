// The commands a site sends to one unit (disable, enable, status) come again
// and again while they stand; the page log and the events tell each once.
#pragma once

#include <cstdint>

#include "platform/clock.h"

class RepeatedCommands {
  public:
    // Heard again within this long of its last hearing, the same command is a
    // repetition; a pause longer than this makes it news again.
    static constexpr Seconds kRepeatWindow = 60;
    static constexpr int kKept = 32;  // units remembered; the longest unheard goes first

    // True when the command (its kind and value) to the unit is news: not the
    // one last heard for that unit and kind, or heard after a longer pause.
    bool isNew(std::uint32_t unit, std::uint32_t kind, std::uint32_t value, Seconds when);

  private:
    struct Heard {
        std::uint32_t unit = 0, kind = 0, value = 0;
        Seconds last = 0;
        bool used = false;
    };
    Heard heard_[kKept];
};

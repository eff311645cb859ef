// The Fmt display option, as the tracking code needs it.
#pragma once

#include "ui/option_line.h"

// True while ids are shown and typed in hexadecimal.
inline bool idsInHex() {
    return options.optionCode('f') == 'v';
}

// The screen model shown on a terminal through ncurses: 16 foreground colours
// on black, blink, hidden/block/underline cursor, keys as PC codes.
#pragma once

#include <memory>
#include <string>

#include "platform/console.h"

// Null when standard output is not a terminal or the terminal type is unknown.
// The terminal is given back (size, modes, cursor) by restore(), by the
// destructor, or at exit, whichever comes first.
// The terminal type (TERM) tells whether it takes the cursor-style sequences.
std::unique_ptr<Renderer> makeTerminalRenderer(const std::string& terminalType);

// Choosing how the screen is shown, and the screen dump of the exit path.
#pragma once

#include <string>

// Headless when asked (TRACKSCREEN=NONE); otherwise the terminal renderer when
// standard output is a terminal, else headless. True when the terminal renderer
// is in use.
bool selectRenderer(bool headless, const std::string& terminalType);
// The last choice found no terminal to show on or take keys from (false before
// any choice).
bool runsWithoutTerminal();

// TRACKSCREENDUMP=FILE: the screen as text lines to FILE and with colours to
// FILE.colour; called just before the exit clean-up. False (with a warning)
// when it was asked for and could not be written.
bool writeScreenDumpIfAsked(const std::string& path);

// Keys of a curses terminal as the PC codes readKey promises: characters as
// themselves, an extended key as 0 followed by its scan code.
#pragma once

// Writes 0, 1 or 2 codes to out and returns how many.
int mapTerminalKey(int cursesKey, int out[2]);

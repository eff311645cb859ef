// The program-wide state (model, interpreters, keys, options, the settings that
// change at run time) as it is when the program starts. Every fixture that builds
// a model, feeds the interpreters or presses keys calls it first, then sets what
// its tests need: a new global gets its start value here, once.
#pragma once

// Does not draw, touch the screen model or delete objects: a fixture that made a
// TrunkSys or a decoder deletes it itself; the pointers to them are cleared.
void resetProgramState();

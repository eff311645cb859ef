// The one way to stop on an unrecoverable condition, and the wait for Return that
// it and the start-up messages use.
#pragma once

#include <string>

// Stop on an unrecoverable condition: the text and "!" on row 10, "hit return...",
// a wait for Return, exit status 1 (the exit clean-up runs if registered).
[[noreturn]] void fatalStop(const char* text);
// The same, with what the user needs to know beside the fixed text (the file and
// the system's reason, say): shown under "hit return..." and on standard error.
[[noreturn]] void fatalStop(const char* text, const std::string& detail);
// "NAME: reason" for a file the system refused, from an errno value.
std::string fileProblem(const std::string& name, int error);
// Fuzz targets and tests only: a handler that fatalStop calls first, so that one
// that throws keeps the process alive for the next input. The program sets none.
void setFatalStopHandler(void (*handler)(const char* text));
// Reads standard input until a carriage return or line feed (or its end).
int waitForReturn();
// The exit clean-up marks the program as exiting, so that a fatal stop during it
// gives the terminal back and ends at once instead of running the clean-up again.
void noteProgramExiting();
bool programExiting();

// Problems of the platform stand-ins (a serial device that cannot be opened, a
// driver that cannot report modem-line changes) go to standard error and stay
// queryable, so the program can also show them on its response line.
#pragma once

#include <string>
#include <vector>

// Print the text on standard error, or hold it until the terminal is given back
// when a full-screen renderer owns the terminal; keep it in the list.
void platformWarning(const std::string& text);
// Every warning given so far, oldest first.
std::vector<std::string> platformWarnings();
// The last one, or empty.
std::string newestPlatformWarning();
// How many that is, without a lock (a main loop looks at it every pass).
std::size_t platformWarningCount();

// While held, warnings are kept instead of printed (a full-screen renderer would
// have its picture torn by them); releasing prints the kept ones.
void holdPlatformWarnings();
void releasePlatformWarnings();

// The problem of a COM port's line (1 to 4), empty when the line is fine.
std::string serialLineProblem(int comNumber);
void setSerialLineProblem(int comNumber, const std::string& text);

// Forget every warning and problem (tests).
void clearPlatformWarnings();

// Helpers shared by the unit tests.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"

// A fresh 43-row headless screen, cleared, cursor at 1,1, colour 7.
void resetScreen(int rows = 43);
// Text of row `row` from column `col`, `len` characters.
std::string screenText(int row, int col, int len);
// Colour byte at a cell.
int screenColour(int row, int col);
// A fresh empty temporary directory, removed with what is in it when the test
// program exits (CALLHOUND_KEEP_TEST_DIRS=1 keeps it).
std::string makeTempDir();
// A whole file's bytes in one read (empty when it cannot be read): captures run
// to megabytes, which a byte-at-a-time stream copy reads slowly in a sanitizer build.
std::vector<std::uint8_t> fileBytes(const std::string& path);
// The calling thread's id, for threadSyscall.
pid_t currentThreadId();
// The system call a thread of this process sits in (as numbered in <sys/syscall.h>),
// or -1 while it runs: how a test knows that a thread is blocked where it should be.
long threadSyscall(pid_t tid);
// A parameterised case's name made from a text of it: letters and digits kept,
// each word capitalised, '-' as "Minus" and a decimal point as 'p'.
std::string caseName(const std::string& text);

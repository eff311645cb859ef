// Shared set-up of the libFuzzer targets.
//
// The program ends on an unrecoverable condition (fatalStop); a fuzz target must
// live on for the next input. Here a fatal stop throws FatalStopped. Files the
// stopped code left open are closed, as the end of the process would close them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct FatalStopped {
    std::string text;
};

// Once per process: a fresh working folder (on a memory file system when there is
// one), no keyboard, standard output discarded, local time UTC, a 43-row headless
// screen, and fatal stops that throw FatalStopped. The fuzzer's own arguments
// (corpus folders, artifact prefix) are made absolute first.
void fuzzSetUp(int* argc, char*** argv);

// The input as the file `name` in the working folder.
void writeInput(const char* name, const std::uint8_t* data, std::size_t size);

// Runs body; a fatal stop in it is caught and returned in `text`. False when it
// stopped. Streams opened by fopen during body and still open are closed then.
bool fatalGuarded(void (*body)(void*), void* context, std::string* text = nullptr);

// Bookkeeping of the streams opened through fopen.
long openSerial();
void closeOpenedSince(long serial);

// Stops the run with a message when an invariant of the code under test breaks.
[[noreturn]] void fuzzFailure(const char* what);
#define FUZZ_CHECK(condition) \
    ((condition) ? (void)0 : fuzzFailure(__FILE__ ": check failed: " #condition))

// The TRACKENV reader: any file gives well-formed NAME=value entries or stops at a
// bad line, which is one with a blank. The entries are checked here instead of
// going into the environment (where they would pile up from input to input).
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "startup/settings_rules.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzSetUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    writeInput("trackenv.txt", data, size);
    std::FILE* f = std::fopen("trackenv.txt", "r");
    FUZZ_CHECK(f != nullptr);
    std::vector<SettingsEntry> entries;
    SettingsEntry bad;
    const bool ok = readSettingsLines(f, entries, bad) == SettingsRead::Whole;
    std::fclose(f);
    int lastLine = 0;
    for (const SettingsEntry& entry : entries) {
        const std::string& e = entry.text;
        FUZZ_CHECK(entry.line >= lastLine && entry.line >= 1);
        lastLine = entry.line;
        const std::size_t eq = e.find('=');
        FUZZ_CHECK(eq != std::string::npos && eq > 0);
        FUZZ_CHECK(e.find_first_of(" \n") == std::string::npos);
        FUZZ_CHECK(std::strlen(e.c_str()) <= 511);  // one piece of a long line at most
    }
    if (!ok) FUZZ_CHECK(bad.text.find(' ') != std::string::npos && bad.line >= lastLine);
    // An input without "=" gives nothing and is never a bad line.
    if (!std::memchr(data, '=', size)) FUZZ_CHECK(ok && entries.empty());
    return 0;
}

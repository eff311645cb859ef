// The TRACKENV reader: any file sets well-formed variables or ends with status 33.
// Linked with --wrap=exit and --wrap=setenv: the exit comes back here, and the
// variables are checked and counted instead of piling up in the environment.
#include <cstring>

#include "fuzz_support.h"
#include "startup/settings_rules.h"

namespace {

int variablesSet = 0;

}  // namespace

extern "C" int __wrap_setenv(const char* name, const char* value, int overwrite) {
    FUZZ_CHECK(overwrite == 1);
    FUZZ_CHECK(*name != '\0' && std::strpbrk(name, "= \n") == nullptr);
    FUZZ_CHECK(std::strpbrk(value, " \n") == nullptr);
    FUZZ_CHECK(std::strlen(name) + 1 + std::strlen(value) <=
               511);  // one piece of a long line at most
    ++variablesSet;
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzSetUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    writeInput("trackenv.txt", data, size);
    variablesSet = 0;
    int status = exitGuarded([](void*) { loadSettingsFile("trackenv.txt"); }, nullptr);
    FUZZ_CHECK(status == -1 || status == 33);
    // An input without "=" sets nothing and is never a bad line.
    if (!std::memchr(data, '=', size)) FUZZ_CHECK(status == -1 && variablesSet == 0);
    return 0;
}

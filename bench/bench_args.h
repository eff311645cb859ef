// Command-line numbers of the sweep benchmarks.
#pragma once

#include <cstdlib>

// The number after argv[i] (i moves onto it); false when there is none or it
// is not a whole number text.
inline bool numberArg(int& i, int argc, char** argv, double& out) {
    if (i + 1 >= argc) return false;
    char* end = nullptr;
    out = std::strtod(argv[++i], &end);
    return *end == '\0';
}

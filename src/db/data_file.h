// Opening a data file of a system (ID files, system file, message texts) to read it.
#pragma once

#include <cstdio>

// The file open for reading, or null when it is missing or cannot be opened (the
// lists then start empty, as for a new system). A file that is not a regular file
// or is larger than 256 MB stops the program with fatalStop: reading it would
// never end or would not fit.
std::FILE* openDataFile(const char* fileName);

#include "decode/sample_record.h"

#include <cstdio>

namespace {
std::FILE* recordFile = nullptr;
}

bool openSampleRecord(const std::string& fileName) {
    closeSampleRecord();
    recordFile = std::fopen(fileName.c_str(), "ab");
    return recordFile != nullptr;
}

void closeSampleRecord() {
    if (recordFile) std::fclose(recordFile);
    recordFile = nullptr;
}

void recordSample(EdgeSample s) {
    if (!recordFile) return;
    // Little-endian words whatever the machine.
    unsigned char b[2] = {static_cast<unsigned char>(s & 0xFF), static_cast<unsigned char>(s >> 8)};
    std::fwrite(b, 1, 2, recordFile);
}

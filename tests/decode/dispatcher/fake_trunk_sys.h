// A stand-in for the tracked system that records the calls the dispatcher makes.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "trunk/trunk_sys.h"

struct RecordedCall {
    const TrunkSys* on;  // null for the free noteSystemId
    std::string text;
};

extern std::vector<RecordedCall> recordedCalls;
// Groups for which findPatch finds an entry.
extern std::set<std::uint16_t> patchIds;
// When set, noteSystemId makes this the current system.
extern TrunkSys* nextSystem;

// Runs inside every periodicService, after it is recorded.
extern std::function<void()> onPeriodicService;

// The texts of the recorded calls, in order.
std::vector<std::string> callTexts();
void clearCalls();

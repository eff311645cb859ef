// How a call type is shown and ranked, and the priority an ID gives a call.
#pragma once

#include <cstdint>

struct Designation;

// Classes of a call type: 1 emergency, 2 ordinary, 3 never followed.
constexpr int kEmergencyClass = 1;
constexpr int kOrdinaryClass = 2;
constexpr int kNeverFollowedClass = 3;

// The two-character code of the T column for a call type (0 to 63).
const char* callTypeCode(unsigned callType);
int callTypeClass(unsigned callType);
std::uint8_t callTypeColour(unsigned callType);

// A call the scanner never follows: one of the never-followed class as it ranks (digital
// and lower-case variants rank as their plain kind when digital calls are allowed).
bool neverFollowed(std::uint16_t callType);

// The priority a designation gives a call: its own, or the default of its kind.
std::uint8_t effectivePriority(const Designation& d);

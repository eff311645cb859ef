// The reading of Extended Addressing systems: every message is one of a frame's
// pair, the first with the type fields and the group, the second with the unit.
// It is given messages with the system key already removed.
#pragma once

#include <cstdint>

#include "decode/trunk_facts.h"

class EaInterpreter {
  public:
    // The first message of a frame waits for the second; a pair is read only when
    // both halves were valid.
    void firstMessage(std::uint32_t value, bool valid);
    void secondMessage(std::uint32_t value, bool valid, TrunkFactSink& sink);
    // Reads one pair (also for tests and tools that hold whole frames).
    void interpretPair(std::uint32_t m1, std::uint32_t m2, TrunkFactSink& sink);

    // Whether the messages came with the system key on (it is already removed).
    bool keyed = false;

    // What was read, for the status line and the tests.
    std::uint32_t pairsRead = 0;
    std::uint32_t pairsDropped = 0;   // a half was bad or missing
    std::uint32_t pairsRejected = 0;  // the halves do not belong together
    std::uint32_t idleWords = 0;      // test calls, plan bitmaps, data channels
    std::uint32_t unknownWords = 0;

  private:
    std::uint32_t first_ = 0;
    bool firstValid_ = false;
    bool haveFirst_ = false;
};

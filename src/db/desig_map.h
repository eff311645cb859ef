// Keyed container of the ID database. Ids below 65536 (all of a standard system's)
// live in 256 blocks of 256 element pointers, a block made the first time an id
// in its range is stored: a lookup is two indexings and never allocates. Wider
// ids (Extended Addressing units) live in further blocks of 256 kept sorted by
// their range, found by a binary search. Walking yields ascending id order.
#pragma once

#include <cstdint>

#include "db/ids.h"
#include "startup/fatal_stop.h"

template <typename T>
class DesigMap {
  public:
    DesigMap();
    virtual ~DesigMap();  // clears and frees the blocks; never destroys elements
    DesigMap(const DesigMap&) = delete;
    DesigMap& operator=(const DesigMap&) = delete;

    T* find(DesigId id) const;
    void insert(T* element);
    void remove(T* element);
    void clear();
    // The visitor may remove (and delete) the element it is given.
    void forEach(void (*visitor)(T*, void*), void* context);
    // A walk in steps: visits whole blocks from the block of `range` on until at
    // least `budget` elements were visited, and sets `range` to where the next
    // step starts. False when the walk has reached the end.
    template <typename Visitor>
    bool forEachStep(std::uint32_t& range, std::uint32_t budget, Visitor&& visit) const;

    T*** blocks = nullptr;
    std::int32_t blockCount = 256;
    std::uint16_t blockSize = 256;
    std::uint32_t count = 0;  // 32 bits: a full 16-bit radio list alone is 65536

    // Blocks of ids from 65536 up, in ascending order of their range.
    struct WideBlock {
        std::uint32_t range;  // id / blockSize
        T** slots;
    };
    WideBlock* wide = nullptr;
    std::uint32_t wideCount = 0;
    std::uint32_t wideCapacity = 0;

  private:
    std::uint32_t wideIndex(std::uint32_t range) const;
    T** const* blockFor(DesigId id) const;
    T**& makeBlock(DesigId id);
};

#include "db/desig_map_impl.h"

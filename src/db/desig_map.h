// Keyed container of the ID database: 256 blocks of 256 element pointers, a
// block made the first time an id in its range is stored. A lookup is two
// indexings and never allocates; walking it yields ascending id order.
#pragma once

#include <cstdint>

#include "startup/fatal_stop.h"

template <typename T>
class DesigMap {
  public:
    DesigMap();
    virtual ~DesigMap();  // clears and frees the blocks; never destroys elements
    DesigMap(const DesigMap&) = delete;
    DesigMap& operator=(const DesigMap&) = delete;

    T* find(std::uint16_t id) const;
    void insert(T* element);
    void remove(T* element);
    void clear();
    // The visitor may remove (and delete) the element it is given.
    void forEach(void (*visitor)(T*, void*), void* context);

    T*** blocks = nullptr;
    std::int32_t blockCount = 256;
    std::uint16_t blockSize = 256;
    std::uint16_t count = 0;
};

#include "db/desig_map_impl.h"

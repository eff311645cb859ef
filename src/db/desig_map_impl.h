// Template bodies of DesigMap; included by desig_map.h only.
#pragma once

#include <new>

template <typename T>
DesigMap<T>::DesigMap() {
    blocks = new (std::nothrow) T**[256]();
    if (!blocks) fatalStop("can't get base block for map");
}

template <typename T>
DesigMap<T>::~DesigMap() {
    clear();
    for (int i = 0; i < blockCount; ++i) delete[] blocks[i];
    delete[] blocks;
}

template <typename T>
T* DesigMap<T>::find(std::uint16_t id) const {
    T** block = blocks[id / blockSize];
    return block ? block[id % blockSize] : nullptr;
}

template <typename T>
void DesigMap<T>::insert(T* element) {
    if (!element) fatalStop("attempt to insert null pointer into map");
    std::uint16_t k = element->id;
    T**& block = blocks[k / blockSize];
    if (!block) {
        block = new (std::nothrow) T*[blockSize]();
        if (!block) fatalStop("can't allocate block of pointers for map");
    }
    T*& slot = block[k % blockSize];
    if (slot == element) return;
    if (slot) fatalStop("attempt to overwrite map entry!");
    slot = element;
    ++count;
}

template <typename T>
void DesigMap<T>::remove(T* element) {
    if (!element) fatalStop("attempt to remove non-existent map entry");
    std::uint16_t k = element->id;
    T** block = blocks[k / blockSize];
    if (!block || !block[k % blockSize]) fatalStop("attempt to remove non-existent map entry");
    block[k % blockSize] = nullptr;
    --count;
}

template <typename T>
void DesigMap<T>::clear() {
    // Not cut short by count == 0: count is 16 bits and reads 0 with all 65536 ids stored.
    count = 0;
    for (int i = 0; i < blockCount; ++i)
        if (blocks[i])
            for (int j = 0; j < blockSize; ++j) blocks[i][j] = nullptr;
}

template <typename T>
void DesigMap<T>::forEach(void (*visitor)(T*, void*), void* context) {
    // Walks the base table even when count reads 0 (see clear); an empty map costs
    // 256 null tests.
    for (int i = 0; i < blockCount; ++i) {
        if (!blocks[i]) continue;
        for (int j = 0; j < blockSize; ++j)
            if (blocks[i][j]) visitor(blocks[i][j], context);
    }
}

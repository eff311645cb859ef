// Template bodies of DesigMap; included by desig_map.h only.
#pragma once

#include <cstring>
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
    for (std::uint32_t i = 0; i < wideCount; ++i) delete[] wide[i].slots;
    delete[] wide;
}

// The first wide block whose range is not below range.
template <typename T>
std::uint32_t DesigMap<T>::wideIndex(std::uint32_t range) const {
    std::uint32_t lo = 0, hi = wideCount;
    while (lo < hi) {
        std::uint32_t mid = (lo + hi) / 2;
        if (wide[mid].range < range)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The block entry holding id, or null when none was entered for its range.
template <typename T>
T** const* DesigMap<T>::blockFor(DesigId id) const {
    const std::uint32_t range = id / blockSize;
    if (range < static_cast<std::uint32_t>(blockCount)) return &blocks[range];
    std::uint32_t at = wideIndex(range);
    return at < wideCount && wide[at].range == range ? &wide[at].slots : nullptr;
}

// The block entry for id's range, entered (still null) when it is new.
template <typename T>
T**& DesigMap<T>::makeBlock(DesigId id) {
    const std::uint32_t range = id / blockSize;
    if (range < static_cast<std::uint32_t>(blockCount)) return blocks[range];
    std::uint32_t at = wideIndex(range);
    if (at < wideCount && wide[at].range == range) return wide[at].slots;
    if (wideCount == wideCapacity) {
        std::uint32_t grown = wideCapacity ? 2 * wideCapacity : 16;
        WideBlock* bigger = new (std::nothrow) WideBlock[grown];
        if (!bigger) fatalStop("can't allocate block of pointers for map");
        if (wideCount) std::memcpy(bigger, wide, wideCount * sizeof(WideBlock));
        delete[] wide;
        wide = bigger;
        wideCapacity = grown;
    }
    std::memmove(wide + at + 1, wide + at, (wideCount - at) * sizeof(WideBlock));
    wide[at] = WideBlock{range, nullptr};
    ++wideCount;
    return wide[at].slots;
}

template <typename T>
T* DesigMap<T>::find(DesigId id) const {
    if (id < 65536u) {
        T** block = blocks[id / blockSize];
        return block ? block[id % blockSize] : nullptr;
    }
    T** const* block = blockFor(id);
    return block && *block ? (*block)[id % blockSize] : nullptr;
}

template <typename T>
void DesigMap<T>::insert(T* element) {
    if (!element) fatalStop("attempt to insert null pointer into map");
    DesigId k = element->id;
    T**& block = makeBlock(k);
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
    DesigId k = element->id;
    T** const* block = blockFor(k);
    if (!block || !*block || !(*block)[k % blockSize])
        fatalStop("attempt to remove non-existent map entry");
    (*block)[k % blockSize] = nullptr;
    --count;
}

template <typename T>
void DesigMap<T>::clear() {
    count = 0;
    for (int i = 0; i < blockCount; ++i)
        if (blocks[i])
            for (int j = 0; j < blockSize; ++j) blocks[i][j] = nullptr;
    for (std::uint32_t i = 0; i < wideCount; ++i)
        if (wide[i].slots)
            for (int j = 0; j < blockSize; ++j) wide[i].slots[j] = nullptr;
}

template <typename T>
void DesigMap<T>::forEach(void (*visitor)(T*, void*), void* context) {
    // An empty map costs 256 null tests.
    for (int i = 0; i < blockCount; ++i) {
        if (!blocks[i]) continue;
        for (int j = 0; j < blockSize; ++j)
            if (blocks[i][j]) visitor(blocks[i][j], context);
    }
    // Removing never frees a block, so the wide blocks stay where they are.
    for (std::uint32_t i = 0; i < wideCount; ++i) {
        if (!wide[i].slots) continue;  // entered by an insert whose allocation failed
        for (int j = 0; j < blockSize; ++j)
            if (wide[i].slots[j]) visitor(wide[i].slots[j], context);
    }
}

template <typename T>
template <typename Visitor>
bool DesigMap<T>::forEachStep(std::uint32_t& range, std::uint32_t budget, Visitor&& visit) const {
    std::uint32_t visited = 0;
    auto walk = [&](T** slots) {
        if (!slots) return;
        for (int j = 0; j < blockSize; ++j)
            if (slots[j]) {
                visit(*slots[j]);
                ++visited;
            }
    };
    while (visited < budget) {
        if (range < static_cast<std::uint32_t>(blockCount)) {
            walk(blocks[range++]);
            continue;
        }
        const std::uint32_t at = wideIndex(range);
        if (at >= wideCount) return false;
        walk(wide[at].slots);
        range = wide[at].range + 1;
    }
    return true;
}

#include "db/desig_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "db_files.h"

namespace {

struct Probe {
    explicit Probe(DesigId i = 0) : id(i) {}
    ~Probe() { ++destroyed; }
    DesigId id;
    static int destroyed;
};
int Probe::destroyed = 0;

int blocksMade(const DesigMap<Probe>& m) {
    int n = 0;
    for (int i = 0; i < m.blockCount; ++i) n += m.blocks[i] != nullptr;
    return n;
}

std::vector<DesigId> visitOrder(DesigMap<Probe>& m) {
    std::vector<DesigId> ids;
    m.forEach([](Probe* p, void* c) { static_cast<std::vector<DesigId>*>(c)->push_back(p->id); },
              &ids);
    return ids;
}

// Walks the map with a visitor that removes and deletes each element it is given.
std::vector<DesigId> removeEachWhileWalking(DesigMap<Probe>& m) {
    std::vector<DesigId> seen;
    struct Ctx {
        DesigMap<Probe>* map;
        std::vector<DesigId>* seen;
    } ctx{&m, &seen};
    m.forEach(
        [](Probe* p, void* c) {
            auto* x = static_cast<Ctx*>(c);
            x->seen->push_back(p->id);
            x->map->remove(p);
            delete p;
        },
        &ctx);
    return seen;
}

}  // namespace

TEST(DesigMap, StartsWith256EmptyBlocksOf256) {
    DesigMap<Probe> m;
    EXPECT_EQ(m.blockCount, 256);
    EXPECT_EQ(m.blockSize, 256);
    EXPECT_EQ(m.count, 0);
    EXPECT_EQ(blocksMade(m), 0);
}

TEST(DesigMap, FindNeverAllocates) {
    DesigMap<Probe> m;
    for (std::uint16_t id : {0, 1, 255, 256, 40000, 65535}) EXPECT_EQ(m.find(id), nullptr) << id;
    EXPECT_EQ(blocksMade(m), 0);
    Probe p(300);
    m.insert(&p);
    EXPECT_EQ(m.find(299), nullptr);
    EXPECT_EQ(m.find(0), nullptr);
    EXPECT_EQ(m.find(65535), nullptr);
    EXPECT_EQ(blocksMade(m), 1);
    EXPECT_EQ(m.find(300), &p);
}

TEST(DesigMap, Ids255And256LandInTwoBlocksAndAreVisitedInOrder) {
    DesigMap<Probe> m;
    Probe high(256), low(255), top(65535), zero(0);
    m.insert(&top);
    m.insert(&high);
    m.insert(&low);
    m.insert(&zero);
    EXPECT_EQ(m.count, 4);
    EXPECT_NE(m.blocks[0], nullptr);
    EXPECT_NE(m.blocks[1], nullptr);
    EXPECT_NE(m.blocks[255], nullptr);
    EXPECT_EQ(blocksMade(m), 3);
    EXPECT_EQ(visitOrder(m), (std::vector<DesigId>{0, 255, 256, 65535}));
}

TEST(DesigMap, InsertingTheSameElementAgainChangesNothing) {
    DesigMap<Probe> m;
    Probe p(42);
    m.insert(&p);
    m.insert(&p);
    EXPECT_EQ(m.count, 1);
    EXPECT_EQ(m.find(42), &p);
}

TEST(DesigMapDeath, InsertMisuseStops) {
    for (DesigId id : {42u, 272923u}) {
        EXPECT_EXIT(
            {
                noKeyboard();
                DesigMap<Probe> m;
                Probe a(id);
                Probe b(id);
                m.insert(&a);
                m.insert(&b);
            },
            ::testing::ExitedWithCode(1), "attempt to overwrite map entry!")
            << id;
    }
    EXPECT_EXIT(
        {
            noKeyboard();
            DesigMap<Probe> m;
            m.insert(nullptr);
        },
        ::testing::ExitedWithCode(1), "attempt to insert null pointer into map");
}

TEST(DesigMapDeath, RemovingWhatIsNotStoredStops) {
    struct Case {
        DesigId stored, removed;
    };
    // A missing block, an empty slot of an existing block; the same past 16 bits,
    // with no wide block at all, a missing one and an empty slot of one.
    for (Case c : {Case{5, 70}, Case{5, 300}, Case{5, 6}, Case{5, 70000}, Case{70000, 140000},
                   Case{70000, 70001}}) {
        EXPECT_EXIT(
            {
                noKeyboard();
                DesigMap<Probe> m;
                Probe s(c.stored);
                Probe r(c.removed);
                m.insert(&s);
                m.remove(&r);
            },
            ::testing::ExitedWithCode(1), "attempt to remove non-existent map entry")
            << c.removed;
    }
    EXPECT_EXIT(
        {
            noKeyboard();
            DesigMap<Probe> m;
            m.remove(nullptr);
        },
        ::testing::ExitedWithCode(1), "attempt to remove non-existent map entry");
}

TEST(DesigMap, RemoveTakesTheEntryOutWithoutDestroyingIt) {
    DesigMap<Probe> m;
    auto* p = new Probe(7);
    m.insert(p);
    Probe::destroyed = 0;
    m.remove(p);
    EXPECT_EQ(m.count, 0);
    EXPECT_EQ(m.find(7), nullptr);
    EXPECT_EQ(Probe::destroyed, 0);
    delete p;
}

TEST(DesigMap, VisitorMayRemoveAndDeleteEachElement) {
    DesigMap<Probe> m;
    const std::vector<DesigId> ids = {1, 2, 255, 256, 257, 40000, 65535};
    for (auto id : ids) m.insert(new Probe(id));
    std::vector<DesigId> seen = removeEachWhileWalking(m);
    EXPECT_EQ(seen, ids);
    EXPECT_EQ(m.count, 0);
    EXPECT_TRUE(visitOrder(m).empty());
}

TEST(DesigMap, ClearKeepsTheBlocksAndTheElements) {
    DesigMap<Probe> m;
    Probe a(10), b(600);
    m.insert(&a);
    m.insert(&b);
    Probe** block0 = m.blocks[0];
    Probe** block2 = m.blocks[2];
    Probe::destroyed = 0;
    m.clear();
    EXPECT_EQ(m.count, 0);
    EXPECT_EQ(m.find(10), nullptr);
    EXPECT_EQ(m.find(600), nullptr);
    EXPECT_EQ(m.blocks[0], block0);
    EXPECT_EQ(m.blocks[2], block2);
    EXPECT_TRUE(visitOrder(m).empty());
    EXPECT_EQ(Probe::destroyed, 0);
    m.insert(&a);
    EXPECT_EQ(m.blocks[0], block0);
    EXPECT_EQ(m.count, 1);
    EXPECT_EQ(m.find(10), &a);
}

TEST(DesigMap, DestroyingTheMapLeavesElementsAlive) {
    auto* p = new Probe(12);
    {
        DesigMap<Probe> m;
        m.insert(p);
        Probe::destroyed = 0;
    }
    EXPECT_EQ(Probe::destroyed, 0);
    EXPECT_EQ(p->id, 12);
    delete p;
}

// Every 16-bit id stored: the count says so (it does not wrap to 0), and the walk
// and clear see all of them.
TEST(DesigMap, EveryIdStoredIsCountedVisitedAndCleared) {
    DesigMap<Probe> m;
    std::vector<Probe> all;
    all.reserve(65536);
    for (int id = 0; id < 65536; ++id) all.emplace_back(static_cast<std::uint16_t>(id));
    for (auto& p : all) m.insert(&p);
    EXPECT_EQ(m.count, 65536u);
    std::vector<DesigId> seen = visitOrder(m);
    ASSERT_EQ(seen.size(), 65536u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 65535);
    m.clear();
    EXPECT_EQ(m.count, 0u);
    EXPECT_EQ(m.find(65535), nullptr);
    EXPECT_TRUE(visitOrder(m).empty());
}

// Extended Addressing units run to 20 bits; their ids live past the 256 base blocks.

TEST(DesigMapWide, IdsPast16BitsAreFoundAndWalkedInOrderAfterTheNarrowOnes) {
    DesigMap<Probe> m;
    // Inserted out of order, two in one block of 256, one at the very top of 32 bits.
    Probe a(1048575), b(65536), c(272923), d(272922), e(65535), f(0xFFFFFFFFu), g(7);
    for (Probe* w : {&a, &b, &c, &d, &e, &f, &g}) m.insert(w);
    EXPECT_EQ(m.count, 7);
    EXPECT_EQ(visitOrder(m),
              (std::vector<DesigId>{7, 65535, 65536, 272922, 272923, 1048575, 0xFFFFFFFFu}));
    EXPECT_EQ(m.find(272923), &c);
    EXPECT_EQ(m.find(65536), &b);
    EXPECT_EQ(m.find(0xFFFFFFFFu), &f);
    // Neighbours of stored ids, and ranges never made, find nothing and make nothing.
    const std::uint32_t made = m.wideCount;
    for (DesigId id : {65537u, 272924u, 1048574u, 2000000u, 0x10000u * 300u})
        EXPECT_EQ(m.find(id), nullptr) << id;
    EXPECT_EQ(m.wideCount, made);
    EXPECT_EQ(made, 4u);  // 65536, 272922-3, 1048575, 0xFFFFFFFF
    // A 16-bit id that shares its low bits with a wide one is a different entry.
    EXPECT_EQ(m.find(272923 & 0xFFFF), nullptr);
}

TEST(DesigMapWide, VisitorMayRemoveAndDeleteWideElementsAndClearKeepsTheirBlocks) {
    DesigMap<Probe> m;
    std::vector<DesigId> ids;
    // Enough ranges that the sorted table of wide blocks grows several times.
    for (DesigId id = 70000; id < 70000 + 100 * 256; id += 256) ids.push_back(id);
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) m.insert(new Probe(*it));
    m.insert(new Probe(300));
    std::vector<DesigId> seen = removeEachWhileWalking(m);
    ids.insert(ids.begin(), 300);
    EXPECT_EQ(seen, ids);
    EXPECT_EQ(m.count, 0);
    EXPECT_EQ(m.wideCount, 100u);
    Probe w(70001);
    m.insert(&w);
    m.clear();
    EXPECT_EQ(m.find(70001), nullptr);
    EXPECT_EQ(m.wideCount, 100u);
    EXPECT_TRUE(visitOrder(m).empty());
}

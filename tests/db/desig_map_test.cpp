#include "db/desig_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "db_files.h"

namespace {

struct Probe {
    explicit Probe(std::uint16_t i = 0) : id(i) {}
    ~Probe() { ++destroyed; }
    std::uint16_t id;
    static int destroyed;
};
int Probe::destroyed = 0;

int blocksMade(const DesigMap<Probe>& m) {
    int n = 0;
    for (int i = 0; i < m.blockCount; ++i) n += m.blocks[i] != nullptr;
    return n;
}

std::vector<std::uint16_t> visitOrder(DesigMap<Probe>& m) {
    std::vector<std::uint16_t> ids;
    m.forEach(
        [](Probe* p, void* c) { static_cast<std::vector<std::uint16_t>*>(c)->push_back(p->id); },
        &ids);
    return ids;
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
    EXPECT_EQ(visitOrder(m), (std::vector<std::uint16_t>{0, 255, 256, 65535}));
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
    EXPECT_EXIT(
        {
            noKeyboard();
            DesigMap<Probe> m;
            Probe a(42);
            Probe b(42);
            m.insert(&a);
            m.insert(&b);
        },
        ::testing::ExitedWithCode(1), "attempt to overwrite map entry!");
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
        std::uint16_t stored, removed;
    };
    // A missing block, an empty slot of an existing block.
    for (Case c : {Case{5, 70}, Case{5, 300}, Case{5, 6}}) {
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
    const std::vector<std::uint16_t> ids = {1, 2, 255, 256, 257, 40000, 65535};
    for (auto id : ids) m.insert(new Probe(id));
    std::vector<std::uint16_t> seen;
    struct Ctx {
        DesigMap<Probe>* map;
        std::vector<std::uint16_t>* seen;
    } ctx{&m, &seen};
    m.forEach(
        [](Probe* p, void* c) {
            auto* x = static_cast<Ctx*>(c);
            x->seen->push_back(p->id);
            x->map->remove(p);
            delete p;
        },
        &ctx);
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

// The count is 16 bits; with every id stored it reads 0, and the walk and clear
// must still see all of them.
TEST(DesigMap, EveryIdStoredIsStillVisitedAndCleared) {
    DesigMap<Probe> m;
    std::vector<Probe> all;
    all.reserve(65536);
    for (int id = 0; id < 65536; ++id) all.emplace_back(static_cast<std::uint16_t>(id));
    for (auto& p : all) m.insert(&p);
    EXPECT_EQ(m.count, 0);  // wrapped
    std::vector<std::uint16_t> seen = visitOrder(m);
    ASSERT_EQ(seen.size(), 65536u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 65535);
    m.clear();
    EXPECT_EQ(m.find(65535), nullptr);
    EXPECT_TRUE(visitOrder(m).empty());
}

#include <gtest/gtest.h>

#include <vector>

#include "db/desig_lists.h"
#include "db_files.h"

namespace {

std::vector<std::uint16_t> ids(GroupList& list) {
    std::vector<std::uint16_t> out;
    list.forEach([](Designation* d,
                    void* c) { static_cast<std::vector<std::uint16_t>*>(c)->push_back(d->id); },
                 &out);
    return out;
}

}  // namespace

class AgencyMapTest : public DbFilesTest {
  protected:
    void SetUp() override {
        DbFilesTest::SetUp();
        groups = new GroupList("none.txt");
        for (std::uint16_t id : {0x2513, 0x6510, 0x6513, 0x6520, 0x6540, 0x9fff})
            groups->findOrCreate(id, 0);
    }
    void TearDown() override {
        delete groups;
        DbFilesTest::TearDown();
    }
    GroupList* groups = nullptr;
};

TEST_F(AgencyMapTest, LetterKeepsValidGroupsAndDropsTheOthers) {
    groups->applyAgencyLetter(3, 'A');
    EXPECT_EQ(ids(*groups), (std::vector<std::uint16_t>{0x2513, 0x6510, 0x6520, 0x6540, 0x9fff}));
    EXPECT_EQ(groups->find(0x6510)->mapLetter, 'A');
    EXPECT_STREQ(groups->find(0x6510)->idText(), "3 20-01");
    EXPECT_EQ(groups->find(0x6513), nullptr);
    EXPECT_EQ(groups->count, 5);
    // Other agencies are left alone, whatever their low bits.
    EXPECT_EQ(groups->find(0x2513)->mapLetter, '?');
    EXPECT_EQ(groups->find(0x9fff)->mapLetter, '?');
}

TEST_F(AgencyMapTest, WiderLowBitMaskOfLetterB) {
    groups->applyAgencyLetter(3, 'B');  // low bits 0x003F
    EXPECT_EQ(ids(*groups), (std::vector<std::uint16_t>{0x2513, 0x6540, 0x9fff}));
    EXPECT_EQ(groups->find(0x6540)->mapLetter, 'B');
}

TEST_F(AgencyMapTest, PlainSchemeUsesTheLowFourBits) {
    groups->applyAgencyPlain(3);
    EXPECT_EQ(ids(*groups), (std::vector<std::uint16_t>{0x2513, 0x6510, 0x6520, 0x6540, 0x9fff}));
    EXPECT_EQ(groups->find(0x6520)->mapLetter, '2');
    groups->applyAgencyPlain(1);
    EXPECT_EQ(groups->find(0x2513), nullptr);
}

TEST_F(AgencyMapTest, LetterOutsideAToNChangesNothing) {
    groups->applyAgencyLetter(3, 'O');
    groups->applyAgencyLetter(3, 'a');
    EXPECT_EQ(groups->count, 6);
    EXPECT_EQ(groups->find(0x6510)->mapLetter, '?');
}

TEST_F(AgencyMapTest, AgencyPresent) {
    const bool expected[8] = {false, true, false, true, true, false, false, false};
    for (int a = 0; a < 8; ++a) EXPECT_EQ(groups->agencyPresent(a), expected[a]) << a;
    groups->applyAgencyPlain(1);
    EXPECT_FALSE(groups->agencyPresent(1));
}

TEST(AgencyScheme, RowsOfTheTable) {
    EXPECT_EQ(agencyScheme('A').lowBitMask, 0x000F);
    EXPECT_EQ(agencyScheme('D').subfleetShift, 9);
    EXPECT_EQ(agencyScheme('L').agencyMask, 6);
    EXPECT_EQ(agencyScheme('M').lowBitMask, 0x07FF);
    EXPECT_EQ(agencyScheme('N').agencyMask, 0);
    EXPECT_EQ(agencyScheme('N').lowBitMask, 0x0FFF);
    EXPECT_EQ(agencyScheme('?').lowBitMask, 0x000F);
}

/*
 * Checks how EaInterpreter turns a pair of 28-bit words into facts. Most checks are table driven:
 * each PairCase gives two words, the expected fact texts and the expected counters, and one
 * parameterized test runs them all through interpretPair. One table holds pairs heard on air, the
 * other constructed layouts and mismatches. A further test compares the on-air table with an
 * external data file, and the last one uses firstMessage and secondMessage to check what happens
 * when a half is damaged.
 */
#include "decode/ea_interpreter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dispatcher/recording_sink.h"

namespace {

using Facts = std::vector<std::string>;

// A message pair (the key already removed), what it says, and what it counts.
struct PairCase {
    // Becomes part of the GoogleTest test name, so it must be unique within its table and use only
    // letters, digits and underscores.
    const char* name;
    std::uint32_t m1, m2;
    Facts facts;
    // These separate the ways a pair can say nothing. Rejected means the halves contradict each
    // other, as in DisableOfAnotherUnit, where 0x20C7 meets 0x20C8. Idle means a recognized word
    // with nothing to report, as in PlanBitmap. Unknown means a type or option that isn't read.
    // They default to zero, so a pair that yields a fact need not list them.
    std::uint32_t rejected = 0, idle = 0, unknown = 0;
};

class EaPairs : public ::testing::TestWithParam<PairCase> {};

// A new interpreter for each case starts the counters at zero, so the exact comparison also
// catches a pair counted under the wrong heading.
TEST_P(EaPairs, ReadOrRefused) {
    const PairCase& c = GetParam();
    EaInterpreter ea;
    RecordingSink sink;
    // Goes straight to the pair reading and so bypasses the validity handling of firstMessage and
    // secondMessage.
    ea.interpretPair(c.m1, c.m2, sink);
    EXPECT_EQ(sink.facts, c.facts);
    EXPECT_EQ(ea.pairsRejected, c.rejected);
    EXPECT_EQ(ea.idleWords, c.idle);
    EXPECT_EQ(ea.unknownWords, c.unknown);
}

std::string caseName(const ::testing::TestParamInfo<PairCase>& i) {
    return i.param.name;
}

// Pairs heard on air.
const PairCase kRealPairs[] = {
    {"Florida243SiteId", 0xFD07133, 0xFD07133, {"eaSite(243,0x9,k0)"}},
    {"Florida243SystemInfo", 0xFC07EEB, 0x63CC1C2, {"systemInfo(0x7EEB,2,k0)"}},
    {"Florida243DigitalUpdate22337", 0x1835741, 0x1A42A1B, {"groupGrant(1,0x5741,0x42A1B,d1,e0)"}},
    {"Florida243PatchSgid85Target410", 0xFE70055, 0x780019A, {"patchJoin(0x55,0x19A,m0)"}},
    {"Florida243Disable8391", 0xFB820C7, 0x00020C7, {"unitEnable(8391,0)"}},
    {"Florida243Disable334925", 0xFBD1C4D, 0x0051C4D, {"unitEnable(334925,0)"}},
    {"Florida243PatchSgid138Target568", 0xFE7008A, 0x1800238, {"patchJoin(0x8A,0x238,m0)"}},
    {"EaPatchSgid81Target1155", 0xFE70051, 0x4800483, {"patchJoin(0x51,0x483,m0)"}},
    {"EaPatchSgid81Target1154", 0xFE70051, 0x4800482, {"patchJoin(0x51,0x482,m0)"}},
    {"EaPatchDelete81", 0xFE00051, 0xFE00051, {"patchDelete(81)"}},
    {"Site177PatchSgid39Target610", 0xFE70027, 0x6800262, {"patchJoin(0x27,0x262,m0)"}},
    {"Site177PatchSgid39Target577", 0xFE70027, 0x6800241, {"patchJoin(0x27,0x241,m0)"}},
    {"EaPatchSgid245Target21278", 0xFE700F5, 0x600531E, {"patchJoin(0xF5,0x531E,m0)"}},
    {"EaPatchSgid81Target1123", 0xFE70051, 0x5000463, {"patchJoin(0x51,0x463,m0)"}},
    {"EaPatchDelete69", 0xFE00045, 0xFE00045, {"patchDelete(69)"}},
    {"MbtaGrant296Lcn5Unit4461", 0x18B0128, 0x1A0116D, {"groupGrant(5,0x128,0x116D,d1,e0)"}},
    {"MbtaSystemInfoLcn10", 0xFC00000, 0x600C1CA, {"systemInfo(0x0,10,k0)"}},
    {"MbtaSiteId1", 0xFD60121, 0xFD60121, {"eaSite(1,0x9,k0)"}},
    {"MbtaGrant273Lcn2", 0x1850111, 0x1A010DA, {"groupGrant(2,0x111,0x10DA,d1,e0)"}},
    {"MbtaGrant305Lcn8", 0x1910131, 0x1A00065, {"groupGrant(8,0x131,0x65,d1,e0)"}},
    // The 40-bit codewords of site 243, key removed.
    {"Florida243Grant870Lcn2", 0x1840366, 0x1A40B12, {"groupGrant(2,0x366,0x40B12,d1,e0)"}},
    {"Florida243Grant1123Lcn3", 0x1870463, 0x1A304E8, {"groupGrant(3,0x463,0x304E8,d1,e0)"}},
    {"Florida243Grant22033Lcn4", 0x1895611, 0x1A42671, {"groupGrant(4,0x5611,0x42671,d1,e0)"}},
    {"Florida243Adjacent219", 0xF8811DB, 0xF8811DB, {"adjacentSite(219,1,1)"}},
    {"Florida243TestCallIsNoCall", 0xF802180, 0x0000000, {}, 0, 1, 0},
};

// As an example, Florida243Grant870Lcn2 has group 0x366 in the low 16 bits of 0x1840366, and the
// caller 0x40B12 is the low 20 bits of 0x1A40B12.
INSTANTIATE_TEST_SUITE_P(OnAir, EaPairs, ::testing::ValuesIn(kRealPairs), caseName);

// Every pair of the real-data table is one of the cases above, so a pair added
// there without its meaning here fails.
TEST(EaRealPairs, EveryPairOfTheRealDataTableIsCovered) {
    // The environment variable overrides the directory derived from the source path at build time.
    const char* env = std::getenv("CALLHOUND_REALDATA");
    std::string dir = env ? env : CALLHOUND_SOURCE_DIR "/../shared/realdata";
    std::ifstream in(dir + "/messages_28bit.tsv");
    // The data may be absent on a given machine, which skips the test instead of failing it.
    if (!in) GTEST_SKIP() << "no real data in " << dir;
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        // Passes over blank lines, # comments and the header row, which begins with "source".
        if (line.empty() || line[0] == '#' || line.rfind("source", 0) == 0) continue;
        std::vector<std::string> f;
        std::istringstream s(line);
        for (std::string x; std::getline(s, x, '\t');) f.push_back(x);
        // Fields 2 and 3 are read below, so a short row must end the test here.
        ASSERT_GE(f.size(), 4u) << line;
        const std::uint32_t m1 = std::stoul(f[2], nullptr, 16);
        // A dash in the fourth column marks a row with one word only. Such a row counts as covered
        // if the word is either half of a known pair.
        const bool single = f[3] == "-";
        const std::uint32_t m2 = single ? 0 : std::stoul(f[3], nullptr, 16);
        bool found = false;
        for (const PairCase& p : kRealPairs)
            if (single ? (p.m1 == m1 || p.m2 == m1) : (p.m1 == m1 && p.m2 == m2)) found = true;
        EXPECT_TRUE(found) << line;
        ++rows;
    }
    // Guards against an empty or cut-off file, which would otherwise pass without comparing much.
    EXPECT_GE(rows, 20);
}

// Layouts known from one source only, and pairs that do not belong together.
INSTANTIATE_TEST_SUITE_P(
    Layouts, EaPairs,
    ::testing::Values(
        PairCase{"AnalogEmergency",
                 0x3063039,
                 0x33FFFFF,
                 {"groupGrant(3,0x3039,0xFFFFF,d0,e1)"},
                 0,
                 0,
                 0},
        PairCase{"GrantWithAnotherFramesSecondHalf", 0x1840366, 0x63CC1C2, {}, 1, 0, 0},
        PairCase{"GrantOnAStatusLcn", 0x1B60366, 0x1A40B12, {}, 0, 1, 0},
        PairCase{
            "IndividualCall", 0x82000C8, 0x03000FF, {"individualGrant(3,0xC8,0xFF,d1)"}, 0, 0, 0},
        PairCase{"IndividualTestCallHalf", 0x8000000, 0x0300000, {}, 0, 1, 0},
        PairCase{"AllCall", 0xB0A0000, 0x0000065, {"groupGrant(5,0x0,0x65,d0,e0)"}, 0, 0, 0},
        PairCase{"Login", 0xC805611, 0x0042A1B, {"affiliation(0x42A1B,0x5611)"}, 0, 0, 0},
        PairCase{"Status", 0xFA000F8, 0x0051C4D, {"unitStatus(334925,248)"}, 0, 0, 0},
        PairCase{"ReEnable", 0xFB820C7, 0xC0020C7, {"unitEnable(8391,3)"}, 0, 0, 0},
        PairCase{"DisableOfAnotherUnit", 0xFB820C7, 0x00020C8, {}, 1, 0, 0},
        PairCase{"SiteWordsThatDiffer", 0xFD07133, 0xFD07134, {}, 1, 0, 0},
        PairCase{"SystemInfoWithAStrangeSecond", 0xFC07EEB, 0x1A40B12, {}, 1, 0, 0},
        PairCase{"PlanBitmap", 0xFD80F0F, 0xFD90101, {}, 0, 1, 0},
        PairCase{"DataAssignment", 0x9000000, 0x0112345, {}, 0, 1, 0},
        PairCase{"UnknownType", 0x2000000, 0x2000000, {}, 0, 0, 1},
        PairCase{"UnknownSubtype", 0xFF00000, 0xFF00000, {}, 0, 0, 1},
        PairCase{"PatchWordOfNoOption", 0xFE00051, 0x4800483, {}, 0, 0, 1}),
    [](const ::testing::TestParamInfo<PairCase>& i) { return std::string(i.param.name); });

// The flag passed with each half says whether it is valid. A damaged second half, a damaged first
// half and a second half without a first each count as one dropped pair, which is kept apart from
// pairsRejected. The closing good pair shows that nothing left over from the dropped ones disturbs
// the next reading.
TEST(EaInterpreter, APairIsReadOnlyWhenBothHalvesAreValid) {
    EaInterpreter ea;
    RecordingSink sink;
    ea.firstMessage(0x1840366, false);
    ea.secondMessage(0x1A40B12, true, sink);
    ea.firstMessage(0x1840366, true);
    ea.secondMessage(0x1A40B12, false, sink);
    ea.secondMessage(0x1A40B12, true, sink);  // no first half at all
    EXPECT_TRUE(sink.facts.empty());
    EXPECT_EQ(ea.pairsDropped, 3u);
    ea.firstMessage(0x1840366, true);
    ea.secondMessage(0x1A40B12, true, sink);
    EXPECT_EQ(sink.facts, Facts{"groupGrant(2,0x366,0x40B12,d1,e0)"});
}

}  // namespace

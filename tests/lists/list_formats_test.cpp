// The lists of other tools as listeners have them: each format with its header
// variants, quoted commas, UTF-8 and Latin-1 titles, empty and duplicate ids, ids
// out of range for the flavour, AFS, decimal and hex forms; every refused row named
// by its line and why.
#include "lists/list_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Want {
    DesigId id;
    const char* title;  // PC character set
    int prio = 0;
};

struct Refusal {
    int line;
    const char* says;  // part of the reason
};

struct IdCase {
    const char* name;
    IdKind kind;
    IdFlavour flavour;
    const char* text;
    std::vector<Want> ids;
    std::vector<Refusal> refused = {};
    const char* format = "";  // part of what the file was read as
    const char* forms = "";   // the id columns used, when it matters
    int cut = 0;
};

// Every refused row, in order, with its line and a part of its reason.
void expectRefusals(const ListRead& r, const std::vector<Refusal>& want) {
    ASSERT_EQ(r.refused.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(r.refused[i].why);
        EXPECT_EQ(r.refused[i].line, want[i].line);
        EXPECT_NE(r.refused[i].why.find(want[i].says), std::string::npos);
    }
}

void PrintTo(const IdCase& c, std::ostream* os) {
    *os << c.name;
}

class IdLists : public testing::TestWithParam<IdCase> {};

TEST_P(IdLists, TakeEveryGoodRowAndNameEveryRefusedOne) {
    const IdCase& c = GetParam();
    const ListRead r = readIdList(c.text, c.kind, c.flavour);
    ASSERT_EQ(r.refusedWhole, "");
    EXPECT_NE(r.format.find(c.format), std::string::npos) << r.format;
    EXPECT_NE(r.idForms.find(c.forms), std::string::npos) << r.idForms;
    ASSERT_EQ(r.ids.size(), c.ids.size());
    for (std::size_t i = 0; i < c.ids.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.ids[i].id, c.ids[i].id);
        EXPECT_EQ(r.ids[i].title, c.ids[i].title);
        EXPECT_EQ(r.ids[i].prio, c.ids[i].prio);
    }
    expectRefusals(r, c.refused);
    EXPECT_EQ(r.titlesCut, c.cut);
}

const auto kStd = IdFlavour::standard;
const auto kEa = IdFlavour::extended;
const auto kGroups = IdKind::talkgroups;
const auto kUnits = IdKind::units;

INSTANTIATE_TEST_SUITE_P(
    Formats, IdLists,
    testing::Values(
        // Radio Reference's export of a standard system: decimal and AFS side by side,
        // a title with a comma in quotes, an encrypted group, a title cut.
        IdCase{"RadioReferenceStandard",
               kGroups,
               kStd,
               "Decimal,AFS,Alpha Tag,Mode,Description,Tag,Category\r\n"
               "193,01-081,\"FD Disp, Main\",A,Fire Dispatch,Fire Dispatch,Fire\r\n"
               "194,01-082,PD Tac,DE,Police Tactical,Law Tac,Police\r\n"
               "195,01-083,,A,A description far longer than the room,,\r\n",
               {{193, "FD Disp, Main"}, {194, "PD Tac", 99}, {195, "A description far longer"}},
               {},
               "Radio Reference",
               "Decimal 3",
               1},
        // AFS alone, in both of its spellings, and the refusals of its forms.
        IdCase{"AfsOnly",
               kGroups,
               kStd,
               "AFS,Alpha Tag,Mode\n04-123,By AFS,A\n04-12-4,Spaced,A\n16-001,Agency big,A\n"
               "01-089,Subfleet big,A\n1-2-3-4,Too many,A\n",
               {{4 << 7 | 12 << 3 | 3, "By AFS"}, {4 << 7 | 12 << 3 | 4, "Spaced"}},
               {{4, "outside agency 0-15"},
                {5, "outside agency 0-15"},
                {6, "not agency-fleet-subfleet"}},
               "",
               "AFS 2"},
        // Decimal and AFS that disagree, an empty id, a duplicate, a word, a group
        // out of the 11-bit range, a row with no title at all.
        IdCase{"StandardRefusals",
               kGroups,
               kStd,
               "DEC,AFS,Alpha Tag,Description\n100,00-124,Agrees,\n101,00-124,Disagrees,\n"
               ",,No id,\n100,,Again,\nabc,,Word,\n2048,,Too big,\n102,,,\n",
               {{100, "Agrees"}},
               {{3, "name different talkgroups"},
                {4, "no talkgroup number"},
                {5, "given already on line 2"},
                {6, "\"abc\" is not a decimal"},
                {7, "2048 is out of range for a standard system (0 to 2047)"},
                {8, "has no title"}}},
        // Hex where the decimal is empty; "0x" accepted.
        IdCase{"HexColumn",
               kGroups,
               kStd,
               "Decimal,Hex,Alpha Tag\n,065,By hex\n,0x7ff,Top\n,zz,Bad\n",
               {{0x65, "By hex"}, {0x7ff, "Top"}},
               {{4, "not a hexadecimal"}},
               "",
               "hex 2"},
        // An EA network: 16-bit talkgroups; AFS is a standard system's form.
        IdCase{
            "ExtendedRanges",
            kGroups,
            kEa,
            "Decimal,Hex,Alpha Tag,Mode,Description,Tag,Category\n22033,5611,STATEWIDE OPS,D,,,\n"
            "65535,ffff,Top,A,,,\n65536,,Too big,A,,,\n0,,Zero,A,,,\n",
            {{22033, "STATEWIDE OPS", 99}, {65535, "Top"}},
            {{4, "65536 is out of range for an Extended Addressing network (1 to 65535)"},
             {5, "0 is out of range"}}},
        IdCase{"AfsRefusedOnAnEaNetwork",
               kGroups,
               kEa,
               "AFS,Alpha Tag\n01-081,X\n",
               {},
               {{2, "a standard system's form"}}},
        // trunk-recorder's file with its header (any order, Priority), and without
        // one (its older fixed columns).
        IdCase{"TrunkRecorderHeader",
               kGroups,
               kStd,
               "Decimal,Hex,Alpha Tag,Mode,Description,Tag,Category,Priority\n"
               "101,65,FD Disp,A,Fire Dispatch,Fire Dispatch,Fire,1\n"
               "102,66,FD Tac 2,A,Fire Tactical 2,Fire-Tac,Fire,\n"
               "103,67,Skip,A,,,,-1\n104,68,Odd,A,,,,high\n",
               {{101, "FD Disp", 1}, {102, "FD Tac 2"}, {103, "Skip", 99}},
               {{5, "priority \"high\" is not a number"}}},
        IdCase{"TrunkRecorderNoHeader",
               kGroups,
               kStd,
               "101,065,A,DCFD 01 Disp,01 Dispatch,Fire Dispatch,Fire,2\n"
               "2227,8b3,D,DC StcarYard,Streetcar Yard,Transportation,Services,3\n",
               {{101, "DCFD 01 Disp", 2}},
               {{2, "2227 is out of range"}},
               "without a header"},
        // dsd-fme and dsd-neo: a free header, DEC, Mode (B and DE locked out), Name.
        IdCase{"DsdGroupList",
               kGroups,
               kEa,
               "DEC,Mode(A=Allow; B=Block; DE=Enc),Name,Tag\n1449,A,Fire Dispatch,Fire\n"
               "22033,DE,Law Dispatch,Law\n300,B,Blocked,\n",
               {{1449, "Fire Dispatch"}, {22033, "Law Dispatch", 99}, {300, "Blocked", 99}},
               {},
               "dsd-fme or dsd-neo"},
        // Semicolons, as a spreadsheet in a decimal-comma language saves, and a
        // byte-order mark.
        IdCase{"SemicolonsAndMark",
               kGroups,
               kStd,
               "\xEF\xBB\xBF"
               "Decimal;Alpha Tag\n7;Seven\n",
               {{7, "Seven"}}},
        // UTF-8 and Latin-1 titles reach the PC character set (é is 0x82, ü 0x81; a
        // character it lacks becomes '?'); a quote becomes an apostrophe.
        IdCase{"Utf8Titles",
               kGroups,
               kStd,
               "Decimal,Alpha Tag\n1,Caf\xC3\xA9 \xC3\xBC\n2,\xE2\x82\xAC sign\n3,\"Say "
               "\"\"hi\"\"\"\n",
               {{1, "Caf\x82 \x81"}, {2, "? sign"}, {3, "Say 'hi'"}}},
        IdCase{"Latin1Titles",
               kGroups,
               kStd,
               "Decimal,Alpha Tag\n1,Caf\xE9 \xFC\n",
               {{1, "Caf\x82 \x81"}}},
        // A quoted title over two lines: the next row keeps its own line number.
        IdCase{"QuotedLineBreak",
               kGroups,
               kStd,
               "Decimal,Alpha Tag\n1,\"Two\nlines\"\nx,Bad\n",
               {{1, "Two lines"}},
               {{4, "not a decimal"}}},
        // trunk-recorder's unit tags: no header, comments, a pattern it alone can use.
        IdCase{"UnitTags",
               kUnits,
               kEa,
               "# Fire department radios\n1234,Engine 12\n1235,\"Truck 4, spare\"\n"
               "/^7(\\d{3})$/,Medic $1\n1048575,Top\n1048576,Over\n",
               {{1234, "Engine 12"}, {1235, "Truck 4, spare"}, {1048575, "Top"}},
               {{4, "a pattern, not one unit"}, {6, "1048576 is out of range"}},
               "unit tags"},
        IdCase{"StandardUnits",
               kUnits,
               kStd,
               "16383,Top\n16384,Over\n0,Console\n",
               {{16383, "Top"}},
               {{2, "out of range for a standard system (1 to 16383)"}, {3, "0 is out of range"}}},
        // Radio Reference's unit list: named columns.
        IdCase{"RadioReferenceUnits",
               kUnits,
               kEa,
               "Decimal,Alpha Tag,Description\n4461,E12,Engine 12\n4462,,Truck 4\n",
               {{4461, "E12"}, {4462, "Truck 4"}},
               {},
               "Radio Reference"}),
    [](const testing::TestParamInfo<IdCase>& i) { return std::string(i.param.name); });

TEST(IdLists, AFileWithoutRowsOrColumnsIsRefusedWhole) {
    EXPECT_NE(readIdList("", IdKind::talkgroups, IdFlavour::standard).refusedWhole, "");
    EXPECT_NE(
        readIdList("# only a comment\n\n", IdKind::talkgroups, IdFlavour::standard).refusedWhole,
        "");
    EXPECT_NE(readIdList("just words\n", IdKind::talkgroups, IdFlavour::standard).refusedWhole, "");
}

struct Lcn {
    int lcn;
    const char* frequency;
    bool control = false;
};

struct ChannelCase {
    const char* name;
    int site;
    const char* text;
    std::vector<Lcn> channels;
    std::vector<Refusal> refused = {};
    const char* format = "";
};

void PrintTo(const ChannelCase& c, std::ostream* os) {
    *os << c.name;
}

class ChannelLists : public testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelLists, GiveEachLcnItsFrequencyAndMarkTheControlChannel) {
    const ChannelCase& c = GetParam();
    const ListRead r = readChannelList(c.text, c.site);
    ASSERT_EQ(r.refusedWhole, "");
    EXPECT_NE(r.format.find(c.format), std::string::npos) << r.format;
    ASSERT_EQ(r.channels.size(), c.channels.size());
    for (std::size_t i = 0; i < c.channels.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.channels[i].lcn, c.channels[i].lcn);
        EXPECT_EQ(r.channels[i].frequency, c.channels[i].frequency);
        EXPECT_EQ(r.channels[i].control, c.channels[i].control);
    }
    expectRefusals(r, c.refused);
}

const char* const kSites =
    "RFSS,Site Dec,Site Hex,Site NAC,Description,County Name,Lat,Lon,Range,Frequencies\n"
    "1,242,0f2,,North,Hills,28.1,-82.4,20,851.0125,852.0125c\n"
    "1,243,0f3,,Tampa,Hills,27.9,-82.4,20,851.1125c,851.2125,,851.4125,abc,1851.0\n";

INSTANTIATE_TEST_SUITE_P(
    Formats, ChannelLists,
    testing::Values(
        // Radio Reference's sites: the site's row; frequencies in LCN order, 'c' the
        // control channel, an empty cell an LCN not used.
        ChannelCase{"RadioReferenceSite",
                    243,
                    kSites,
                    {{1, "851.1125", true}, {2, "851.2125"}, {4, "851.4125"}},
                    {{3, "LCN 5: \"abc\" is not a frequency"}, {3, "LCN 6: \"1851.0\""}},
                    "Radio Reference sites"},
        ChannelCase{
            "RadioReferenceOtherSite", 242, kSites, {{1, "851.0125"}, {2, "852.0125", true}}, {}},
        ChannelCase{"OneSiteOfAStandardSystem",
                    -1,
                    "Site,Description,Frequencies\n1,Only,866.0375c,866.2875\n",
                    {{1, "866.0375", true}, {2, "866.2875"}},
                    {}},
        // dsd-fme and dsd-neo channel maps: rows in LCN order, Hz; a bad frequency keeps
        // its LCN, a bad channel number takes none; "cc" or "control" in a note.
        ChannelCase{
            "DsdChannelMap",
            -1,
            "ChannelNumber(dec),frequency(Hz),note\n999,862093750,default cc\n1,863087500\n"
            "x,1\n2,12\n0x3,862112500,control channel\n",
            {{1, "862.0938", true}, {2, "863.0875"}, {4, "862.1125", true}},
            {{4, "\"x\" is not a channel number"}, {5, "LCN 3: \"12\" is not a frequency in Hz"}},
            "dsd-fme or dsd-neo channel map"},
        // A frequency list by LCN: duplicates and LCNs out of five bits refused.
        ChannelCase{
            "LcnList",
            -1,
            "LCN,Frequency,Use\n1,851.0125,\n3,851.0375c,\n3,851.9,\n32,852.0,\n2,852.5,Control\n",
            {{1, "851.0125"}, {3, "851.0375", true}, {2, "852.5000", true}},
            {{4, "LCN 3 is given already on line 3"}, {5, "LCN 32 is outside 1 to 31"}},
            "LCN, Frequency"}),
    [](const testing::TestParamInfo<ChannelCase>& i) { return std::string(i.param.name); });

TEST(ChannelLists, ASiteListNeedsItsSite) {
    EXPECT_NE(
        readChannelList(kSites, 9).refusedWhole.find("no row for site 9 (sites listed: 242, 243)"),
        std::string::npos);
    EXPECT_NE(readChannelList(kSites, -1).refusedWhole.find("lists 2 sites"), std::string::npos);
}

TEST(ChannelLists, ASystemFileHoldsTwentyEightChannels) {
    std::string text = "LCN,Frequency\n";
    for (int lcn = 1; lcn <= 30; ++lcn)
        text += std::to_string(lcn) + ",851." + std::to_string(100 + lcn) + "\n";
    const ListRead r = readChannelList(text, -1);
    EXPECT_EQ(r.channels.size(), 28u);
    ASSERT_EQ(r.refused.size(), 2u);
    EXPECT_EQ(r.refused[0].line, 30);
    EXPECT_NE(r.refused[0].why.find("holds 28"), std::string::npos);
}

}  // namespace

#include "db/designation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "db/desig_lists.h"
#include "db_files.h"

using DesignationTest = DbFilesTest;

TEST_F(DesignationTest, DefaultsTakeTheProgramTime) {
    now = 895413780;
    Designation d;
    EXPECT_EQ(d.lastNoted, 895413780);
    EXPECT_EQ(d.hits, 0u);
    EXPECT_EQ(d.id, 0);
    EXPECT_EQ(d.prio, 0);
    EXPECT_EQ(d.color, 7);
    EXPECT_EQ(d.mapLetter, '?');
    EXPECT_EQ(d.kind, 'I');
    EXPECT_STREQ(d.title, "?");
}

TEST_F(DesignationTest, SetAllCutsTheTitleAt25) {
    Designation d;
    d.setAll(0x1a2b, 12, 3, "abcdefghijklmnopqrstuvwxyz0123", 77, 31);
    EXPECT_EQ(d.id, 0x1a2b);
    EXPECT_EQ(d.color, 12);
    EXPECT_EQ(d.prio, 3);
    EXPECT_STREQ(d.title, "abcdefghijklmnopqrstuvwxy");
    EXPECT_EQ(d.title[25], '\0');
    EXPECT_EQ(d.lastNoted, 77);
    EXPECT_EQ(d.hits, 31u);
}

struct IdTextCase {
    char kind;
    char mapLetter;
    DesigId id;
    char fmt;  // code of 'f': 'v' Hex, 'u' Dec
    const char* expected;
};

class IdText : public DbFilesTest, public ::testing::WithParamInterface<IdTextCase> {};

TEST_P(IdText, Formats) {
    const IdTextCase& c = GetParam();
    options.codes['f' - 'a'] = c.fmt;
    Designation d;
    d.kind = c.kind;
    d.mapLetter = c.mapLetter;
    d.id = c.id;
    EXPECT_STREQ(d.idText(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Designation, IdText,
    ::testing::Values(
        IdTextCase{'I', '?', 0x1a2b, 'v', "1A2B"}, IdTextCase{'I', '?', 0x1a2b, 'u', " 6699"},
        IdTextCase{'I', '?', 0x0007, 'v', "0007"}, IdTextCase{'I', '?', 0x0007, 'u', "    7"},
        IdTextCase{'I', '?', 0xffff, 'u', "65535"}, IdTextCase{'P', '0', 0x1a2b, 'v', "Patch=1A2B"},
        IdTextCase{'P', '0', 0x1a2b, 'u', "Patch=6699"},
        IdTextCase{'P', '0', 0x0064, 'u', "Patch=100"}, IdTextCase{'G', '2', 0x6510, 'v', "6510"},
        // Agency-fleet-subfleet forms take no notice of Fmt.
        IdTextCase{'G', 'A', 0x6510, 'v', "3 20-01"}, IdTextCase{'G', 'A', 0x6510, 'u', "3 20-01"},
        IdTextCase{'G', 'B', 0x6540, 'v', "3 02-05"}, IdTextCase{'G', 'D', 0x6510, 'v', "3 00-02"},
        IdTextCase{'G', 'K', 0xf300, 'v', "7 01-03"}, IdTextCase{'G', 'M', 0xf800, 'v', "4 00-15"},
        IdTextCase{'G', 'N', 0xf000, 'v', "0 00-15"},
        // Extended Addressing units and talkgroups: every digit, never cut to 16 bits.
        IdTextCase{'I', '?', 272923, 'u', "272923"}, IdTextCase{'I', '?', 272923, 'v', "42A1B"},
        IdTextCase{'I', '?', 1048575, 'u', "1048575"}, IdTextCase{'G', '?', 22033, 'u', "22033"},
        IdTextCase{'P', '0', 70000, 'u', "Patch=70000"}),
    [](const ::testing::TestParamInfo<IdTextCase>& i) {
        char name[32];
        std::snprintf(name, sizeof name, "%c%c_%04x_%s", i.param.kind,
                      i.param.mapLetter == '?' ? 'x' : i.param.mapLetter, i.param.id,
                      i.param.fmt == 'v' ? "Hex" : "Dec");
        return std::string(name);
    });

TEST_F(DesignationTest, IdTextUsesOneProgramWideBuffer) {
    Designation a, b;
    a.id = 0x1111;
    b.id = 0x2222;
    const char* first = a.idText();
    const char* second = b.idText();
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "2222");
}

TEST_F(DesignationTest, LastNotedTextIsLocalTime) {
    Designation d;
    d.lastNoted = 895413780;  // 1998-05-17 14:03 UTC
    EXPECT_STREQ(d.lastNotedText(), "05/17/1998,14:03\n");
    setenv("TZ", "EST5", 1);
    tzset();
    EXPECT_STREQ(d.lastNotedText(), "05/17/1998,09:03\n");
    d.lastNoted = 4102444800 + 3600;  // 2100-01-01 01:00 UTC, far past 2038
    EXPECT_STREQ(d.lastNotedText(), "12/31/2099,20:00\n");
}

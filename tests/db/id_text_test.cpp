/*
 * Checks how an id is turned into text, in hexadecimal and in decimal. The parameterized cases put
 * the format code into the shared options first and then call formatId, which is given only the id
 * and the padding.
 */
#include "db/id_text.h"

#include <gtest/gtest.h>

#include <string>

#include "db_files.h"

namespace {

struct FormatIdCase {
    const char* name;
    DesigId id;
    char fmt;  // code of 'f': 'v' Hex, 'u' Dec
    IdPad pad;
    const char* expected;
};

class FormatId : public DbFilesTest, public ::testing::WithParamInterface<FormatIdCase> {};

TEST_P(FormatId, Text) {
    const FormatIdCase& c = GetParam();
    // The codes are indexed by letter counted from 'a', so 'f' is entry 5; it has to be set before
    // the call below.
    options.codes['f' - 'a'] = c.fmt;
    EXPECT_STREQ(formatId(c.id, c.pad).c_str(), c.expected);
}

// Padding fills to five columns and never cuts: 6699 becomes " 6699", while 1048575 keeps its
// seven digits. Hex fills to four digits with zeros, and 272923 is 0x42A1B, already five wide.
INSTANTIATE_TEST_SUITE_P(
    Ids, FormatId,
    ::testing::Values(FormatIdCase{"HexFourDigits", 0x007, 'v', IdPad::None, "0007"},
                      FormatIdCase{"HexUpperCase", 0x1a2b, 'v', IdPad::None, "1A2B"},
                      FormatIdCase{"HexDecimalPadLeavesHex", 0x1a2b, 'v', IdPad::Decimal, "1A2B"},
                      FormatIdCase{"HexBothPadsToFive", 0x1a2b, 'v', IdPad::Both, " 1A2B"},
                      FormatIdCase{"HexWideUnit", 272923, 'v', IdPad::Both, "42A1B"},
                      FormatIdCase{"HexTop32Bits", 0xFFFFFFFFu, 'v', IdPad::None, "FFFFFFFF"},
                      FormatIdCase{"DecPlain", 7, 'u', IdPad::None, "7"},
                      FormatIdCase{"DecPadded", 7, 'u', IdPad::Decimal, "    7"},
                      FormatIdCase{"DecBothPadded", 6699, 'u', IdPad::Both, " 6699"},
                      FormatIdCase{"DecWideUnitNotCut", 1048575, 'u', IdPad::Both, "1048575"},
                      FormatIdCase{"DecTop32Bits", 0xFFFFFFFFu, 'u', IdPad::None, "4294967295"}),
    [](const ::testing::TestParamInfo<FormatIdCase>& i) { return std::string(i.param.name); });

TEST_F(DbFilesTest, SeveralIdTextsLiveInOneExpression) {
    options.codes['f' - 'a'] = 'v';
    char line[32];
    // Each call must give a text of its own; one shared buffer would print the same id twice. The
    // temporaries live until the whole snprintf call is done.
    std::snprintf(line, sizeof line, "%s/%s", formatId(1).c_str(), formatId(0x4000).c_str());
    EXPECT_STREQ(line, "0001/4000");
}

}  // namespace

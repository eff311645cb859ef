#include "platform/text_safety.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Case {
    const char* name;
    std::string in;
    std::string out;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

std::string caseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

class VisibleText : public testing::TestWithParam<Case> {};
TEST_P(VisibleText, ControlBytesBecomeQuestionMarks) {
    EXPECT_EQ(visibleText(GetParam().in), GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(Cases, VisibleText,
                         testing::Values(Case{"Plain", "Fire Dispatch", "Fire Dispatch"},
                                         Case{"EscapeSequence", "\x1b[2J title", "?[2J title"},
                                         Case{"DeleteAndBell",
                                              "a\x7f"
                                              "b\x07",
                                              "a?b?"},
                                         Case{"TabAndLineFeed", "a\tb\n", "a?b?"},
                                         Case{"HighBytesStay", "caf\xc3\xa9", "caf\xc3\xa9"},
                                         // U+009B is CSI, U+009D OSC; a euro sign's middle
                                         // byte and a PC letter are no codes.
                                         Case{"C1InUtf8",
                                              "a\xc2\x9b"
                                              "2J\xc2\x9d\xc2\x80",
                                              "a?2J??"},
                                         Case{"NotC1", "\xe2\x82\xac \x82 \xc2\xa0",
                                              "\xe2\x82\xac \x82 \xc2\xa0"}),
                         caseName);

TEST(VisibleText, KeptControlsStay) {
    EXPECT_EQ(visibleText("a\tb\nc\x1b", "\n\t"), "a\tb\nc?");
    char line[] = "x\ty\rz";
    makeVisible(line, "\t");
    EXPECT_STREQ(line, "x\ty?z");
    char c1[] =
        "a\xc2\x9b"
        "b";
    makeVisible(c1);
    EXPECT_STREQ(c1, "a?b");
}

TEST(VisibleChar, ScreenKeepsHighBytesTheTerminalDrawsAsciiOnly) {
    EXPECT_EQ(visibleChar('\x1f'), '?');
    EXPECT_EQ(visibleChar('\x7f'), '?');
    EXPECT_EQ(visibleChar(' '), ' ');
    EXPECT_EQ(visibleChar('\xe9'), '\xe9');
    EXPECT_EQ(asciiChar('\xe9'), '?');
    EXPECT_EQ(asciiChar('~'), '~');
    EXPECT_EQ(asciiChar('\x7f'), '?');
}

class JsonEscape : public testing::TestWithParam<Case> {};
TEST_P(JsonEscape, StringStaysOneString) {
    EXPECT_EQ(jsonEscape(GetParam().in), GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonEscape,
    testing::Values(Case{"Plain", "Group 0x2a1", "Group 0x2a1"},
                    Case{"QuoteAndBackslash", "say \"hi\" \\o/", "say \\\"hi\\\" \\\\o/"},
                    Case{"NamedControls", "a\nb\tc\rd\be\ff", "a\\nb\\tc\\rd\\be\\ff"},
                    Case{"OtherControls", std::string("\x01\x1b\x7f", 3), "\\u0001\\u001b\\u007f"},
                    Case{"NulInside", std::string("a\0b", 3), "a\\u0000b"},
                    Case{"Utf8Stays", "caf\xc3\xa9", "caf\xc3\xa9"},
                    Case{"C1Escaped",
                         "a\xc2\x9b"
                         "2J \xe2\x82\xac",
                         "a\\u009b2J \xe2\x82\xac"}),
    caseName);

class Utf8Text : public testing::TestWithParam<Case> {};
TEST_P(Utf8Text, AlwaysWellFormed) {
    EXPECT_EQ(utf8Text(GetParam().in), GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Text,
    testing::Values(Case{"Ascii", "Fire North", "Fire North"},
                    Case{"Utf8Stays", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xbb",
                         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xbb"},
                    Case{"Latin1", "caf\xe9", "caf\xc3\xa9"},
                    Case{"CutSequence", "ab\xe2\x82", "ab\xc3\xa2\xc2\x82"},
                    Case{"Overlong", "\xc0\xaf", "\xc3\x80\xc2\xaf"},
                    Case{"Surrogate", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},
                    Case{"ControlsLeftToTheEscape", "a\x01b", "a\x01b"}),
    caseName);

class HtmlEscape : public testing::TestWithParam<Case> {};
TEST_P(HtmlEscape, NoTagNoAttributeEnd) {
    EXPECT_EQ(htmlEscape(GetParam().in), GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(Cases, HtmlEscape,
                         testing::Values(Case{"Plain", "Police 1", "Police 1"},
                                         Case{"Script", "<script>x</script>",
                                              "&lt;script&gt;x&lt;/script&gt;"},
                                         Case{"Attribute", "a\"b'c&d", "a&quot;b&#39;c&amp;d"},
                                         Case{"Controls",
                                              "a\x1b"
                                              "b\tc\n",
                                              "a?b\tc\n"},
                                         Case{"C1Controls",
                                              "a\xc2\x9b"
                                              "b \xe2\x82\xac",
                                              "a?b \xe2\x82\xac"}),
                         caseName);

class CsvField : public testing::TestWithParam<Case> {};
TEST_P(CsvField, OneFieldWhateverItHolds) {
    EXPECT_EQ(csvField(GetParam().in), GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(Cases, CsvField,
                         testing::Values(Case{"Plain", "Fire", "Fire"}, Case{"Empty", "", ""},
                                         Case{"Comma", "a,b", "\"a,b\""},
                                         Case{"Quote", "say \"x\"", "\"say \"\"x\"\"\""},
                                         Case{"LineBreak", "a\nb", "\"a\nb\""},
                                         Case{"LeadingBlank", " a", "\" a\""},
                                         Case{"Control",
                                              "a\x1b"
                                              "b",
                                              "a?b"}),
                         caseName);

}  // namespace

#include "db/option_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Taken during static initialisation, before any test can change the options.
const std::string lineAtLoad = options.optionText();
const std::string codesAtLoad(options.codes, 26);

const char* const kInitialLine =
    "Aff=ign Diag=ign Ptch=ign Call=ign Emrg=ign Life=003 Neigh=ign Fmt=Hex Scrl=rev";

class OptionLineTest : public ::testing::Test {
  protected:
    void SetUp() override { options.resetOptions(); }
    void TearDown() override { options.resetOptions(); }
};

}  // namespace

TEST(OptionLine, StartsResetAtProgramLoad) {
    EXPECT_EQ(lineAtLoad, kInitialLine);
    EXPECT_EQ(lineAtLoad.size(), 79u);
    EXPECT_EQ(codesAtLoad, "iiiiiviiiiixiiiiiiriiiiiii");
}

TEST_F(OptionLineTest, ResetRestoresEveryCodeAndTheLine) {
    for (char c = 'a'; c <= 'z'; ++c) options.codes[c - 'a'] = 'b';
    options.formatOptionLine();
    options.resetOptions();
    for (char c = 'a'; c <= 'z'; ++c) {
        char expected = c == 'f' ? 'v' : c == 'l' ? 'x' : c == 's' ? 'r' : 'i';
        EXPECT_EQ(options.optionCode(c), expected) << c;
    }
    EXPECT_STREQ(options.optionText(), kInitialLine);
}

struct StepCase {
    char letter;
    std::vector<const char*> names;  // after each step
};

class OptionStepping : public OptionLineTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(OptionStepping, CyclesBackToTheStart) {
    const StepCase& c = GetParam();
    for (const char* name : c.names) {
        options.stepOption(c.letter);
        EXPECT_STREQ(OptionLine::optionName(options.optionCode(c.letter)), name) << c.letter;
    }
    EXPECT_STREQ(options.optionText(), kInitialLine);
}

INSTANTIATE_TEST_SUITE_P(OptionLine, OptionStepping,
                         ::testing::Values(StepCase{'a', {"scr", "dsk", "bth", "ign"}},
                                           StepCase{'p', {"scr", "dsk", "bth", "ign"}},
                                           StepCase{'l', {"010", "inf", "003"}},
                                           StepCase{'f', {"Dec", "Hex"}},
                                           StepCase{'s', {"nrm", "rev"}}),
                         [](const ::testing::TestParamInfo<StepCase>& i) {
                             return std::string(1, i.param.letter);
                         });

TEST_F(OptionLineTest, LineShowsEachLetterInItsPlace) {
    options.stepOption('a');  // scr
    options.stepOption('d');
    options.stepOption('d');  // dsk
    options.stepOption('p');
    options.stepOption('p');
    options.stepOption('p');  // bth
    options.stepOption('l');  // 010
    options.stepOption('f');  // Dec
    options.stepOption('s');  // nrm
    EXPECT_STREQ(options.optionText(),
                 "Aff=scr Diag=dsk Ptch=bth Call=ign Emrg=ign Life=010 Neigh=ign Fmt=Dec Scrl=nrm");
}

TEST_F(OptionLineTest, UnknownCodeShowsQuestionMarksAndStepsToIgn) {
    options.codes['a' - 'a'] = 'q';  // as a system file's pair aq stores it
    options.formatOptionLine();
    EXPECT_EQ(std::string(options.optionText()).substr(0, 8), "Aff=??? ");
    options.stepOption('a');
    EXPECT_EQ(options.optionCode('a'), 'i');
    EXPECT_STREQ(options.optionText(), kInitialLine);
}

TEST(OptionLine, OptionNames) {
    const char* codes = "bdinrsuvxyz";
    const char* names[] = {"bth", "dsk", "ign", "nrm", "rev", "scr",
                           "Dec", "Hex", "003", "010", "inf"};
    for (int i = 0; codes[i]; ++i) EXPECT_STREQ(OptionLine::optionName(codes[i]), names[i]);
    for (char c : {'a', 'q', 'B', '\0', '?'}) EXPECT_STREQ(OptionLine::optionName(c), "???");
}

TEST_F(OptionLineTest, LettersOutsideAToZAreIgnored) {
    EXPECT_EQ(options.optionCode('A'), '\0');
    EXPECT_EQ(options.optionCode('{'), '\0');
    options.stepOption('A');
    options.stepOption('`');
    EXPECT_STREQ(options.optionText(), kInitialLine);
}

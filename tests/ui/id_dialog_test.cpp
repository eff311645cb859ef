/*
 * Drives the id prompt and the edit form through simulated key presses and checks the screen, the
 * cursor and the stored entry. A menu key opens a prompt on row 42, a complete id looks up or
 * creates its entry, and the prompt then gives way to the form or, for a hold, to the menu. Typed
 * text stays in the form's fields until the form is finished, so Escape leaves the entry as it
 * was. Row 43 carries help and responses. Rows and columns count from 1, but substr offsets count
 * from 0.
 */
#include "ui/id_dialog.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/id_text.h"
#include "keys_fixture.h"

namespace {

using IdDialogTest = KeysTest;

// Steps the id format once, which leads from hex to decimal; another step leads back. The ASSERT
// leaves only this helper, not the calling test, so a failure is reported but the test runs on.
void useDecimal() {
    options.stepOption('f');
    ASSERT_FALSE(idsInHex());
}

TEST_F(IdDialogTest, GroupPromptOffersTheFollowedGroup) {
    sys->followed = sys->lookupGroup(0x1a2b);
    press('g');
    EXPECT_EQ(uiMode, EditIdPrompt);
    const std::string prompt = "Group ID: 0x1a2b (to edit)";
    EXPECT_EQ(row(42), prompt + std::string(80 - prompt.size(), ' '));
    // Colour 2 marks an offered default and 7 marks typed input. "Group ID: 0x" is 12 characters
    // long, so the first digit is in column 13.
    EXPECT_EQ(screenColour(42, 13), 2);
    EXPECT_EQ(screen().cursorShape, 7);
    EXPECT_EQ(screen().cursorCol, 13);
    press('\r');
    EXPECT_EQ(uiMode, EditDialog);
    ASSERT_NE(editDesignation, nullptr);
    EXPECT_EQ(editDesignation->id, 0x1a2b);
    EXPECT_EQ(editDesignation->kind, 'G');
}

TEST_F(IdDialogTest, TypedDigitReplacesOnlyTheFirstOfTheDefault) {
    sys->followed = sys->lookupGroup(0x1a2b);
    press('g');
    // Typing goes over the default in place: the 3 replaces the 1 of 1a2b and the other three
    // digits stay, giving 3a2b.
    press('3');
    EXPECT_EQ(row(42).substr(10, 6), "0x3a2b");
    EXPECT_EQ(screenColour(42, 13), 7);
    EXPECT_EQ(screen().cursorCol, 14);
    press('\r');
    ASSERT_EQ(uiMode, EditDialog);
    EXPECT_EQ(editDesignation->id, 0x3a2b);
}

TEST_F(IdDialogTest, RadioPromptOffersTheCallerOfAFollowedGroupCall) {
    sys->followed = sys->lookupGroup(0x0042);
    // For a followed group call the partner is the calling radio, and it is what the radio prompt
    // offers; the followed entry itself is a group.
    sys->followedPartner = sys->lookupRadio(0x0815);
    press('i');
    EXPECT_EQ(row(42).substr(0, 16), "Radio ID: 0x0815");
    press('\t');
    ASSERT_EQ(uiMode, EditDialog);
    EXPECT_EQ(editDesignation, sys->lookupRadio(0x0815));
}

TEST_F(IdDialogTest, DecimalPromptFinishesAfterFiveDigitsAndIgnoresLetters) {
    useDecimal();
    press('g');
    EXPECT_EQ(row(42).substr(0, 26), "Group ID: _____ (to edit) ");
    EXPECT_EQ(screen().cursorCol, 11);
    // The a and b are ignored and take up no place, so the fifth digit fills the field and
    // finishes the prompt without Enter.
    type("12a3b45");
    EXPECT_EQ(uiMode, EditDialog);
    EXPECT_EQ(editDesignation->id, 12345);
}

TEST_F(IdDialogTest, DecimalDefaultIsRightAligned) {
    useDecimal();
    sys->followed = sys->lookupGroup(300);
    press('G');
    // Decimal ids have five places, so 300 is preceded by two blanks.
    EXPECT_EQ(row(42).substr(0, 16), "Group ID:   300 ");
    press('\n');
    ASSERT_EQ(uiMode, EditDialog);
    EXPECT_EQ(editDesignation->id, 300);
}

// An ID beyond 16 bits is refused rather than wrapped onto another ID.
TEST_F(IdDialogTest, DecimalIdBeyondSixteenBitsReturnsToTheMenu) {
    useDecimal();
    press('g');
    // 70000 is above 65535 and would wrap to 4464. The empty group list shows that no entry was
    // created under either number.
    type("70000");
    EXPECT_EQ(uiMode, MainMenu);
    EXPECT_EQ(sys->groups->count, 0u);
}

// Extended Addressing units run to 20 bits: seven decimal places, five hex.
TEST_F(IdDialogTest, AnEaSystemTakesUnitsOfTwentyBits) {
    sys->extendedAddressing = true;
    useDecimal();
    press('i');
    EXPECT_EQ(row(42).substr(0, 28), "Radio ID: _______ (to edit) ");
    // 1048575 is 2 to the 20th minus 1, the largest id that fits.
    type("1048575");  // seven digits finish the prompt
    ASSERT_EQ(uiMode, EditDialog);
    EXPECT_EQ(editDesignation->id, 1048575u);
    EXPECT_EQ(row(42).substr(0, 17), "ID:1048575 Title:");
    press(key::kEscape);

    press('i');
    type("1048576");  // one past 20 bits: no id
    EXPECT_EQ(uiMode, MainMenu);
    EXPECT_EQ(sys->radios->find(1048576), nullptr);

    options.stepOption('f');  // back to hex
    // 272923 is 0x42a1b, which needs the fifth hex digit; the prompt has to show it whole.
    sys->followed = sys->lookupGroup(22033);
    sys->followedPartner = sys->lookupRadio(272923);
    press('i');
    EXPECT_EQ(row(42).substr(0, 17), "Radio ID: 0x42a1b");
    press('\r');
    ASSERT_EQ(uiMode, EditDialog);
    EXPECT_EQ(editDesignation->id, 272923u);
    press(key::kEscape);

    // A hold of a talkgroup by its decimal number, typed over no default.
    useDecimal();
    // With nothing followed the prompt has no default, so the typed digits make up the whole id.
    sys->followed = nullptr;
    press('m');
    EXPECT_EQ(uiMode, HoldIdPrompt) << row(42);
    type("22033\r");
    EXPECT_EQ(sys->holdMode, 1);
    EXPECT_EQ(sys->held, sys->lookupGroup(22033));
}

TEST_F(IdDialogTest, PatchPromptHasNoDefaultAndNeedsANonZeroId) {
    // A followed group is set to show that the patch prompt does not offer it.
    sys->followed = sys->lookupGroup(0x1a2b);
    // Enter on an empty field, an id of zero and Escape all lead back to the menu, and no patch is
    // created.
    for (const char* keys : {"\r", "0\r", "\x1b"}) {
        press('p');
        EXPECT_EQ(row(42).substr(0, 17), "Patch ID: 0x____ ") << keys;
        type(keys);
        EXPECT_EQ(uiMode, MainMenu) << keys;
        EXPECT_EQ(row79(43), std::string(79, ' '));
    }
    EXPECT_EQ(sys->patches->count, 0u);
}

TEST_F(IdDialogTest, BackspaceInThePrompt) {
    press('p');
    type("12");
    press(8);
    // The emptied places are blank and not the underscores of a fresh prompt. The cursor is back
    // in column 14, so the 5 lands after the 1 and gives 0x15.
    EXPECT_EQ(row(42).substr(12, 5), "1    ");
    EXPECT_EQ(screen().cursorCol, 14);
    type("5\r");
    ASSERT_EQ(uiMode, EditDialog);
    EXPECT_EQ(editDesignation->id, 0x15);
    EXPECT_EQ(editDesignation->kind, 'P');
}

TEST_F(IdDialogTest, PatchHoldFromThePrompt) {
    // The text on row 43 is there to be wiped, which shows that the prompt clears the response
    // line.
    writeAt(43, 1, 7, "marker");
    press('M');
    EXPECT_EQ(uiMode, HoldIdPrompt);
    // Three digits do not fill the field, so Enter is needed. They are read as hex, 0x300, and the
    // status line pads them to 0300.
    type("300\r");
    EXPECT_EQ(uiMode, MainMenu);
    EXPECT_EQ(sys->holdMode, 2);
    ASSERT_NE(sys->held, nullptr);
    EXPECT_EQ(sys->held->id, 0x300);
    EXPECT_NE(sys->patches->find(0x300), nullptr);
    EXPECT_EQ(row79(43), std::string(79, ' '));
    EXPECT_EQ(row(3).substr(16, 20), "Holding: Patch=0300 ");
}

TEST_F(IdDialogTest, GroupHoldFromThePrompt) {
    press('m');
    type("1a2b");  // four digits finish the prompt
    EXPECT_EQ(uiMode, MainMenu);
    EXPECT_EQ(sys->holdMode, 1);
    EXPECT_EQ(sys->held, sys->lookupGroup(0x1a2b));
}

TEST_F(IdDialogTest, GroupIdIsClearedByItsAgencyLetter) {
    sys->mapText[3] = 'A';
    // With the letter A set in the map the last digit is dropped, so 0x6513 opens as 0x6510 and
    // the edit goes to that entry.
    openEditDialog(0x6513, 0);
    ASSERT_EQ(uiMode, EditDialog);
    EXPECT_EQ(editDesignation->id, 0x6510);
    EXPECT_EQ(row(42).substr(0, 7), "ID:6510");
}

TEST_F(IdDialogTest, UnknownIdIsCreatedAndKeptOnEscape) {
    writeAt(43, 1, 7, "marker");
    press('i');
    type("beef");  // four digits finish the prompt
    ASSERT_EQ(uiMode, EditDialog);
    EXPECT_EQ(row79(43), std::string(79, ' '));
    // Looked up with find, so that the check itself cannot create the entry the dialog should have
    // made.
    Designation* d = sys->radios->find(0xbeef);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d, editDesignation);
    EXPECT_STREQ(d->title, "?");
    EXPECT_EQ(d->prio, 0);
    EXPECT_EQ(d->color, 7);
    // Escape throws away the typed title but does not remove the entry, which keeps its defaults.
    type("Lost\x1b");
    EXPECT_EQ(uiMode, MainMenu);
    EXPECT_EQ(sys->radios->find(0xbeef), d);
    EXPECT_STREQ(d->title, "?");
}

TEST_F(IdDialogTest, FormColumnsFollowTheIdFormat) {
    Designation* g = sys->lookupGroup(0x1a2b);
    std::snprintf(g->title, sizeof g->title, "Police");
    g->prio = 3;
    g->color = 12;
    openEditDialog(0x1a2b, 0);
    const std::string hexForm = "ID:1a2b Title:Police                    Prty:3  Color:12";
    EXPECT_EQ(row(42).substr(0, hexForm.size()), hexForm);
    // The columns of id, title, priority and colour, in the order of dialogFields. The hex id is
    // four places wide, so the title starts at 3 + 4 + 1 + 6 characters, column 15. Decimal ids
    // take five places and move the last three fields one column to the right.
    const int hexColumns[] = {4, 15, 46, 55};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dialogFields[i].column, hexColumns[i]);
    EXPECT_EQ(screenColour(42, 1), 2);
    EXPECT_EQ(screenColour(42, 4), 7);
    EXPECT_EQ(screenColour(42, 8), 2);
    EXPECT_EQ(screen().cursorCol, 15);
    press(27);

    useDecimal();
    openEditDialog(0x1a2b, 0);
    const std::string decForm = "ID:6699  Title:Police";
    EXPECT_EQ(row(42).substr(0, decForm.size()), decForm);
    const int decColumns[] = {4, 16, 47, 56};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dialogFields[i].column, decColumns[i]);
}

// Prty holds 12 before each case; the keys go into the title first, then Tab.
TEST_F(IdDialogTest, PriorityEditing) {
    // Digits overwrite, so 5 at the start of 12 gives 52, and Delete after that takes the 2 away.
    // Insert opens a blank at the cursor and pushes the last digit out of the two-place field: 12
    // becomes a blank and 1, and the 7 fills the blank for 71. A field left blank keeps the stored
    // value. Codes from 0x200 up stand for extended keys and are translated in the loop below.
    struct Case {
        const char* name;
        std::vector<int> keys;
        int expected;
    } cases[] = {
        {"5 over 12", {'5'}, 52},
        {"5 then Delete", {'5', 0x206}, 5},
        {"Delete at the start", {0x206}, 2},
        {"Insert then 7", {0x205, '7'}, 71},
        {"Backspace at the start", {8}, 12},
        {"Right then Backspace", {0x204, 8}, 2},
        {"Right then 9", {0x204, '9'}, 19},
        {"Left at the start", {0x202, '4'}, 42},
        {"two spaces: old value", {' ', ' '}, 12},
        {"letters refused", {'x', 'G'}, 12},
    };
    for (const Case& c : cases) {
        Designation* g = sys->lookupGroup(0x0100);
        // The cases share one entry, so the value the previous case stored has to be replaced.
        g->prio = 12;
        openEditDialog(0x0100, 0);
        press('\t');
        ASSERT_EQ(currentField, 2) << c.name;
        for (int k : c.keys) {
            if (k >= 0x200)
                pressExtended(k == 0x206   ? scan::kDelete
                              : k == 0x205 ? scan::kInsert
                              : k == 0x204 ? scan::kRight
                                           : scan::kLeft);
            else
                press(k);
        }
        // Filling the second place moves on to the colour by itself, as in "Right then 9"; a Tab
        // is pressed only if the priority is still being edited.
        if (currentField == 2) press('\t');
        press('\r');
        EXPECT_EQ(uiMode, MainMenu) << c.name;
        EXPECT_EQ(g->prio, c.expected) << c.name;
    }
}

TEST_F(IdDialogTest, ColourIsStoredInItsSixBits) {
    Designation* g = sys->lookupGroup(0x0100);
    openEditDialog(0x0100, 0);
    // 99 is 64 + 35, and six bits keep only the 35.
    type("\t\t99");  // two digits fill the field and finish the form
    EXPECT_EQ(uiMode, MainMenu);
    EXPECT_EQ(g->color, 35);
    EXPECT_EQ(row(43).substr(48, 8), "Color:35");
}

TEST_F(IdDialogTest, FinishShowsTheStoredEntryOnTheResponseLine) {
    Designation* g = sys->lookupGroup(0x0100);
    openEditDialog(0x0100, 0);
    // The second digit of 17 already finishes the form, so the final Enter arrives at the menu and
    // must not disturb the response line.
    type("Fire North\t3\t17\r");
    EXPECT_STREQ(g->title, "Fire North");
    EXPECT_EQ(g->prio, 3);
    EXPECT_EQ(g->color, 17);
    // The response uses the layout of the form: the id is shown without leading zeros and padded
    // to four places, the title to 25.
    const std::string entry = "ID:100  Title:Fire North                Prty:3  Color:17";
    EXPECT_EQ(row(43), entry + std::string(80 - entry.size(), ' '));
    EXPECT_EQ(screenColour(43, 1), 7);
    EXPECT_EQ(row(42).substr(0, 7), "D=Delay");
    EXPECT_EQ(uiMode, MainMenu);
}

// What typing into the title field stores.
struct TitleCase {
    const char* name;
    const char* before;  // the title the entry had
    const char* typed;
    const char* stored;
    int prio;  // after the form; 4 shows that a full title moved on to the priority
};

// Adding WithParamInterface to the existing fixture gives each title case the same keyboard and
// system set-up as the other tests.
class TitleEntry : public KeysTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleEntry, StoresWhatTheFieldTakes) {
    const TitleCase& c = GetParam();
    Designation* g = sys->lookupGroup(0x0100);
    std::snprintf(g->title, sizeof g->title, "%s", c.before);
    openEditDialog(0x0100, 0);
    type(c.typed);
    EXPECT_STREQ(g->title, c.stored);
    EXPECT_EQ(g->prio, c.prio);
}

// The full-field case types 25 letters, after which the 4 lands in the priority without a Tab. The
// lambda puts the case name into the test name, so names must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Dialog, TitleEntry,
    ::testing::Values(TitleCase{"SpacesAreStoredAsOneSpace", "Old", "   \r", " ", 0},
                      TitleCase{"CommaAndQuoteAreRefused", "?", "A,B\"C G~\r", "ABC G~", 0},
                      TitleCase{"AFullFieldMovesOnToThePriority", "?",
                                "ABCDEFGHIJKLMNOPQRSTUVWXY4\r", "ABCDEFGHIJKLMNOPQRSTUVWXY", 4}),
    [](const ::testing::TestParamInfo<TitleCase>& i) { return std::string(i.param.name); });

TEST_F(IdDialogTest, TitleEditingKeys) {
    Designation* g = sys->lookupGroup(0x0100);
    std::snprintf(g->title, sizeof g->title, "Fire");
    openEditDialog(0x0100, 0);
    pressExtended(scan::kRight);
    // Insert opens a blank and leaves the cursor on it in column 16, so the l that follows fills
    // the blank instead of replacing the i.
    pressExtended(scan::kInsert);  // "F ire"
    EXPECT_EQ(row(42).substr(14, 6), "F ire ");
    EXPECT_EQ(screen().cursorCol, 16);
    press('l');  // "Flire"
    press(8);    // "Fire"
    pressExtended(scan::kLeft);
    pressExtended(scan::kDelete);  // "ire"
    EXPECT_EQ(row(42).substr(14, 6), "ire   ");
    press('\r');
    EXPECT_STREQ(g->title, "ire");
}

TEST_F(IdDialogTest, HelpTextsOnTheWayThroughTheForm) {
    scanThreshold = 42;
    openEditDialog(0x0100, 0);
    press('\t');
    const std::string help = "Priority 0 Best, larger worse. > 42 not scanned";
    // The text has 47 characters and 29 blanks follow, 76 in all, which is the length of the
    // colour help that takes its place next.
    EXPECT_EQ(row(43).substr(0, help.size() + 29), help + std::string(29, ' '));
    EXPECT_EQ(screenColour(43, 1), 2);
    EXPECT_EQ(screen().cursorCol, 46);
    press('\t');
    const std::string colours =
        "Colors, +16=blink, +32=beep  0  1  2  3  4  5  6  7  8  9 10 "
        "11 12 13 14 15 ";
    EXPECT_EQ(row(43).substr(0, colours.size()), colours);
    EXPECT_EQ(screenColour(43, 1), 2);
    // Each number is painted in the colour it stands for. The numbers are three columns apart and
    // the last digit is checked: 0 is in column 30 and 15 in column 75.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(screenColour(43, 29 + 3 * i + 1), i) << i;
    EXPECT_EQ(screen().cursorCol, 55);
}

TEST_F(IdDialogTest, EditedTitleReachesTheGroupFileOnSave) {
    press('g');
    // The fourth digit finishes the prompt, so the title can be typed at once without Enter in
    // between.
    type("1a2b");
    type("Harbour Patrol\r");
    press('s');
    std::ifstream in("1234Grp.txt");
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_NE(s.str().find("Harbour Patrol"), std::string::npos) << s.str();
}

// The placeholder system is replaced when the real system id is heard; an open
// dialog must not write into the designation that went with it, nor into the new
// system's entry of the same id. The old system is deleted only after the key, so a
// write into its designation shows here and not only under the address sanitizer.
TEST_F(IdDialogTest, DialogIsAbandonedWhenItsSystemIsReplaced) {
    Designation* edited = sys->lookupGroup(0x0100);
    std::snprintf(edited->title, sizeof edited->title, "Old");
    openEditDialog(0x0100, 0);
    type("Gone");
    TrunkSys* old = sys;
    // Built while the old system is still alive, so both entries with id 0x0100 exist side by side
    // and can be compared after the key.
    sys = new TrunkSys(0x1234, &radio, "E");
    trunkSys = sys;
    Designation* fresh = sys->lookupGroup(0x0100);
    // A title of its own makes a write that finds its target by id visible, which the pointer
    // check on the old entry would miss.
    std::snprintf(fresh->title, sizeof fresh->title, "Kept");
    press('\r');
    EXPECT_EQ(uiMode, MainMenu);
    EXPECT_STREQ(edited->title, "Old");
    EXPECT_STREQ(fresh->title, "Kept");
    EXPECT_EQ(row(43).find("Gone"), std::string::npos) << row(43);
    // Keeps the old system's destructor from writing its lists to disk.
    old->saveOnClose = 0;
    delete old;
}

}  // namespace

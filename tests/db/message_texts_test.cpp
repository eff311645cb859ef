/*
 * Checks which lines of a message text file become list entries, how their fields are split and in
 * what order they are linked. The tests that need a file write msg.txt, load it into a fresh list
 * and walk it from head through next, comparing the count with the links.
 */
#include "db/message_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "trunk/trunk_sys_fixture.h"

namespace {

using MessageTextTest = TrunkSysFixture;

TEST_F(MessageTextTest, MissingFileGivesAnEmptyList) {
    MessageTextList list;
    list.load("nothing.txt");
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.head, nullptr);
}

TEST_F(MessageTextTest, LinesAreAcceptedOrSkippedByTheRules) {
    // Type letters M and S are taken in either case and stored as capitals, and for M the number
    // runs from 1 to 16. The text is all that follows the second comma, so "A,B" keeps its comma,
    // but the line end is dropped. Rejected rows never have their last three fields compared.
    const struct {
        const char* line;
        bool accepted;
        char type;
        int number;
        const char* text;
    } cases[] = {
        {"m,16,Sixteen\n", true, 'M', 16, "Sixteen"},
        {"S,3,Unit out of service\n", true, 'S', 3, "Unit out of service"},
        {"s,1,low case\r\n", true, 'S', 1, "low case"},
        {"M,5,A,B\n", true, 'M', 5, "A,B"},
        {"M,1,\n", true, 'M', 1, ""},  // five characters are enough
        {"M,17,Too big\n", false, 0, 0, nullptr},
        {"M,0,Too small\n", false, 0, 0, nullptr},
        {"M,5\n", false, 0, 0, nullptr},       // no second comma
        {"M,5 text\n", false, 0, 0, nullptr},  // no second comma
        {"M,1\n", false, 0, 0, nullptr},       // four characters
        {"X,2,Other type\n", false, 0, 0, nullptr},
        {"M;2,No comma\n", false, 0, 0, nullptr},
        {"M,x,No number\n", false, 0, 0, nullptr},
        {";M,2,Comment\n", false, 0, 0, nullptr},
        {"#M,2,Comment\n", false, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        writeFile("msg.txt", c.line);
        MessageTextList list;
        list.load("msg.txt");
        ASSERT_EQ(list.count, c.accepted ? 1 : 0) << c.line;
        if (!c.accepted) {
            EXPECT_EQ(list.head, nullptr) << c.line;
            continue;
        }
        // An assertion that ends the test here, since the lines below read through the pointer.
        ASSERT_NE(list.head, nullptr);
        EXPECT_EQ(list.head->type, c.type) << c.line;
        EXPECT_EQ(list.head->number, c.number) << c.line;
        EXPECT_STREQ(list.head->text, c.text) << c.line;
        EXPECT_EQ(list.head->next, nullptr);
    }
}

TEST_F(MessageTextTest, EntriesRunInReverseFileOrder) {
    writeFile("msg.txt", "; texts\nM,1,First\n\nbad line\nS,2,Second\n");
    MessageTextList list;
    list.load("msg.txt");
    ASSERT_EQ(list.count, 2);
    ASSERT_NE(list.head, nullptr);
    // Each new entry goes in at the head, so the line read last comes first. The comment, the
    // empty line and the bad line add nothing to the count.
    EXPECT_STREQ(list.head->text, "Second");
    ASSERT_NE(list.head->next, nullptr);
    EXPECT_STREQ(list.head->next->text, "First");
    EXPECT_EQ(list.head->next->next, nullptr);
}

TEST_F(MessageTextTest, LongLinesAreReadInPieces) {
    // 99 characters a piece: the rest of the line is read as a line of its own.
    std::string line = "M,2," + std::string(95, 'a') + "S,3,tail\n";
    writeFile("msg.txt", line);
    MessageTextList list;
    list.load("msg.txt");
    // "M,2," and 95 letters make exactly 99 characters, so the next piece starts at "S,3,tail" and
    // passes as a second entry.
    ASSERT_EQ(list.count, 2);
    EXPECT_STREQ(list.head->text, "tail");
    EXPECT_EQ(std::strlen(list.head->next->text), 95u);
}

}  // namespace

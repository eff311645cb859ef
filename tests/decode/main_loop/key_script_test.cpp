#include "app/key_script.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "support/test_support.h"

TEST(KeyScript, NamesCharactersAndOrder) {
    KeyScript s;
    ASSERT_TRUE(
        s.parse("# keys\n"
                "1 g\n"
                "0.5 Up\n"
                "2\tEsc\r\n"
                "2 q\n"
                "3  \n"  // a blank is a key too
                "4 delete\n"
                "\n"
                "4 Enter\n"))
        << s.error();
    ASSERT_EQ(s.keys().size(), 7u);
    EXPECT_EQ(s.keys()[0].code, scan::kUp);
    EXPECT_TRUE(s.keys()[0].extended);
    EXPECT_EQ(s.keys()[1].code, 'g');
    EXPECT_EQ(s.keys()[2].code, 27);
    EXPECT_EQ(s.keys()[3].code, 'q');
    EXPECT_EQ(s.keys()[4].code, ' ');
    EXPECT_EQ(s.keys()[5].code, scan::kDelete);
    EXPECT_EQ(s.keys()[6].code, 13);
}

TEST(KeyScript, BadLinesAreReported) {
    KeyScript s;
    for (const char* text : {"x g\n", "1 Upp\n", "1\n", "-1 g\n", "1g\n"}) {
        EXPECT_FALSE(s.parse(text)) << text;
        EXPECT_FALSE(s.error().empty());
        EXPECT_TRUE(s.keys().empty());
    }
}

TEST(KeyScript, PlayPushesDueKeysWithExtendedKeysAsTwoCodes) {
    resetScreen();
    KeyScript s;
    ASSERT_TRUE(s.parse("1 a\n2 Home\n5 b\n"));
    EXPECT_EQ(s.play(0.99), 0);
    EXPECT_FALSE(keyHit());
    EXPECT_EQ(s.play(2.0), 2);
    EXPECT_EQ(readKey(), 'a');
    EXPECT_EQ(readKey(), 0);
    EXPECT_EQ(readKey(), scan::kHome);
    EXPECT_FALSE(keyHit());
    EXPECT_FALSE(s.done());
    EXPECT_EQ(s.play(9), 1);
    EXPECT_TRUE(s.done());
    clearKeys();
}

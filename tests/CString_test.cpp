/*
 * Checks the text CString::Format builds from strings, numbers and a conversion that doesn't fit
 * its argument.
 */
#include "platform/base/CString.h"

#include <gtest/gtest.h>

TEST(CString, FormatJoinsTextsUpToTheirFirstNul) {
    CString text;
    // The explicit length keeps the embedded NUL and "cd" in the string; Format then takes just
    // "ab".
    const std::u16string withNul(u"ab\0cd", 5);
    text.Format(u"%s:%s", withNul, u"\xD800\r\n");
    EXPECT_EQ(text, std::u16string_view(u"ab:\xD800\r\n"));
}

TEST(CString, FormatNumbers) {
    struct Case {
        CString got;
        std::u16string_view expected;
    };
    CString address, port, percent;
    address.Format(u"%d.%d.%d.%d", 192, 168, 1, 20);
    port.Format(u"%lu", 4294967295UL);
    percent.Format(u"100%% %s", u"done");
    for (const Case& c :
         {Case{address, u"192.168.1.20"}, Case{port, u"4294967295"}, Case{percent, u"100% done"}})
        EXPECT_EQ(c.got, c.expected);
}

TEST(CString, ConversionWithoutAMatchingArgumentIsCopied) {
    CString text;
    // The unmatched %s doesn't use up the 5, which therefore goes to %d.
    text.Format(u"%s %d", 5);
    EXPECT_EQ(text, std::u16string_view(u"%s 5"));
}

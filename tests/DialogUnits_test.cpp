// Dialog units to pixels, the dialog font, and reading a number as "%lu" does.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QList>
#include <QWidget>

#include "platform/windows/DialogFont.h"
#include "platform/windows/DialogUnits.h"
#include "platform/windows/ScanNumber.h"

namespace {

TEST(DialogUnits, RectanglesAreConvertedEdgeByEdgeWithRounding) {
    struct Case {
        DialogBaseUnits units;
        int x, y, cx, cy;
        QRect pixels;
    };
    const Case cases[] = {
        {{6, 12}, 0, 0, 299, 158, QRect(0, 0, 449, 237)},  // 448.5 rounds up
        {{6, 12}, 246, 138, 50, 14, QRect(369, 207, 75, 21)},
        {{7, 17}, 6, 6, 100, 15, QRect(11, 13, 175, 32)},  // edges 10.5->11 and 185.5->186
        {{7, 17}, 114, 6, 40, 14, QRect(200, 13, 70, 30)},
        {{8, 16}, 0, 0, 0, 0, QRect(0, 0, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapDialogRect(c.units, c.x, c.y, c.cx, c.cy), c.pixels)
            << c.units.cx << "x" << c.units.cy << " " << c.x << "," << c.y;
}

TEST(DialogUnits, MulDivRoundsHalfAwayFromZero) {
    EXPECT_EQ(MulDiv(5, 1, 2), 3);
    EXPECT_EQ(MulDiv(-5, 1, 2), -3);
    EXPECT_EQ(MulDiv(7, 3, 4), 5);  // 5.25
    EXPECT_EQ(MulDiv(9, 3, 4), 7);  // 6.75
    EXPECT_EQ(MulDiv(1 << 30, 6, 4), 1610612736);
}

TEST(DialogUnits, BaseUnitsComeFromTheLettersAndTheHeightOfTheFont) {
    QWidget window;
    window.setFont(DialogFont(u"MS Shell Dlg", 9, 0, false));
    const QFontMetrics metrics(window.font(), &window);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const DialogBaseUnits units = BaseUnitsOf(window);
    EXPECT_EQ(units.cx, (letters / 26 + 1) / 2);
    EXPECT_EQ(units.cy, metrics.height());
    EXPECT_GT(units.cx, 3);
}

TEST(DialogFont, TheShellDialogFontShowsSimplifiedChineseAtNinePoints) {
    const QFont font = DialogFont(u"MS Shell Dlg", 9, 0, false);
    EXPECT_EQ(font.pointSize(), 9);
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_TRUE(QFontDatabase::writingSystems(QFontInfo(font).family())
                    .contains(QFontDatabase::SimplifiedChinese))
        << QFontInfo(font).family().toStdString();
    EXPECT_TRUE(QFontMetrics(font).inFontUcs4(U'服'));
    EXPECT_TRUE(DialogFont(u"MS Shell Dlg", 12, 700, true).italic());
}

TEST(ScanNumber, ReadsTheFirstUnsignedNumberAsPercentLuDoes) {
    struct Case {
        std::u16string_view text;
        bool read;
        DWORD value;
    };
    const Case cases[] = {
        {u"6802", true, 6802},
        {u" 7000 ", true, 7000},
        {u"\t\n7000", true, 7000},
        {u"\u30007000", true, 7000},  // an ideographic space is white space too
        {u"7000abc", true, 7000},
        {u"+12", true, 12},
        {u"-1", true, 4294967295u},
        {u"-0", true, 0},
        {u"0x10", true, 0},
        {u"007", true, 7},
        {u"4294967295", true, 4294967295u},
        {u"4294967296", true, 4294967295u},
        {u"99999999999999999999", true, 4294967295u},
        {u"", false, 0},
        {u"   ", false, 0},
        {u"abc", false, 0},
        {u"+", false, 0},
        {u"- 5", false, 0},
        {u"\uFF17", false, 0},  // a full-width digit is not a digit here
    };
    for (const Case& c : cases) {
        DWORD value = 12345;
        EXPECT_EQ(ScanUnsignedLong(c.text, value), c.read)
            << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(value, c.read ? c.value : 12345u) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(ScanNumber, OnlyTheFirstSixtyThreeCharactersAreScanned) {
    DWORD value = 0;
    const std::u16string blanks(62, u' ');
    EXPECT_TRUE(ScanUnsignedLong(blanks + u"5", value));
    EXPECT_EQ(value, 5u);
    EXPECT_FALSE(ScanUnsignedLong(blanks + u" 5", value));
    EXPECT_TRUE(ScanUnsignedLong(std::u16string(60, u' ') + u"1234", value));
    EXPECT_EQ(value, 123u);
}

}  // namespace

// Dialog units to pixels, the dialog font, and reading a number as "%lu" does.

#include <gtest/gtest.h>

#include <cstdint>

#include <QFont>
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

// Base units worked out by hand from the tables of the font files scripts/deps installs: the
// advances of A-Z and a-z (hmtx) over the units per em (head), and the ascender and descender
// (hhea), each scaled to the pixel size and rounded. Kerning between the letters moves their
// width by a few pixels, which does not change the average.
TEST(DialogUnits, BaseUnitsOfKnownFontsAreTheFiguresWorkedOutByHand) {
    struct Case {
        const char* family;
        int pixels;
        DialogBaseUnits units;
    };
    const Case cases[] = {
        // 1000 units per em; the letters advance 30315 units; ascender 1160, descender 288.
        {"Noto Sans CJK SC", 11, {6, 16}},  // 333.5 / 52 = 6.41; 12.76 + 3.17 -> 13 + 3
        {"Noto Sans CJK SC", 12, {7, 17}},  // 363.8 / 52 = 7.00; 13.92 + 3.46 -> 14 + 3
        {"Noto Sans CJK SC", 16, {9, 24}},  // 485.0 / 52 = 9.33; 18.56 + 4.61 -> 19 + 5
        // 2048 units per em; the letters advance 65813 units; ascender 1901, descender 483.
        {"DejaVu Sans", 11, {7, 13}},   // 353.5 / 52 = 6.80; 10.21 + 2.59 -> 10 + 3
        {"DejaVu Sans", 16, {10, 19}},  // 514.2 / 52 = 9.89; 14.85 + 3.77 -> 15 + 4
    };
    for (const Case& c : cases) {
        const QString family = QString::fromLatin1(c.family);
        QFont font(family);
        font.setPixelSize(c.pixels);
        if (QFontInfo(font).family() != family) GTEST_SKIP() << c.family << " is not installed";
        QWidget window;
        window.setFont(font);
        const DialogBaseUnits units = BaseUnitsOf(window);
        EXPECT_EQ(units.cx, c.units.cx) << c.family << " " << c.pixels << " px";
        EXPECT_EQ(units.cy, c.units.cy) << c.family << " " << c.pixels << " px";
    }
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
        std::uint32_t value;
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
        std::uint32_t value = 12345;
        EXPECT_EQ(ScanUnsignedLong(c.text, value), c.read)
            << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(value, c.read ? c.value : 12345u) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(ScanNumber, OnlyTheFirstSixtyThreeCharactersAreScanned) {
    std::uint32_t value = 0;
    const std::u16string blanks(62, u' ');
    EXPECT_TRUE(ScanUnsignedLong(blanks + u"5", value));
    EXPECT_EQ(value, 5u);
    EXPECT_FALSE(ScanUnsignedLong(blanks + u" 5", value));
    EXPECT_TRUE(ScanUnsignedLong(std::u16string(60, u' ') + u"1234", value));
    EXPECT_EQ(value, 123u);
}

}  // namespace

/*
 * Builds the font for a dialog from the template's face name, size, weight and slant. The two
 * shell dialog names are swapped for an installed family chosen by its Chinese coverage; any other
 * name goes to Qt as it is.
 */
#include "platform/windows/DialogFont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QString>
#include <array>

namespace {

bool CoversSimplifiedChinese(const QString& family) {
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese);
}

// The desktop font's family when it covers Simplified Chinese, else the first installed
// sans-serif family that does.
QString ShellDialogFamily() {
    // QFontInfo gives the family really in use, which can differ from the one the application font
    // asks for.
    const QString desktop = QFontInfo(QApplication::font()).family();
    if (CoversSimplifiedChinese(desktop)) return desktop;
    static constexpr std::array kChineseSans = {
        u"Noto Sans CJK SC",
        u"Source Han Sans SC",
        u"WenQuanYi Micro Hei",
        u"Droid Sans Fallback",
    };
    for (const char16_t* family : kChineseSans) {
        const QString name = QString::fromUtf16(family);
        if (QFontDatabase::families().contains(name) && CoversSimplifiedChinese(name)) return name;
    }
    // The last resort takes the first family listed for Simplified Chinese that is not
    // fixed-pitch. If there is none, the desktop family stands, even without Chinese glyphs.
    for (const QString& family : QFontDatabase::families(QFontDatabase::SimplifiedChinese))
        if (!QFontDatabase::isFixedPitch(family)) return family;
    return desktop;
}

}  // namespace

QFont DialogFont(std::u16string_view faceName, int pointSize, int weight, bool italic) {
    const QString face =
        QString::fromUtf16(faceName.data(), static_cast<qsizetype>(faceName.size()));
    // Starting from the application font keeps its other attributes for whatever is not set below.
    QFont font = QApplication::font();
    const bool shellDialog =
        face.compare(QStringLiteral("MS Shell Dlg"), Qt::CaseInsensitive) == 0 ||
        face.compare(QStringLiteral("MS Shell Dlg 2"), Qt::CaseInsensitive) == 0;
    font.setFamilies({shellDialog ? ShellDialogFamily() : face});
    font.setPointSize(pointSize);
    // Template weights and Qt's share one scale (400 normal, 700 bold), so the number passes
    // unchanged; 0 is outside Qt's range and needs its own case.
    font.setWeight(weight == 0 ? QFont::Normal : static_cast<QFont::Weight>(weight));
    font.setItalic(italic);
    return font;
}

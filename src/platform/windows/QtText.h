#pragma once
// Text between the standard library's UTF-16 strings and the toolkit's; code units pass
// unchanged.

#include <QString>
#include <string_view>

// A copy of the code units: unlike QString::fromUtf16, it keeps a leading byte order mark.
inline QString ToQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

// The code units of `text`, unchanged, for as long as `text` is.
inline std::u16string_view ToU16View(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.constData()),
            static_cast<std::size_t>(text.size())};
}

// The text as it shows where "&" marks the next character as the access key and "&&" is an
// ampersand.
inline QString WithoutAccessKeyMarks(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        shown.append(text[i]);
    }
    return shown;
}

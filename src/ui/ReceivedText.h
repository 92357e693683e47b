#pragma once
// The display text of the newest read, converted from its bytes only when something reads it: a
// flood brings far more reads than anyone can see, and a read that nobody looks at costs a copy
// of its bytes and nothing more.

#include <QString>
#include <cstddef>
#include <vector>

#include "net/RecordEncoding.h"

class ReceivedText {
public:
    ReceivedText();

    // Keeps the bytes of a read (at most 100000); the text they give replaces the one before.
    void Keep(const unsigned char* bytes, std::size_t count);
    // The text, converted first if a read was kept since the last look.
    const QString& Value() const;
    // The same, to set it; it is no read's text then.
    QString& Value();
    // What the newest read's bytes look like: text, or which kind of not text.
    RecordLook Look() const;
    const QString& operator*() const { return Value(); }
    const QString* operator->() const { return &Value(); }

private:
    std::vector<unsigned char> m_bytes;
    mutable bool m_converted = true;
    mutable QString m_text;
};

#pragma once
// The display text of a received record, worked out the plain way for tests to compare with:
// code unit after code unit, low byte first, the first text from byte 0 and the second from byte
// 40, each up to its NUL code unit or the end of the bytes; an odd last byte stands alone as the
// unit of its own value. Deliberately shares nothing with the program's conversion.

#include <cstddef>
#include <string>
#include <vector>

std::u16string ReferenceDisplayText(const unsigned char* bytes, std::size_t count);
// One text of the record, read that way from byte `start`.
std::u16string ReferenceText(const unsigned char* bytes, std::size_t count, std::size_t start);
inline std::u16string ReferenceDisplayText(const std::vector<unsigned char>& bytes) {
    return ReferenceDisplayText(bytes.data(), bytes.size());
}

// Code units as UTF-16LE bytes, low byte first: the one encoder of the tests' records.
std::vector<unsigned char> Utf16LeBytes(std::u16string_view units);
// A record as a client sends it: the first text in a 40-byte field (no NUL when it fills it),
// then the second text and a NUL code unit, both UTF-16LE.
std::vector<unsigned char> RecordBytes(std::u16string_view first, std::u16string_view second);

// The first `count` bytes of `bytes`: a record cut short, as a read that took only part of it.
std::vector<unsigned char> FirstBytes(std::vector<unsigned char> bytes, std::size_t count);
// `a` and then `b`, as one read that took both.
std::vector<unsigned char> Concatenated(std::vector<unsigned char> a,
                                        const std::vector<unsigned char>& b);

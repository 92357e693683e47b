#pragma once
// The layer's UTF-16 string. Code units are kept exactly as given: no validation, no
// normalisation, lone surrogates and NUL-free control characters pass through unchanged.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

class CString {
public:
    // One argument of Format: "%s" takes a text, "%d" a signed and "%lu" an unsigned number.
    class FormatArg {
    public:
        FormatArg(const char16_t* text) : m_value(std::u16string_view(text ? text : u"")) {}
        FormatArg(std::u16string_view text) : m_value(text) {}
        FormatArg(const std::u16string& text) : m_value(std::u16string_view(text)) {}
        FormatArg(const CString& text) : m_value(text.View()) {}
        FormatArg(int number) : m_value(static_cast<long long>(number)) {}
        FormatArg(long number) : m_value(static_cast<long long>(number)) {}
        FormatArg(unsigned int number) : m_value(static_cast<unsigned long long>(number)) {}
        FormatArg(unsigned long number) : m_value(static_cast<unsigned long long>(number)) {}

    private:
        friend class CString;
        std::variant<std::u16string_view, long long, unsigned long long> m_value;
    };

    CString() = default;
    CString(const char16_t* text) : m_text(text ? text : u"") {}
    CString(std::u16string text) : m_text(std::move(text)) {}
    CString(std::u16string_view text) : m_text(text) {}

    // Replaces the text with fmt, each conversion filled from the next argument. "%s" copies
    // the argument's code units up to (not including) its first NUL code unit, like the wide
    // C formatting it stands in for; "%%" is a percent sign. A conversion without an argument
    // of its kind is copied literally.
    template <typename... Args>
    void Format(std::u16string_view fmt, const Args&... args) {
        FormatList(fmt, {FormatArg(args)...});
    }
    void FormatList(std::u16string_view fmt, std::initializer_list<FormatArg> args);

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    std::u16string_view View() const { return m_text; }
    const std::u16string& Str() const { return m_text; }
    std::u16string& Str() { return m_text; }

    CString& operator=(std::u16string text) {
        m_text = std::move(text);
        return *this;
    }
    friend bool operator==(const CString& a, const CString& b) = default;
    friend bool operator==(const CString& a, std::u16string_view b) { return a.m_text == b; }

private:
    std::u16string m_text;
};

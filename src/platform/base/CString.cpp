/*
 * Builds formatted UTF-16 text in one pass over the format, taking arguments in order and putting
 * the result in place at the end.
 */
#include "platform/base/CString.h"

#include <string>

namespace {

// Widens each char to one code unit, which is right for the digits and minus sign that
// std::to_string yields.
void AppendAscii(std::u16string& out, const std::string& ascii) {
    out.append(ascii.begin(), ascii.end());
}

std::u16string_view UpToNul(std::u16string_view text) {
    return text.substr(0, text.find(u'\0'));
}

}  // namespace

void CString::FormatList(std::u16string_view fmt, std::initializer_list<FormatArg> args) {
    std::u16string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != u'%' || i + 1 == fmt.size()) {
            out.push_back(fmt[i]);
            continue;
        }
        const std::u16string_view rest = fmt.substr(i + 1);
        if (rest.starts_with(u"%")) {
            out.push_back(u'%');
            i += 1;
        } else if (rest.starts_with(u"s") && next != args.end() &&
                   std::holds_alternative<std::u16string_view>(next->m_value)) {
            out.append(UpToNul(std::get<std::u16string_view>((next++)->m_value)));
            i += 1;
        } else if (rest.starts_with(u"d") && next != args.end() &&
                   std::holds_alternative<long long>(next->m_value)) {
            AppendAscii(out, std::to_string(std::get<long long>((next++)->m_value)));
            i += 1;
        } else if (rest.starts_with(u"lu") && next != args.end() &&
                   std::holds_alternative<unsigned long long>(next->m_value)) {
            AppendAscii(out, std::to_string(std::get<unsigned long long>((next++)->m_value)));
            i += 2;
        } else {
            // Only the '%' is copied and no argument is used up: "%x%d" with 5 gives "%x5".
            out.push_back(fmt[i]);
        }
    }
    // Assigned last, since an argument may view this string's own text.
    m_text = std::move(out);
}

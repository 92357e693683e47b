#include "platform/dialogs/DataExchange.h"

#include <QLineEdit>
#include <charconv>
#include <cstring>

#include "platform/base/PlatformText.h"
#include "platform/controls/LargeTextView.h"
#include "platform/windows/QtText.h"
#include "platform/windows/ScanNumber.h"
#include "platform/windows/User.h"

void DataExchange::Fail(QWidget* control) {
    m_failed = true;
    if (!control) {
        ShowAppMessageBox(PlatformTextId::InternalError);
        return;
    }
    control->setFocus(Qt::OtherFocusReason);
    if (auto* field = qobject_cast<QLineEdit*>(control)) field->selectAll();
}

void DataExchange::Number(QLineEdit* field, std::uint32_t& value) {
    if (m_failed) return;
    if (!field) return Fail(nullptr);
    if (!m_saving) {
        // Only a text that differs is set, so an unchanged field keeps its caret and selection.
        // The window shows every read through here: the comparison allocates nothing.
        char digits[16];
        const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        const QLatin1String text(digits, static_cast<qsizetype>(end - digits));
        if (field->text() != text) field->setText(text);
        return;
    }
    const QString text = field->text();
    std::uint32_t read = 0;
    if (!ScanUnsignedLong(ToU16View(text), read)) {
        ShowAppMessageBox(PlatformTextId::EnterPositiveInteger);
        return Fail(field);
    }
    value = read;
}

namespace {

// Compared as memory: a stream of equal reads compares the whole text every frame, and a
// comparison unit by unit is several times slower.
bool SameUnits(const std::u16string& shown, const QString& value) {
    return shown.size() == static_cast<std::size_t>(value.size()) &&
           std::memcmp(shown.data(), value.constData(), shown.size() * sizeof(char16_t)) == 0;
}

}  // namespace

void DataExchange::Text(LargeTextView* box, QString& value) {
    if (m_failed) return;
    if (!box) return Fail(nullptr);
    if (m_saving)
        value = ToQString(std::u16string_view(box->Text()));
    else if (!SameUnits(box->Text(), value))
        box->SetText(value);
}

#pragma once
// Dialog data exchange: a dialog's ExchangeData names each control with the member it shows, and
// the dialog runs it in one direction. Loading shows members in controls; saving reads controls
// into members. An exchange that fails tells the user, puts the focus back on the control it
// read (a text field with its whole text selected) and ends the exchange: the exchanges after it
// do nothing. A control that is gone fails the exchange with "出现内部应用程序错误。".

#include <QPointer>
#include <QString>
#include <cstdint>

class QLineEdit;
class QWidget;
class LargeTextView;

class DataExchange {
public:
    explicit DataExchange(bool saving) : m_saving(saving) {}

    bool Saving() const { return m_saving; }
    bool Failed() const { return m_failed; }

    // An unsigned 32-bit number as decimal text. Saving reads it as ScanUnsignedLong does; a
    // text without a number shows "请输入一个正整数。" and fails.
    void Number(QLineEdit* field, std::uint32_t& value);
    // The box's whole text, code units unchanged.
    void Text(LargeTextView* box, QString& value);

    // Ends the exchange as failed, with the focus on `control` (its text selected when it is a
    // line edit); nullptr tells the user of an internal error instead.
    void Fail(QWidget* control);

private:
    bool m_saving;
    bool m_failed = false;
};

#pragma once
// The extended dialog: a CDialog whose background could be themed; the program sets none, so
// it behaves as its base.

#include "platform/dialogs/Dialog.h"

class CDialogEx : public CDialog {
public:
    using CDialog::CDialog;

    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }
    static const MessageMap* GetThisMessageMap() {
        static constexpr MessageMap kMap{&CDialog::GetThisMessageMap, {}};
        return &kMap;
    }
};

#pragma once
// The About box: the program's icon, name and version, a copyright line and "确定". It exchanges
// nothing; everything else is a dialog's default.

#include "platform/dialogs/Dialog.h"

class CAboutDlg : public Dialog {
public:
    CAboutDlg();
    ~CAboutDlg() override;
};

#pragma once
// The About box: the program's icon, name and version, a copyright line and "确定".

#include "platform/dialogs/DialogEx.h"

class CAboutDlg : public CDialogEx {
public:
    CAboutDlg();
    ~CAboutDlg() override;

    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }
    static const MessageMap* GetThisMessageMap();

protected:
    // Exchanges nothing.
    void DoDataExchange(CDataExchange* pDX) override;
};

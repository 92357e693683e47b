#include "ui/AboutDlg.h"

#include "ui/Resource.h"

CAboutDlg::CAboutDlg() : CDialogEx(IDD_ABOUT_DIALOG) {}

CAboutDlg::~CAboutDlg() = default;

const MessageMap* CAboutDlg::GetThisMessageMap() {
    static constexpr MessageMap kMap{&CDialogEx::GetThisMessageMap, {}};
    return &kMap;
}

void CAboutDlg::DoDataExchange(CDataExchange* pDX) {
    CDialogEx::DoDataExchange(pDX);
}

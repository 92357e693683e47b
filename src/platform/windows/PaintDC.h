#pragma once
// Painting a window while it handles WM_PAINT.

#include <memory>

#include "platform/base/WinUser.h"

class CWnd;

class CPaintDC {
public:
    // Begins painting `pWnd`; only valid inside its WM_PAINT.
    explicit CPaintDC(CWnd* pWnd);
    // Ends painting.
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    HDC GetSafeHdc() const { return m_hDC.get(); }
    // Draws `hIcon` at its standard size with its top left at x, y.
    BOOL DrawIcon(int x, int y, HICON hIcon);

private:
    std::unique_ptr<QPainter> m_hDC;
};

/*
 * Paints on a window's widget through a QPainter held for the object's lifetime; with no window
 * object or no widget there is no painter, and DrawIcon returns FALSE.
 */
#include "platform/windows/PaintDC.h"

#include <QPainter>
#include <QWidget>

#include "platform/resources/IconData.h"
#include "platform/windows/SystemMetrics.h"
#include "platform/windows/Wnd.h"

CPaintDC::CPaintDC(CWnd* pWnd)
    : m_hDC(pWnd && pWnd->m_hWnd ? std::make_unique<QPainter>(pWnd->m_hWnd) : nullptr) {}

CPaintDC::~CPaintDC() = default;

BOOL CPaintDC::DrawIcon(int x, int y, HICON hIcon) {
    if (!m_hDC || !hIcon) return FALSE;
    const int width = GetSystemMetrics(SM_CXICON);
    const int height = GetSystemMetrics(SM_CYICON);
    hIcon->icon.paint(m_hDC.get(), x, y, width, height);
    return TRUE;
}

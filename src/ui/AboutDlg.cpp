/*
 * Passes IDD_ABOUT_DIALOG to Dialog and adds no behaviour of its own.
 */
#include "ui/AboutDlg.h"

#include "ui/Resource.h"

CAboutDlg::CAboutDlg() : Dialog(IDD_ABOUT_DIALOG) {}

CAboutDlg::~CAboutDlg() = default;

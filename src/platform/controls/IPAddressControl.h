#pragma once
// The IP address control of dialog templates ("SysIPAddress32"): four fields of 0 to 255 in one
// frame, one tab stop. Only digits go in; '.' or a blank moves on from a field that holds
// something, as does typing its third digit; Backspace in an empty field moves back, Left and
// Right cross into the neighbouring field at its edges. A number above 255 becomes 255.
// Messages: IPM_SETADDRESS (lParam: the packed address, first number in the most significant
// byte), IPM_GETADDRESS (lParam: DWORD* that receives it, blank fields as 0; returns how many
// fields are not blank), IPM_CLEARADDRESS, IPM_ISBLANK. A screen reader sees a group named by
// the template, with the four fields as its children in order.

#include "platform/windows/DialogTemplate.h"

QWidget* CreateIPAddressControl(const DialogItemTemplate& item, QWidget* parent);

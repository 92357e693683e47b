#pragma once
// The object of an IP address control ("SysIPAddress32"), bound to it with DDX_Control.

#include "platform/windows/Wnd.h"

class CIPAddressCtrl : public CWnd {
public:
    // The packed address: the first (leftmost) number in the most significant byte.
    void SetAddress(DWORD dwAddress) {
        SendMessage(IPM_SETADDRESS, 0, static_cast<LPARAM>(dwAddress));
    }
    void SetAddress(BYTE nField0, BYTE nField1, BYTE nField2, BYTE nField3);
    // The four numbers, leftmost first, a blank field as 0; returns how many fields are not
    // blank.
    int GetAddress(BYTE& nField0, BYTE& nField1, BYTE& nField2, BYTE& nField3);
    int GetAddress(DWORD& dwAddress);
    void ClearAddress() { SendMessage(IPM_CLEARADDRESS); }
    BOOL IsBlank() { return SendMessage(IPM_ISBLANK) != 0; }
};

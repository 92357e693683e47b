/*
 * Packs four numbers into one DWORD, the first in the top byte, and unpacks them again. The
 * four-byte calls go through the DWORD ones, and reading sends IPM_GETADDRESS to the control.
 */
#include "platform/controls/IPAddressCtrl.h"

void CIPAddressCtrl::SetAddress(BYTE nField0, BYTE nField1, BYTE nField2, BYTE nField3) {
    SetAddress(static_cast<DWORD>(nField0) << 24 | static_cast<DWORD>(nField1) << 16 |
               static_cast<DWORD>(nField2) << 8 | nField3);
}

int CIPAddressCtrl::GetAddress(BYTE& nField0, BYTE& nField1, BYTE& nField2, BYTE& nField3) {
    DWORD address = 0;
    const int filled = GetAddress(address);
    // 0x01020304 gives 1, 2, 3 and 4.
    nField0 = static_cast<BYTE>(address >> 24);
    nField1 = static_cast<BYTE>(address >> 16);
    nField2 = static_cast<BYTE>(address >> 8);
    nField3 = static_cast<BYTE>(address);
    return filled;
}

int CIPAddressCtrl::GetAddress(DWORD& dwAddress) {
    return static_cast<int>(SendMessage(IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&dwAddress)));
}

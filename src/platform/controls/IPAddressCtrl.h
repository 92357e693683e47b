#pragma once
// The object of an IPv4 address field, bound to it with DDX_Control.

#include <cstdint>

#include "platform/controls/AddressEdit.h"
#include "platform/windows/Wnd.h"

class CIPAddressCtrl : public CWnd {
public:
    AddressEdit* Edit() const { return dynamic_cast<AddressEdit*>(m_hWnd); }
};

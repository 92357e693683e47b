// The terminal program's message boxes. The one the server shows, "Client Request Connection",
// comes before its connection is accepted and so cannot name the client: the program reports
// the request, and asks about it, once the connection is there (see CListenSocket). The box is
// answered at once and shows nothing.

#include "platform/base/MessageBox.h"

int AfxMessageBox(const CString&, UINT, UINT) {
    return IDOK;
}

#pragma once
// The program's resources: dialog templates, strings and icons, each found by its number. The
// program hands its tables to the layer once with AfxSetResourceHandle before it opens a dialog;
// until then nothing is found.

#include <span>
#include <string_view>

#include "platform/base/CString.h"
#include "platform/base/WinUser.h"

class QIcon;
struct DialogTemplate;

struct DialogResource {
    UINT id;
    const DialogTemplate* dialog;
};

struct StringResource {
    UINT id;
    std::u16string_view text;
};

struct IconResource {
    UINT id;
    QIcon (*load)();  // the icon in every size it comes in
};

struct CResourceModule {
    std::span<const DialogResource> dialogs;
    std::span<const StringResource> strings;
    std::span<const IconResource> icons;
};

// Makes `module` (not owned; it must outlive its use) the one resources are found in; nullptr
// leaves none.
void AfxSetResourceHandle(const CResourceModule* module);

// The dialog template `id`, or nullptr.
const DialogTemplate* AfxFindDialogTemplate(UINT id);
// Loads string `id` into `text`; FALSE, with `text` left empty, when there is none.
BOOL AfxLoadString(UINT id, CString& text);
// The icon `id`, loaded once and shared; nullptr when there is none.
HICON LoadIcon(UINT id);

#pragma once
// The font a dialog template names, as a font of this desktop.

#include <QFont>
#include <string_view>

// "MS Shell Dlg" (and "MS Shell Dlg 2"), the dialog font of the platform the templates were made
// for, stands for the desktop's user-interface font; when that font has no Simplified Chinese
// glyphs, a sans-serif font that has them takes its place, so the dialogs' Chinese texts and
// their dialog units come from one font. Other names are used as given. Weight 0 is normal.
QFont DialogFont(std::u16string_view faceName, int pointSize, int weight, bool italic);

#pragma once
// The whole text of a line edit selected when Tab, Shift+Tab or a shortcut enters it, as the
// toolkit's line edit does, but once it has the focus. The toolkit selects while the focus
// arrives, so a screen reader hears of the selection before it hears of the field, and Orca reads
// the value twice: "192 selected", then the field with "192 selected" again.

class QLineEdit;

// Makes `field` select its text after it has taken the focus from the keyboard (when nothing of
// it is selected yet); the selection is then announced once, after the field. Owned by `field`.
void SelectAllAfterFocus(QLineEdit* field);

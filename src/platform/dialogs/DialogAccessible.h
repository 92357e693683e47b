#pragma once
// What a screen reader sees of a dialog's window: a dialog named by its caption, whose children
// are its controls and, while it is open, its system menu, so that a client walking the tree
// finds the menu and its items as it finds any other; or, when the window offers nothing but
// push buttons under its texts (a message, such as the About box), an alert, as the toolkit's
// own message and About boxes are: Orca reads every text of an alert when it opens, where of a
// dialog it reads only texts of three words or more, and would leave out a short version line.

// Registers, once per process, the factory that gives every DialogWindow that object.
void InstallDialogAccessibility();

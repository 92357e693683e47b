#pragma once
// What a screen reader sees of the layer's single-line fields (the edit box and the fields of the
// IP address control): an editable text object whose text is one run without attributes. The
// toolkit's own object for a line edit reports a run of length zero at every offset, and Orca
// builds the spoken line from those runs: "127" was read as "12", a field of one digit as
// nothing at all.

// Registers, once per process, the factory that gives every QLineEdit that object.
void InstallLineEditAccessibility();

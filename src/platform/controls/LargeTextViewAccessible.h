#pragma once
// What a screen reader sees of a LargeTextView: a read-only, multi-line editable-text object
// whose value and text interface give the whole text, the selection and the caret.

// Registers, once per process, the factory that gives every LargeTextView that object.
void InstallLargeTextViewAccessibility();

#pragma once
// What a dialog or a message box ends with, and the ids of the two standard commands that end
// one; also the answer of a message box when there is no window to show it in.

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

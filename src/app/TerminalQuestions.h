#pragma once
// What a user who types the program's name in a terminal may ask before any window opens: how to
// use it, and which version it is. Every other argument is ignored, as the window's behaviour
// depends on none.

#include <cstdio>
#include <string_view>

enum class TerminalQuestion { None, Usage, Version };

// The question the arguments after the program's name ask: the first "--help" or "-h" (Usage)
// or "--version" (Version) decides; None when there is neither.
TerminalQuestion FindTerminalQuestion(int argc, const char* const* argv);
// The lines that answer `question`; empty for None.
std::string_view AnswerTo(TerminalQuestion question);
// Writes the answer to `question` to `out` and returns the exit status: 0 once written, 1 when
// `out` could not take it.
int Answer(TerminalQuestion question, std::FILE* out);

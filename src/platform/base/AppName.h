#pragma once
// The application's name, which captions the program's message boxes.

#include <string>

// The name the application object was given, else the executable's file name without its
// directory and extension.
std::u16string ApplicationName();
// Gives the application its name; an empty one brings back the executable's.
void SetApplicationName(std::u16string name);

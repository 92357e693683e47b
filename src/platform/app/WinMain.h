#pragma once
// The entry that the program's main() hands over to.

// Starts the toolkit with the program's name only, so that no argument changes what the program
// does, on the window system PlatformListFor chooses for this session; runs the platform's
// start-up (AfxWinInit) and then the application object's InitInstance, after which no message
// loop runs; returns ExitInstance's result as the exit code. Without an application object it
// returns -1.
int AfxWinMain(int argc, char** argv);

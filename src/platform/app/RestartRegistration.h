#pragma once
// Registration of the program with the desktop's session manager, so that a session that is
// saved and restored starts the program again.

#include <string>
#include <vector>

// Where a session manager is connected, registers the restart command: the executable, then
// `arguments` (this run's arguments after the program's name), then a restart marker carrying
// a freshly made GUID. Without a session manager nothing is registered. No code of the
// program's own runs when the session ends; the session manager only reads the command.
void RegisterForRestart(const std::vector<std::string>& arguments);

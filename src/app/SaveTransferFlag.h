#pragma once
// --export-save FILE and --import-save FILE: carry the player's record out to a file or back in,
// then stop without starting the game. Logs what was done, or why the file was refused and the
// tip a player would see. Returns the exit status: 0 done, 1 refused or failed.
#include <string>

int RunSaveTransfer(const std::string& exportPath, const std::string& importPath);

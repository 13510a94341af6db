#pragma once
// The game's screen classes by name, handed to the UI layer at start-up.
void RegisterScreenClasses();

#pragma once
// Ending the program and the settings the program keeps outside its data base.

#include <functional>

namespace platform {

// Ends the program at once: leaves the event loop with the given exit code. No window is asked
// to close. Tests install a hook in place of ending the test run.
void endProgram(int code = 0);
// The exit code of a program whose closing could not store everything (the data base locked by
// another program, a full disk): EX_TEMPFAIL.
inline constexpr int kExitClosingIncomplete = 75;
void setEndProgramHook(std::function<void(int)> hook);

}  // namespace platform

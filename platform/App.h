#pragma once
// Ending the program and the settings the program keeps outside its data base.

#include <functional>

namespace platform {

// Ends the program at once: leaves the event loop with the given exit code. No window is asked
// to close. Tests install a hook in place of ending the test run.
void endProgram(int code = 0);
void setEndProgramHook(std::function<void(int)> hook);

}  // namespace platform

#pragma once
// Start-up of the program: the data base, the error log, the preferences, the upgrade and the first
// windows. Returns false when the start-up failed (the error has been reported).
bool Main();

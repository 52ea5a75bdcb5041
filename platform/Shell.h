#pragma once
// Opening an address in the user's browser.

#include <QString>
#include <functional>

namespace platform {

// Opens a web address (http or https; an address without a scheme is taken as http) in the user's
// default browser. Returns false when nothing could open it. Addresses of any other scheme (local
// files, programs) are refused and return false, so a text from outside never starts a program.
bool openAddress(const QString& address);

// Tests: answer openAddress with the hook instead of opening anything (an empty hook removes it).
// The hook receives the address as it would be opened.
void setOpenAddressHook(std::function<bool(const QString&)> hook);

}  // namespace platform

#pragma once
// Helpers for tests that open the program's windows.

#include <QByteArray>
#include <QRgb>

namespace txtest {

// The bytes of a JPEG picture of one colour.
QByteArray jpegBytes(int width, int height, QRgb colour);

// Unloads every loaded window as the program's own code does (gUnloadOnPurpose set), then lets
// their deletions run.
void unloadAllWindows();

}  // namespace txtest

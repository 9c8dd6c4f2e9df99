#pragma once

#include <QString>

// The few places where the operating system shows through. Everything else in the program
// calls these instead of testing the platform itself.
namespace Platform {

// Whether a graphical session is there to open windows on. Checked before the application
// object exists, so a missing display gives a clear message instead of an abort.
bool hasDisplay();

// The suffix of executable files (".exe" on Windows, empty elsewhere).
QString executableSuffix();

} // namespace Platform

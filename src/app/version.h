#pragma once

// The running program's version, shown on the splash screen and in the About box and
// compared with the release server's version file.
#define APP_VERSION "1.0.0.1"

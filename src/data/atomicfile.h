#pragma once

#include <QString>

// Replaces target with the bytes of source in one step: an existing target stays whole until
// the new bytes are complete, so a failed copy never costs the file that was there.
bool replaceFileAtomically(const QString &source, const QString &target);

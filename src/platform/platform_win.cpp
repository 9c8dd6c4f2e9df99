#include "platform/platform.h"

namespace Platform {

bool hasDisplay()
{
    return true;
}

QString executableSuffix()
{
    return QStringLiteral(".exe");
}

} // namespace Platform

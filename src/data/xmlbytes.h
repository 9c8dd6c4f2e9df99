#pragma once

#include <QByteArray>

// Qt decodes the whole buffer before the first XML token, so one damaged byte in a UTF-8 file
// would lose everything in it. Such bytes come back with the damaged bytes replaced (U+FFFD);
// valid UTF-8 and files in another declared encoding come back unchanged.
QByteArray repairedUtf8Xml(const QByteArray &bytes);

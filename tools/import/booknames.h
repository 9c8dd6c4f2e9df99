#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Book names in a module's own language, from SWORD's locale files (package libsword-common),
// kept free of SWORD so they can be tested on their own.
namespace BookNames {

// Where SWORD keeps its locale files on this system.
inline constexpr char kLocaleFolder[] = "/usr/share/sword/locales.d";

// The locale file for a module's language ("es", "pt_BR") among folders, the UTF-8 one
// ("es-utf8.conf") before the other ("es.conf"); empty for English, for a language code that
// is no plain code (it comes from the module's .conf), or when there is none.
QString localeFile(const QStringList &folders, const QString &language);

// Book number (1-66) -> name from the [Text] section of a locale file, whose keys are SWORD's
// English names ("I Samuel", "Revelation of John"). The text is read in the file's own
// Encoding (UTF-8, else Latin-1). Names that are empty or not one line are left out.
QMap<int, QString> fromLocaleFile(const QString &path);

// The same for the text of a locale file.
QMap<int, QString> fromLocaleText(const QByteArray &bytes);

} // namespace BookNames

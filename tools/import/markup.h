#pragma once

#include <QLatin1String>
#include <QString>

// Reading the tags and entities of the markup stored in SWORD modules (OSIS, TEI, ThML)
// without a full XML parser: module text is often not well-formed on its own.
namespace Markup {

struct Tag
{
    QString name; // lower case
    QString body; // everything between '<' and '>'
    bool closing = false;
    bool selfClosing = false;
};

// Reads the tag whose '<' is at pos; returns the index after its '>' or -1 when unterminated.
int readTag(const QString &s, int pos, Tag &tag);

// Value of the attribute name="..." (or '...') in a tag body, empty when absent.
QString attribute(const QString &tagBody, QLatin1String name);

// Decodes the entity at pos (which holds '&') into out; returns the index after it.
// An unknown or malformed entity is kept as a literal '&'.
int readEntity(const QString &s, int pos, QString &out);

// Skips a USFM character marker left in the text ("\nd ", "\+nd*"); a lone backslash
// is dropped as well.
int skipUsfmMarker(const QString &s, int pos);

} // namespace Markup

#pragma once

#include <QString>
#include <QXmlStreamEntityResolver>

// EPUB content files are XHTML that use HTML's named entities (&nbsp;, &mdash;) and name a
// DTD that no book ships, so an XML reader would stop at the first of them. This resolver
// answers every such name with a mark that the text carries on; the marks then become the
// characters (plain()) or go back to entity references for Qt's HTML reader (html()).
class HtmlEntities : public QXmlStreamEntityResolver
{
public:
    QString resolveUndeclaredEntity(const QString &name) override;

    // Marks replaced by their characters; a name not known here stays as "&name;".
    static QString plain(const QString &text);
    // Text escaped for HTML, marks turned back into entity references.
    static QString html(const QString &text);
};

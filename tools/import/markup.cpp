/*
 * Reads the tags, entities and backslash markers in module text without a full XML parser. readTag
 * and attribute get a tag's name, kind and quoted attribute values, readEntity decodes character
 * references, and skipUsfmMarker steps past backslash markers. Each reader takes the index of the
 * character that starts its construct and returns the index to go on scanning from. A caller loops
 * over a string and hands each '<', '&' or '\' to the matching reader; no state is kept between
 * calls.
 */
#include "markup.h"

#include <QHash>
#include <QRegularExpression>

namespace Markup {

// Example: for "</W >" the body is "/W", closing is set and the name is "w"; for "<lb/>"
// selfClosing is set and the name, stopping at the '/', is "lb".
int readTag(const QString &s, int pos, Tag &tag)
{
    const int end = s.indexOf(QLatin1Char('>'), pos + 1);
    if (end < 0)
        return -1;
    tag.body = s.mid(pos + 1, end - pos - 1).trimmed();
    tag.closing = tag.body.startsWith(QLatin1Char('/'));
    tag.selfClosing = tag.body.endsWith(QLatin1Char('/'));
    int i = tag.closing ? 1 : 0;
    const int start = i;
    while (i < tag.body.size() && !tag.body.at(i).isSpace() && tag.body.at(i) != QLatin1Char('/'))
        ++i;
    tag.name = tag.body.mid(start, i - start).toLower();
    return end + 1;
}

QString attribute(const QString &tagBody, QLatin1String name)
{
    int from = 0;
    // A match counts only at the start of the body or after a blank, so looking for "lemma" passes
    // over "xlemma=". The first such match followed by '=' decides the result, and an unquoted or
    // unterminated value gives empty.
    while ((from = tagBody.indexOf(name, from)) >= 0) {
        int i = from + name.size();
        const bool startsWord = from == 0 || tagBody.at(from - 1).isSpace();
        from = i;
        if (!startsWord)
            continue;
        while (i < tagBody.size() && tagBody.at(i).isSpace())
            ++i;
        if (i >= tagBody.size() || tagBody.at(i) != QLatin1Char('='))
            continue;
        ++i;
        while (i < tagBody.size() && tagBody.at(i).isSpace())
            ++i;
        if (i >= tagBody.size())
            return {};
        const QChar quote = tagBody.at(i);
        if (quote != QLatin1Char('"') && quote != QLatin1Char('\''))
            return {};
        const int end = tagBody.indexOf(quote, i + 1);
        return end < 0 ? QString() : tagBody.mid(i + 1, end - i - 1);
    }
    return {};
}

int readEntity(const QString &s, int pos, QString &out)
{
    const int semi = s.indexOf(QLatin1Char(';'), pos + 1);
    // The name between '&' and ';' must be one to nine characters long. "&#x2019;" yields U+2019
    // and "&nbsp;" a plain blank; on failure only the '&' is consumed and the rest is read as
    // text.
    if (semi > pos + 1 && semi - pos <= 10) {
        const QString name = s.mid(pos + 1, semi - pos - 1);
        uint code = 0;
        bool ok = false;
        if (name.startsWith(QLatin1String("#x")) || name.startsWith(QLatin1String("#X")))
            code = name.mid(2).toUInt(&ok, 16);
        else if (name.startsWith(QLatin1Char('#')))
            code = name.mid(1).toUInt(&ok, 10);
        else {
            static const QHash<QString, uint> named = {
                {QStringLiteral("amp"), '&'},   {QStringLiteral("lt"), '<'},
                {QStringLiteral("gt"), '>'},    {QStringLiteral("quot"), '"'},
                {QStringLiteral("apos"), '\''}, {QStringLiteral("nbsp"), ' '}};
            ok = named.contains(name);
            code = named.value(name);
        }
        // Control characters and surrogates would make the XML output invalid.
        if (ok && code >= 0x20 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)
            && code != 0xFFFE && code != 0xFFFF) {
            const char32_t c = code;
            out += QString::fromUcs4(&c, 1);
            return semi + 1;
        }
    }
    out += QLatin1Char('&');
    return pos + 1;
}

int skipUsfmMarker(const QString &s, int pos)
{
    // Anchored at pos: a backslash, an optional '+', letters, optional digits and an optional '*',
    // so "\+nd*" is skipped whole and a blank after a marker stays in the text.
    static const QRegularExpression marker(QStringLiteral("\\\\\\+?[A-Za-z]+[0-9]*\\*?"));
    const QRegularExpressionMatch m = marker.match(s, pos, QRegularExpression::NormalMatch,
                                                   QRegularExpression::AnchorAtOffsetMatchOption);
    return m.hasMatch() ? m.capturedEnd() : pos + 1;
}

} // namespace Markup

/*
 * Converts one lexicon entry's markup into an Entry with a title, HTML and lookup keys. toEntry
 * first runs repairDoubleEncoding, which rebuilds text whose UTF-8 bytes were read as one
 * character each. It then walks tags and characters once, routing text into the headword,
 * transliteration, pronunciation, an open reference or the definition body. Closed references
 * become strongs: links through strongsLink, written verses, or their shown text. Finally tidyHtml
 * cleans the body, a headline paragraph goes before it, and accent-free forms from plainLetters
 * become extra keys.
 */
#include "lexicontext.h"

#include "markup.h"
#include "versetext.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {

using Markup::Tag;

// Windows-1252 characters in 0x80..0x9F, which a wrong decoding turns UTF-8 bytes into.
uint cp1252Byte(char16_t c)
{
    // Index i stands for byte 0x80 + i. Zero entries have no character and never match.
    static const char16_t table[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    for (uint i = 0; i < 32; ++i) {
        if (table[i] != 0 && table[i] == c)
            return 0x80 + i;
    }
    // 0 means the character is not in the table; repairDoubleEncoding treats that as failure.
    return 0;
}

QString strongsNumber(const QString &digits)
{
    bool ok = false;
    // toInt drops leading zeros, so "0025" gives "25". Text that is not a number gives an empty
    // string.
    const int n = digits.toInt(&ok);
    return ok ? QString::number(n) : QString();
}

// Collapses white space and removes breaks at either end or doubled.
QString tidyHtml(QString html)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    html.replace(space, QStringLiteral(" "));
    // Example: "a <br/> <br/> b" becomes "a<br/>b".
    static const QRegularExpression breaks(QStringLiteral("( ?<br/> ?)+"));
    html.replace(breaks, QStringLiteral("<br/>"));
    html = html.trimmed();
    while (html.startsWith(QLatin1String("<br/>")))
        html = html.mid(5).trimmed();
    while (html.endsWith(QLatin1String("<br/>")))
        html = html.chopped(5).trimmed();
    return html;
}

} // namespace

namespace LexiconText {

QString repairDoubleEncoding(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    bool high = false;
    for (const QChar c : text) {
        uint byte = c.unicode();
        // A character above 0xFF must come from the table; otherwise the text cannot be raw bytes
        // and is returned as it is.
        if (byte > 0xFF) {
            byte = cp1252Byte(c.unicode());
            if (byte == 0)
                return text; // not a byte read as a character
        }
        high = high || byte >= 0x80;
        bytes.append(char(byte));
    }
    // Pure ASCII needs no repair.
    if (!high)
        return text;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    // Example: the characters U+00C3 U+00A9 become the bytes C3 A9, which decode to "é". Bytes
    // that are not valid UTF-8 keep the original text.
    return utf8.hasError() ? text : decoded;
}

QString plainLetters(const QString &word)
{
    // Decomposition splits accents into combining marks, which are not letters. They are dropped
    // along with digits and punctuation, so "É" gives "e".
    const QString decomposed = word.normalized(QString::NormalizationForm_D);
    QString out;
    for (const QChar c : decomposed) {
        if (c.isLetter())
            out += c.toLower();
    }
    return out;
}

QString strongsLink(const QString &target, const QString &shown)
{
    // Shown text such as "G0025" gives "strongs:G25" and takes precedence over the target.
    static const QRegularExpression numbered(QStringLiteral("^\\s*([GH])(\\d+)\\s*$"));
    const QRegularExpressionMatch m = numbered.match(shown);
    if (m.hasMatch()) {
        const QString number = strongsNumber(m.captured(2));
        return number.isEmpty() ? QString() : QStringLiteral("strongs:") + m.captured(1) + number;
    }
    // Otherwise the target is used; "StrongsHebrew:0430" gives "strongs:H430".
    static const QRegularExpression module(QStringLiteral("^Strongs(Greek|Hebrew):(\\d+)$"));
    const QRegularExpressionMatch t = module.match(target.trimmed());
    if (!t.hasMatch())
        return QString();
    const QString number = strongsNumber(t.captured(2));
    if (number.isEmpty())
        return QString();
    return QStringLiteral("strongs:") + (t.captured(1) == QLatin1String("Greek") ? u'G' : u'H')
        + number;
}

Entry toEntry(const QString &key, QChar prefix, const QString &rawText)
{
    const QString raw = repairDoubleEncoding(rawText);
    Entry entry;
    const QString number = strongsNumber(key.trimmed());
    // Example: key "00025" with prefix 'G' gives the title "G25". A key that is not a number is
    // its own title.
    entry.title = number.isEmpty() ? key.trimmed() : prefix + number;

    QString word;
    QString translit;
    QString pron;
    // None sends text to the body; Skip discards it.
    enum class Field { None, Word, Translit, Pron, Skip } field = Field::None;
    QString fieldText;
    QString body; // html of the definition
    QStringList emphasis;
    bool inRef = false;
    QString refTarget;
    QString refOsis;
    QString refShown;
    bool spaceBeforeWord = false; // after a reference: keep it apart from a glued word

    int i = 0;
    while (i < raw.size()) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('<')) {
            Tag tag;
            const int next = Markup::readTag(raw, i, tag);
            if (next < 0)
                break;
            i = next;
            if (tag.name == QLatin1String("orth") || tag.name == QLatin1String("pron")) {
                if (tag.selfClosing)
                    continue;
                if (!tag.closing) {
                    const QString type = Markup::attribute(tag.body, QLatin1String("type"));
                    // Only the first spelling, transliteration and pronunciation are kept. Repeats
                    // get Field::None, so their text flows into the body.
                    if (tag.name == QLatin1String("pron"))
                        field = pron.isEmpty() ? Field::Pron : Field::None;
                    else if (type == QLatin1String("trans"))
                        field = translit.isEmpty() ? Field::Translit : Field::None;
                    else if (type.isEmpty())
                        field = word.isEmpty() ? Field::Word : Field::None;
                    else
                        field = Field::Skip; // the Beta-code spelling
                    fieldText.clear();
                    // A later spelling inside the definition stays in it, in bold.
                    if (field == Field::None && tag.name == QLatin1String("orth"))
                        body += QStringLiteral("<b>");
                } else {
                    const QString value = VerseText::tidySpacing(fieldText);
                    if (field == Field::Word)
                        word = value;
                    else if (field == Field::Translit)
                        translit = value;
                    else if (field == Field::Pron)
                        pron = value;
                    else if (field == Field::None && tag.name == QLatin1String("orth"))
                        body += QStringLiteral("</b>");
                    field = Field::None;
                }
                continue;
            }
            if (tag.name == QLatin1String("ref") || tag.name == QLatin1String("reference")) {
                if (!tag.closing && !tag.selfClosing && !inRef) {
                    inRef = true;
                    refTarget = Markup::attribute(tag.body, QLatin1String("target"));
                    refOsis = Markup::attribute(tag.body, QLatin1String("osisRef"));
                    refShown.clear();
                } else if (tag.closing && inRef) {
                    inRef = false;
                    const QString shown = VerseText::tidySpacing(refShown);
                    const QString link = strongsLink(refTarget, shown);
                    const QString verse = VerseText::osisRefText(refOsis);
                    // Keeps the reference apart from a word before it.
                    if (!body.isEmpty() && body.back().isLetterOrNumber())
                        body += QLatin1Char(' ');
                    // Priority goes to a Strong's link, then a written verse, then the shown text.
                    // link.mid(8) drops "strongs:" and shows e.g. "G25".
                    if (!link.isEmpty())
                        body += QStringLiteral("<a href=\"%1\">%2</a>").arg(link, link.mid(8));
                    else if (!verse.isEmpty())
                        body += verse.toHtmlEscaped();
                    else
                        body += shown.toHtmlEscaped();
                    spaceBeforeWord = true;
                }
                continue;
            }
            // Tags inside a reference or a field are ignored; their text still goes there.
            if (inRef || field != Field::None)
                continue;
            if (tag.name == QLatin1String("hi")) {
                if (tag.selfClosing)
                    continue;
                if (!tag.closing) {
                    const QString rend = Markup::attribute(tag.body, QLatin1String("rend"));
                    const QString html = rend == QLatin1String("bold")
                        ? QStringLiteral("b")
                        : (rend == QLatin1String("italic") ? QStringLiteral("i") : QString());
                    // Other rends push an empty entry so closings stay paired.
                    emphasis.append(html);
                    if (!html.isEmpty())
                        body += QLatin1Char('<') + html + QLatin1Char('>');
                } else if (!emphasis.isEmpty()) {
                    const QString html = emphasis.takeLast();
                    if (!html.isEmpty())
                        body += QStringLiteral("</") + html + QLatin1Char('>');
                }
                continue;
            }
            if (tag.name == QLatin1String("lb") || tag.name == QLatin1String("br")
                || tag.name == QLatin1String("p"))
                body += QStringLiteral("<br/>");
            else
                body += QLatin1Char(' ');
            continue;
        }
        QString plain;
        if (c == QLatin1Char('&')) {
            i = Markup::readEntity(raw, i, plain);
        } else {
            plain = (c.isSpace() || c.category() == QChar::Other_Control) ? QChar(u' ') : c;
            ++i;
        }
        if (inRef) {
            refShown += plain;
        } else if (field != Field::None) {
            fieldText += plain;
        } else {
            // After a reference, a word starting with a letter or digit gets a space; punctuation
            // stays glued.
            if (spaceBeforeWord && !plain.isEmpty() && plain.at(0).isLetterOrNumber())
                body += QLatin1Char(' ');
            spaceBeforeWord = false;
            body += plain.toHtmlEscaped();
        }
    }
    // Emphasis still open at the end is closed innermost first.
    while (!emphasis.isEmpty()) {
        const QString html = emphasis.takeLast();
        if (!html.isEmpty())
            body += QStringLiteral("</") + html + QLatin1Char('>');
    }

    const QString definition = tidyHtml(body);
    QStringList headline;
    if (!word.isEmpty())
        headline << QStringLiteral("<b>%1</b>").arg(word.toHtmlEscaped());
    if (!translit.isEmpty())
        headline << QStringLiteral("<i>%1</i>").arg(translit.toHtmlEscaped());
    if (!pron.isEmpty())
        headline << QStringLiteral("(%1)").arg(pron.toHtmlEscaped());
    if (!headline.isEmpty())
        entry.html = QStringLiteral("<p>%1</p>").arg(headline.join(QLatin1Char(' ')));
    if (!definition.isEmpty())
        entry.html += QStringLiteral("<p>%1</p>").arg(definition);

    // Other ways to look the entry up: the bare number, the module key, the word and its
    // transliteration as typed without accents.
    QStringList keys = {number, key.trimmed()};
    // A headword of several words gives one key per word.
    const QStringList words = word.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &w : words)
        keys << w << plainLetters(w);
    const QStringList translits = translit.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &t : translits)
        keys << plainLetters(t);
    for (const QString &k : std::as_const(keys)) {
        // Skips empty keys, keys equal to the title ignoring case, and exact duplicates.
        if (!k.isEmpty() && k.compare(entry.title, Qt::CaseInsensitive) != 0
            && !entry.keys.contains(k))
            entry.keys.append(k);
    }
    return entry;
}

} // namespace LexiconText

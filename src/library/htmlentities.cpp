/*
 * Carries HTML's named entities through an XML reader as private marks, then turns those marks
 * into characters or back into entity references. resolveUndeclaredEntity wraps each acceptable
 * name between two noncharacter marks, and the reader keeps them in the text it returns. plain()
 * and html() both walk that text with forEachPart, which hands them the runs between marks and the
 * name inside each mark. plain() looks the name up in a table built on first use; html() escapes
 * the runs and writes each name back as &name;. Only text produced through this resolver holds
 * marks for them to find.
 */
#include "library/htmlentities.h"

#include <QHash>

namespace {

// Noncharacters: text has no business holding them, so they cannot be mistaken for a mark.
constexpr char16_t kMarkStart = 0xFDD0;
constexpr char16_t kMarkEnd = 0xFDD1;
// isEntityName refuses names longer than this, so no mark carries an unbounded name.
constexpr int kMaxNameLength = 32;

bool isEntityName(const QString &name)
{
    // Refuses empty names, names over kMaxNameLength and names not starting with a letter: "nbsp"
    // passes, while "9a" and an empty name do not.
    if (name.isEmpty() || name.size() > kMaxNameLength || !name.at(0).isLetter())
        return false;
    for (const QChar c : name) {
        // The 0x7f test keeps names to ASCII letters and digits, which isLetterOrNumber alone
        // would not do, since it also accepts accented and non-Latin letters.
        if (c.unicode() > 0x7f || !c.isLetterOrNumber())
            return false;
    }
    return true;
}

const QHash<QString, char32_t> &knownEntities()
{
    // The table is built once by an immediately invoked lambda, and C++ initialises a
    // function-local static only once even when several threads reach it together.
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> t;
        // U+00A0 to U+00FF in order.
        static const char *const latin1[] = {
            "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",
            "uml",    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",
            "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",   "middot",
            "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest",
            "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
            "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",
            "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
            "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
            "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
            "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
            "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
            "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
        // The array holds 96 names, one per code point from 0xA0 upward, so index i maps to 0xA0 +
        // i: "copy" at index 9 gives 0xA9.
        for (int i = 0; i < 96; ++i)
            t.insert(QString::fromLatin1(latin1[i]), char32_t(0xA0 + i));
        // Greek, for the Bible's own words in books about it.
        static const char *const greekUpper[] = {
            "Alpha", "Beta",   "Gamma",   "Delta", "Epsilon", "Zeta",    "Eta",  "Theta", "Iota",
            "Kappa", "Lambda", "Mu",      "Nu",    "Xi",      "Omicron", "Pi",   "Rho",   nullptr,
            "Sigma", "Tau",    "Upsilon", "Phi",   "Chi",     "Psi",     "Omega"};
        // The null entry at index 17 is skipped but still advances i, so the names after it keep
        // their offsets: "Sigma" at index 18 gives 0x391 + 18, and its lower-cased form gives
        // 0x3B1 + 18.
        for (int i = 0; i < 25; ++i) {
            if (!greekUpper[i])
                continue;
            const QString name = QString::fromLatin1(greekUpper[i]);
            t.insert(name, char32_t(0x391 + i));
            t.insert(name.toLower(), char32_t(0x3B1 + i));
        }
        // "sigmaf" has no upper-case partner and sits at 0x3C2, one below the 0x3C3 that the loop
        // gives "sigma", so it is added by hand.
        t.insert(QStringLiteral("sigmaf"), 0x3C2);
        const std::pair<const char *, char32_t> other[] = {
            {"OElig", 0x152},   {"oelig", 0x153},   {"Scaron", 0x160},  {"scaron", 0x161},
            {"Yuml", 0x178},    {"fnof", 0x192},    {"circ", 0x2C6},    {"tilde", 0x2DC},
            {"ensp", 0x2002},   {"emsp", 0x2003},   {"thinsp", 0x2009}, {"zwnj", 0x200C},
            {"zwj", 0x200D},    {"lrm", 0x200E},    {"rlm", 0x200F},    {"ndash", 0x2013},
            {"mdash", 0x2014},  {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"sbquo", 0x201A},
            {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"bdquo", 0x201E},  {"dagger", 0x2020},
            {"Dagger", 0x2021}, {"bull", 0x2022},   {"hellip", 0x2026}, {"permil", 0x2030},
            {"prime", 0x2032},  {"Prime", 0x2033},  {"lsaquo", 0x2039}, {"rsaquo", 0x203A},
            {"oline", 0x203E},  {"euro", 0x20AC},   {"trade", 0x2122},  {"larr", 0x2190},
            {"uarr", 0x2191},   {"rarr", 0x2192},   {"darr", 0x2193},   {"harr", 0x2194},
            {"loz", 0x25CA},    {"hearts", 0x2665}, {"apos", 0x27},     {"quot", 0x22},
            {"amp", 0x26},      {"lt", 0x3C},       {"gt", 0x3E}};
        for (const auto &[name, code] : other)
            t.insert(QString::fromLatin1(name), code);
        return t;
    }();
    return table;
}

// Calls piece(text) for the text between marks and mark(name) for each mark.
template<typename Text, typename Mark> void forEachPart(const QString &text, Text piece, Mark mark)
{
    qsizetype from = 0;
    while (from < text.size()) {
        // A mark needs a start and a later end. With no start, or a start that has no end after
        // it, the rest of the text from "from" becomes one piece and the walk stops.
        const qsizetype start = text.indexOf(QChar(kMarkStart), from);
        const qsizetype end = start < 0 ? -1 : text.indexOf(QChar(kMarkEnd), start + 1);
        if (end < 0) {
            piece(QStringView(text).mid(from));
            return;
        }
        piece(QStringView(text).mid(from, start - from));
        // A name that fails isEntityName is dropped whole: neither its marks nor the text between
        // them reach either callback.
        const QString name = text.mid(start + 1, end - start - 1);
        if (isEntityName(name))
            mark(name);
        from = end + 1;
    }
}

} // namespace

QString HtmlEntities::resolveUndeclaredEntity(const QString &name)
{
    // Never null: that would make the reader stop with an error.
    if (!isEntityName(name))
        return QLatin1String("");
    // For "mdash" the result is the start mark, "mdash" and the end mark, so plain() and html()
    // recover the name with no lookup. A name that isEntityName refuses resolves to empty text and
    // disappears from the content.
    return QChar(kMarkStart) + name + QChar(kMarkEnd);
}

QString HtmlEntities::plain(const QString &text)
{
    // Text with no start mark is returned as it is, without building a copy.
    if (!text.contains(QChar(kMarkStart)))
        return text;
    QString out;
    forEachPart(
        text, [&out](QStringView piece) { out += piece; },
        [&out](const QString &name) {
            const auto it = knownEntities().constFind(name);
            // An unknown name comes back as the literal text "&name;", not as a character.
            if (it == knownEntities().constEnd())
                out += QLatin1Char('&') + name + QLatin1Char(';');
            else
                out += QString::fromUcs4(&*it, 1);
        });
    return out;
}

QString HtmlEntities::html(const QString &text)
{
    QString out;
    // Reserves an eighth more than the input for what escaping and restored references add. This
    // is only a hint, and the string grows past it when needed.
    out.reserve(text.size() + text.size() / 8);
    // Only the pieces are escaped. The references written for marks are left unescaped, so Qt's
    // HTML reader sees real entity references.
    forEachPart(
        text, [&out](QStringView piece) { out += piece.toString().toHtmlEscaped(); },
        [&out](const QString &name) { out += QLatin1Char('&') + name + QLatin1Char(';'); });
    return out;
}

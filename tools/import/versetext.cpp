/*
 * Turns the raw markup of a module entry into plain verse text, a readable dictionary entry or a
 * written-out reference. cleanVerse walks the entry with the Markup readers and skips note-like
 * elements. It marks kept headings and Strong's-tagged words with control characters, then hands
 * the result to tidySpacing. A second pass removes those marks and turns them into character
 * offsets in the final text. dictEntryHtml shares the tag and spacing helpers but builds escaped
 * HTML lines, expanding references through osisRefText, which maps books through the two parallel
 * tables.
 */
#include "versetext.h"

#include "markup.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace {

using Markup::attribute;
using Markup::readEntity;
using Markup::readTag;
using Markup::skipUsfmMarker;
using Markup::Tag;

// Entry i is book number i + 1; the order must match kBookNames, which is read with the same
// index.
const char *const kOsisBooks[66] = {
    "Gen",   "Exod", "Lev",  "Num",  "Deut", "Josh", "Judg",  "Ruth",   "1Sam",   "2Sam",  "1Kgs",
    "2Kgs",  "1Chr", "2Chr", "Ezra", "Neh",  "Esth", "Job",   "Ps",     "Prov",   "Eccl",  "Song",
    "Isa",   "Jer",  "Lam",  "Ezek", "Dan",  "Hos",  "Joel",  "Amos",   "Obad",   "Jonah", "Mic",
    "Nah",   "Hab",  "Zeph", "Hag",  "Zech", "Mal",  "Matt",  "Mark",   "Luke",   "John",  "Acts",
    "Rom",   "1Cor", "2Cor", "Gal",  "Eph",  "Phil", "Col",   "1Thess", "2Thess", "1Tim",  "2Tim",
    "Titus", "Phlm", "Heb",  "Jas",  "1Pet", "2Pet", "1John", "2John",  "3John",  "Jude",  "Rev"};

// Display names in the same order as kOsisBooks, so bookName(bookNumber(x)) gives the name for an
// OSIS abbreviation.
const char *const kBookNames[66] = {"Genesis",
                                    "Exodus",
                                    "Leviticus",
                                    "Numbers",
                                    "Deuteronomy",
                                    "Joshua",
                                    "Judges",
                                    "Ruth",
                                    "1 Samuel",
                                    "2 Samuel",
                                    "1 Kings",
                                    "2 Kings",
                                    "1 Chronicles",
                                    "2 Chronicles",
                                    "Ezra",
                                    "Nehemiah",
                                    "Esther",
                                    "Job",
                                    "Psalms",
                                    "Proverbs",
                                    "Ecclesiastes",
                                    "Song of Solomon",
                                    "Isaiah",
                                    "Jeremiah",
                                    "Lamentations",
                                    "Ezekiel",
                                    "Daniel",
                                    "Hosea",
                                    "Joel",
                                    "Amos",
                                    "Obadiah",
                                    "Jonah",
                                    "Micah",
                                    "Nahum",
                                    "Habakkuk",
                                    "Zephaniah",
                                    "Haggai",
                                    "Zechariah",
                                    "Malachi",
                                    "Matthew",
                                    "Mark",
                                    "Luke",
                                    "John",
                                    "Acts",
                                    "Romans",
                                    "1 Corinthians",
                                    "2 Corinthians",
                                    "Galatians",
                                    "Ephesians",
                                    "Philippians",
                                    "Colossians",
                                    "1 Thessalonians",
                                    "2 Thessalonians",
                                    "1 Timothy",
                                    "2 Timothy",
                                    "Titus",
                                    "Philemon",
                                    "Hebrews",
                                    "James",
                                    "1 Peter",
                                    "2 Peter",
                                    "1 John",
                                    "2 John",
                                    "3 John",
                                    "Jude",
                                    "Revelation"};

// cleanVerse skips everything inside these elements, nested ones included; a title or speaker may
// still come back as a heading through isKeptHeading.
bool isDropped(const QString &tag)
{
    // Their content is not verse text.
    return tag == QLatin1String("note") || tag == QLatin1String("title")
        || tag == QLatin1String("speaker") || tag == QLatin1String("catchword")
        || tag == QLatin1String("rdg");
}

// A title the text's own tradition prints (a psalm's), or the name of a speaker.
bool isKeptHeading(const Tag &tag)
{
    // A speaker is always kept. A title is kept when canonical="true", or when it has no canonical
    // attribute and type="psalm"; canonical="false" drops even a psalm title.
    if (tag.name == QLatin1String("speaker"))
        return true;
    if (tag.name != QLatin1String("title"))
        return false;
    const QString canonical = attribute(tag.body, QLatin1String("canonical"));
    if (canonical == QLatin1String("true"))
        return true;
    // Psalm titles are canonical unless the module says otherwise.
    return canonical.isEmpty()
        && attribute(tag.body, QLatin1String("type")) == QLatin1String("psalm");
}

// cleanVerse turns these tags into a blank. dictEntryHtml starts new lines for some of them and
// gives the rest a blank.
bool isBlock(const QString &tag)
{
    // Line and paragraph boundaries: the words on either side must stay apart.
    static const QStringList blocks = {
        QStringLiteral("div"),     QStringLiteral("p"),     QStringLiteral("l"),
        QStringLiteral("lg"),      QStringLiteral("lb"),    QStringLiteral("br"),
        QStringLiteral("item"),    QStringLiteral("list"),  QStringLiteral("milestone"),
        QStringLiteral("chapter"), QStringLiteral("verse"), QStringLiteral("cell"),
        QStringLiteral("row"),     QStringLiteral("table")};
    return blocks.contains(tag);
}

// True for the letters after an apostrophe ("LORD’s"), which stay as written.
bool isPossessiveEnding(const QString &out, QChar c)
{
    // Walks back over the letters just written: reaching an apostrophe first means c continues a
    // possessive. Example: after "LORD’" the 's' stays lower case, while after "LOR" the 'D'
    // reaches the start and is upper-cased.
    if (!c.isLetter())
        return false;
    for (int i = out.size() - 1; i >= 0; --i) {
        const QChar before = out.at(i);
        if (before == QChar(0x2019) || before == QLatin1Char('\''))
            return true;
        if (!before.isLetter())
            return false;
    }
    return false;
}

// tidySpacing drops a pending blank before these, so "word ," becomes "word,".
bool isCloser(QChar c)
{
    static const QString closers = QStringLiteral(",.;:!?)]}\u201D\u2019\u00BB");
    return closers.contains(c);
}

// tidySpacing writes no blank after these, so "( word" becomes "(word".
bool isOpener(QChar c)
{
    static const QString openers = QStringLiteral("([{\u201C\u2018\u00AB");
    return openers.contains(c);
}

// A field left at 0 is absent: "Ps.23" has verse 0, and "Ps" alone would have chapter 0.
struct OsisPoint
{
    int book = 0;
    int chapter = 0;
    int verse = 0; // 0: whole chapter
};

// Splits on '.': "Gen.1.3" gives book 1, chapter 1, verse 3. It fails for an unknown book, more
// than three parts, or a chapter or verse that is not a positive number.
bool parseOsisPoint(const QString &s, OsisPoint &p)
{
    const QStringList parts = s.split(QLatin1Char('.'));
    if (parts.isEmpty() || parts.size() > 3)
        return false;
    p.book = VerseText::bookNumber(parts.at(0));
    if (p.book == 0)
        return false;
    bool ok = true;
    if (parts.size() >= 2) {
        p.chapter = parts.at(1).toInt(&ok);
        if (!ok || p.chapter <= 0)
            return false;
    }
    if (parts.size() == 3) {
        p.verse = parts.at(2).toInt(&ok);
        if (!ok || p.verse <= 0)
            return false;
    }
    return true;
}

// Example: book 1, chapter 1, verse 3 gives "Genesis 1:3"; with verse 0 it gives "Genesis 1".
QString pointText(const OsisPoint &p)
{
    QString text = VerseText::bookName(p.book);
    if (p.chapter > 0)
        text += QLatin1Char(' ') + QString::number(p.chapter);
    if (p.verse > 0)
        text += QLatin1Char(':') + QString::number(p.verse);
    return text;
}

} // namespace

namespace VerseText {

// Case-sensitive linear search; returns the 1-based book number, or 0 for an abbreviation not in
// kOsisBooks.
int bookNumber(const QString &osisBook)
{
    for (int i = 0; i < 66; ++i) {
        if (osisBook == QLatin1String(kOsisBooks[i]))
            return i + 1;
    }
    return 0;
}

// Empty outside 1..66, so an unknown book number yields no name rather than an out-of-range read.
QString bookName(int number)
{
    if (number < 1 || number > 66)
        return {};
    return QString::fromLatin1(kBookNames[number - 1]);
}

// Where a tagged word starts and ends while a verse is cleaned: control characters no module
// text brings (those become blanks), passed over by the spacing rules.
constexpr char16_t kWordStart = 0x0002;
constexpr char16_t kWordEnd = 0x0003;

// Collapses each run of whitespace into one blank, dropping blanks at the start and end, before
// closers and after openers. Example: "  In  the ( beginning ) ." becomes "In the (beginning).".
// Word marks are passed over. A blank before a word is written before its start mark, and a blank
// after it is held until the next character, so it lands after the end mark.
QString tidySpacing(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    bool written = false; // anything but word marks
    bool spaced = false; // the last thing written was a blank (word marks aside)
    QChar last;
    for (const QChar c : text) {
        if (c.isSpace()) {
            // A blank is only pending once visible text exists and the last thing written was not
            // already a blank, so runs collapse and leading blanks vanish.
            pendingSpace = written && !spaced;
            continue;
        }
        // A blank before a word goes before its start mark; one after it, after its end mark.
        if (c.unicode() == kWordEnd) {
            out += c;
            continue;
        }
        if (c.unicode() == kWordStart) {
            if (pendingSpace && !isOpener(last)) {
                out += QLatin1Char(' ');
                spaced = true;
            }
            pendingSpace = false;
            out += c;
            continue;
        }
        if (pendingSpace && !isCloser(c) && !isOpener(last))
            out += QLatin1Char(' ');
        pendingSpace = false;
        out += c;
        last = c;
        written = true;
        spaced = false;
    }
    return out;
}

// Keeps only "strong:" parts with a G or H prefix and a number from 1 to 99999, rewritten without
// leading zeros. Example: "strong:H07225 lemma.TR:x strong:H7225" gives just "H7225", because
// duplicates are removed and first-seen order is kept.
QStringList strongNumbers(const QString &lemma)
{
    QStringList numbers;
    for (const QString &part : lemma.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!part.startsWith(QLatin1String("strong:")))
            continue;
        const QString value = part.mid(7);
        if (value.size() < 2
            || (value.at(0) != QLatin1Char('G') && value.at(0) != QLatin1Char('H')))
            continue;
        bool ok = false;
        const int number = value.mid(1).toInt(&ok);
        if (ok && number > 0 && number < 100000)
            numbers << value.at(0) + QString::number(number);
    }
    numbers.removeDuplicates();
    return numbers;
}

// One "at:length:numbers[:morph]" item per word, separated by blanks. Example: at 4, length 9,
// numbers G25 and G26, morph "V-AAI-3S" gives "4:9:G25+G26:V-AAI-3S". Blanks are removed from the
// morph so they cannot split an item.
QString wordsText(const QList<TaggedWord> &words)
{
    QStringList parts;
    parts.reserve(words.size());
    for (const TaggedWord &word : words) {
        QString part = QStringLiteral("%1:%2:%3")
                           .arg(word.at)
                           .arg(word.length)
                           .arg(word.strongs.join(QLatin1Char('+')));
        if (!word.morph.isEmpty())
            part += QLatin1Char(':') + word.morph.simplified().remove(QLatin1Char(' '));
        parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

CleanVerse cleanVerse(const QString &raw)
{
    // Stands in the text where a heading was until the spacing is settled; a control
    // character that no module text can bring (those become blanks below).
    const QChar marker(0x0001);

    QString out;
    out.reserve(raw.size() / 3);
    CleanVerse verse;
    // Number of dropped elements currently open; text is ignored while it is above 0, so a note
    // nested in a note ends only at the outer close.
    int dropDepth = 0;
    // Upper-cases letters while a divineName element is open.
    int divineNameDepth = 0;
    // The heading being read: where its content starts in raw, or -1.
    int headingStart = -1;
    bool headingIsSpeaker = false;
    // Words tagged so far; their places are filled in once the text is spaced.
    QList<TaggedWord> tagged;
    // Only one tagged word is open at a time: a numbered <w> inside an open one is not marked, and
    // the next </w> ends the open word.
    bool inWord = false;
    int i = 0;
    while (i < raw.size()) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('<')) {
            const int tagStart = i;
            Tag tag;
            const int next = readTag(raw, i, tag);
            if (next < 0)
                break; // a cut-off tag: nothing after it can be trusted as text
            i = next;
            // A word with Strong's numbers: its place is marked and found after the spacing.
            if (tag.name == QLatin1String("w") && !tag.selfClosing && dropDepth == 0) {
                if (!tag.closing) {
                    // Some modules give the numbers only in savlm (the KJV's Genesis 1:2).
                    QStringList numbers =
                        strongNumbers(attribute(tag.body, QLatin1String("lemma")));
                    if (numbers.isEmpty())
                        numbers = strongNumbers(attribute(tag.body, QLatin1String("savlm")));
                    if (!numbers.isEmpty() && !inWord) {
                        // Place and length stay 0 until the second pass finds the word's marks in
                        // the spaced text.
                        tagged.append(TaggedWord {0, 0, numbers,
                                                  attribute(tag.body, QLatin1String("morph"))});
                        out += QChar(kWordStart);
                        inWord = true;
                    }
                } else if (inWord) {
                    out += QChar(kWordEnd);
                    inWord = false;
                }
                continue;
            }
            // Printed in small capitals ("the LORD"), also where the module writes "Lord".
            if (tag.name == QLatin1String("divinename") && !tag.selfClosing)
                divineNameDepth = qMax(0, divineNameDepth + (tag.closing ? -1 : 1));
            if (isDropped(tag.name)) {
                if (tag.selfClosing)
                    continue;
                if (!tag.closing) {
                    // Only an outermost title or speaker becomes a heading; one nested inside a
                    // note is dropped with it. headingStart is the index just after the opening
                    // tag.
                    if (dropDepth == 0 && isKeptHeading(tag)) {
                        headingStart = i;
                        headingIsSpeaker = tag.name == QLatin1String("speaker");
                    }
                    ++dropDepth;
                } else if (dropDepth > 0 && --dropDepth == 0) {
                    // The removed note stood between two words ("God<note/>created").
                    out += QLatin1Char(' ');
                    // The heading's raw content, from after its opening tag to the start of the
                    // closing one, is cleaned by the same routine, so its own tags and entities
                    // are handled; its nested headings and words are discarded.
                    if (headingStart >= 0) {
                        const QString text =
                            cleanOsis(raw.mid(headingStart, tagStart - headingStart));
                        if (!text.isEmpty()) {
                            verse.headings.append(Heading {headingIsSpeaker, 0, text});
                            // The marker, followed by a blank, records where the heading stood;
                            // its place is filled in by the second pass.
                            out += marker;
                            out += QLatin1Char(' ');
                        }
                        headingStart = -1;
                    }
                }
                continue;
            }
            // Whatever follows the end of a book in the same entry (WEB puts its glossary
            // after Revelation 22:21) is not part of the verse.
            if (tag.name == QLatin1String("div") && tag.selfClosing
                && !attribute(tag.body, QLatin1String("eID")).isEmpty()) {
                const QString type = attribute(tag.body, QLatin1String("type"));
                if (type == QLatin1String("book") || type == QLatin1String("bookGroup"))
                    break;
            }
            // Block tags inside dropped content add nothing, since that content is skipped
            // entirely.
            if (dropDepth == 0 && isBlock(tag.name))
                out += QLatin1Char(' ');
            continue;
        }
        // Characters inside a dropped element are skipped one by one; tags in it are still read
        // above so the depth stays right.
        if (dropDepth > 0) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('&'))
            i = readEntity(raw, i, out);
        else if (c == QLatin1Char('\\'))
            i = skipUsfmMarker(raw, i);
        else if (c == QLatin1Char('>') || c == QChar(0x00B6))
            ++i; // a stray '>', or the printed paragraph sign (KJV's "¶ For God so loved")
        else {
            // Whitespace and control characters become a plain blank. No raw text can therefore
            // bring the marker or the word marks.
            if (c.isSpace() || c.category() == QChar::Other_Control)
                out += QLatin1Char(' ');
            else if (divineNameDepth > 0 && !isPossessiveEnding(out, c))
                out += c.toUpper();
            else
                out += c;
            ++i;
        }
    }

    // The headings' and words' places, counted in the text as it is finally spaced.
    const QString tidy = tidySpacing(out);
    verse.text.reserve(tidy.size());
    int heading = 0;
    int word = 0;
    int wordStart = -1;
    // Copies the tidied text without its marks, recording each word's place and each heading's
    // place as offsets into verse.text.
    for (qsizetype k = 0; k < tidy.size(); ++k) {
        if (tidy.at(k).unicode() == kWordStart) {
            wordStart = int(verse.text.size());
            continue;
        }
        if (tidy.at(k).unicode() == kWordEnd) {
            // Word marks appear in the same order as the entries in tagged, so the end-mark
            // counter indexes them directly.
            if (wordStart >= 0 && word < tagged.size()) {
                TaggedWord &w = tagged[word];
                int start = wordStart;
                int end = int(verse.text.size());
                // A blank can fall just inside a word mark: in "a<w> b" the blank is written after
                // the start mark. Trimming keeps the word's range on its letters.
                while (start < end && verse.text.at(start) == QLatin1Char(' '))
                    ++start;
                while (end > start && verse.text.at(end - 1) == QLatin1Char(' '))
                    --end;
                // A word that cleaned to nothing is left out, but the counter still advances so
                // later words keep their entries.
                if (end > start) {
                    w.at = start;
                    w.length = end - start;
                    verse.words.append(w);
                }
            }
            ++word;
            wordStart = -1;
            continue;
        }
        if (tidy.at(k) != marker) {
            verse.text += tidy.at(k);
            continue;
        }
        // Example: the tidied text "God said \x01 Let" gives the heading offset 9. The blank
        // before the marker already separates the words, so the one after it is skipped, leaving
        // "God said Let".
        verse.headings[heading++].at = int(verse.text.size());
        // The blank before the marker now separates the words around it.
        const bool spaced = verse.text.isEmpty() || verse.text.back() == QLatin1Char(' ')
            || isOpener(verse.text.back());
        if (spaced && k + 1 < tidy.size() && tidy.at(k + 1) == QLatin1Char(' '))
            ++k;
    }
    // A blank left before the end is removed, which can shorten the text by one.
    if (verse.text.endsWith(QLatin1Char(' ')))
        verse.text.chop(1);
    // After that chop, a heading recorded at the old end would point past the text, so it is
    // clamped to the new length.
    for (Heading &h : verse.headings)
        h.at = qMin(h.at, int(verse.text.size()));
    // Likewise drops any word whose range now reaches past the end of the text.
    verse.words.removeIf(
        [&verse](const TaggedWord &w) { return w.at + w.length > verse.text.size(); });
    return verse;
}

// Only the text is kept; headings and word places are discarded.
QString cleanOsis(const QString &raw)
{
    return cleanVerse(raw).text;
}

// Empty for anything it cannot expand, including lists with blanks and book-only references, so
// callers keep the original text. Examples: "Gen.1.3-Gen.1.5" gives "Genesis 1:3-5", "Ps.23-Ps.24"
// gives "Psalms 23-24", "Gen.1.31-Gen.2.3" gives "Genesis 1:31-2:3", and "Gen.50.26-Exod.1.1"
// gives "Genesis 50:26-Exodus 1:1".
QString osisRefText(const QString &osisRef)
{
    const QString ref = osisRef.trimmed();
    if (ref.isEmpty() || ref.contains(QLatin1Char(' ')))
        return {};
    const QStringList ends = ref.split(QLatin1Char('-'));
    if (ends.size() > 2)
        return {};
    OsisPoint from;
    if (!parseOsisPoint(ends.at(0), from) || from.chapter == 0)
        return {};
    if (ends.size() == 1)
        return pointText(from);

    OsisPoint to;
    if (!parseOsisPoint(ends.at(1), to) || to.chapter == 0)
        return {};
    if (to.book != from.book)
        return pointText(from) + QLatin1Char('-') + pointText(to);
    if (from.verse > 0 && to.verse > 0 && from.chapter == to.chapter)
        return pointText(from) + QLatin1Char('-') + QString::number(to.verse);
    if (from.verse == 0 && to.verse == 0)
        return pointText(from) + QLatin1Char('-') + QString::number(to.chapter);
    QString last = QString::number(to.chapter);
    if (to.verse > 0)
        last += QLatin1Char(':') + QString::number(to.verse);
    return pointText(from) + QLatin1Char('-') + last;
}

// Builds a list of lines: item tags start an indented line, lb, br, p, list, div and closing item
// start a plain line, and other block tags add a blank. References are replaced by their expanded
// text. Text is escaped, each line is spaced by tidySpacing, empty lines are dropped, and the rest
// are joined with <br/>.
QString dictEntryHtml(const QString &raw)
{
    struct Line
    {
        QString html;
        bool indented = false;
    };
    QList<Line> lines(1);
    // A line with no visible text yet is reused and only its indent set, so consecutive breaks
    // never produce empty lines.
    auto newLine = [&lines](bool indented) {
        if (lines.back().html.trimmed().isEmpty())
            lines.back().indented = indented;
        else
            lines.append(Line {QString(), indented});
    };

    bool inRef = false;
    QString refText; // plain text of the reference being read
    QString refExpanded; // its written-out form, empty when the original text is kept
    QString text; // plain text waiting to be escaped
    // Pending plain text must be escaped into the current line before a new line starts or a
    // reference is appended, or it would land out of order.
    auto flushText = [&]() {
        lines.back().html += text.toHtmlEscaped();
        text.clear();
    };

    int i = 0;
    while (i < raw.size()) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('<')) {
            Tag tag;
            const int next = readTag(raw, i, tag);
            if (next < 0)
                break;
            i = next;
            if (tag.name == QLatin1String("ref") || tag.name == QLatin1String("reference")
                || tag.name == QLatin1String("scripref")) {
                // A second opening while a reference is open is ignored, and tags inside a
                // reference are skipped further down, so only its text is gathered.
                if (!tag.closing && !tag.selfClosing && !inRef) {
                    flushText();
                    inRef = true;
                    refText.clear();
                    QString osisRef = attribute(tag.body, QLatin1String("osisRef"));
                    if (osisRef.isEmpty())
                        osisRef = attribute(tag.body, QLatin1String("passage"));
                    // Uses osisRef or, failing that, passage; when it cannot be expanded
                    // refExpanded is empty and the reference's own text is shown.
                    refExpanded = osisRefText(osisRef);
                } else if (tag.closing && inRef) {
                    inRef = false;
                    const QString shown = refExpanded.isEmpty() ? refText : refExpanded;
                    // Keep references apart from each other and from glued text around them.
                    lines.back().html +=
                        QLatin1Char(' ') + shown.toHtmlEscaped() + QLatin1Char(' ');
                }
                continue;
            }
            if (inRef)
                continue;
            if (tag.name == QLatin1String("item") && !tag.closing) {
                flushText();
                newLine(true);
            } else if (tag.name == QLatin1String("lb") || tag.name == QLatin1String("br")
                       || tag.name == QLatin1String("p") || tag.name == QLatin1String("list")
                       || tag.name == QLatin1String("item") || tag.name == QLatin1String("div")) {
                flushText();
                newLine(false);
            } else if (isBlock(tag.name)) {
                text += QLatin1Char(' ');
            }
            continue;
        }
        // Inside a reference, characters and entities go to refText instead of the line's pending
        // text.
        QString &target = inRef ? refText : text;
        if (c == QLatin1Char('&'))
            i = readEntity(raw, i, target);
        else if (c == QLatin1Char('\\'))
            i = skipUsfmMarker(raw, i);
        else {
            // Control characters become blanks; ordinary whitespace is kept here and collapsed
            // later by tidySpacing.
            target += c.category() == QChar::Other_Control ? QChar(QLatin1Char(' ')) : c;
            ++i;
        }
    }
    // A reference still open at the end shows its own text, without expansion.
    if (inRef)
        lines.back().html += QLatin1Char(' ') + refText.toHtmlEscaped();
    flushText();

    QStringList out;
    for (const Line &line : std::as_const(lines)) {
        const QString tidy = tidySpacing(line.html);
        if (tidy.isEmpty())
            continue;
        // Indented lines get four non-breaking spaces in front.
        out.append(line.indented ? QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;") + tidy : tidy);
    }
    return out.join(QStringLiteral("<br/>"));
}

} // namespace VerseText

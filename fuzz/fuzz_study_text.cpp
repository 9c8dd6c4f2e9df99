// Text the study desk takes from outside: commentary and lexicon entries and book chapters as
// the shelf index reads them, the index's marked snippets, a lexicon entry cut to one line,
// and a verse's word tags laid over its text on the chapter page.
#include "fuzzsupport.h"

#include "data/wordstudy.h"
#include "library/shelfindex.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace {

// Letters and digits only: HTML folds white space.
QString words(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            out += c;
    }
    return out;
}

void checkPlainText(const QString &html)
{
    const QString plain = ShelfIndex::plainFromHtml(html);
    FUZZ_CHECK(plain == plain.simplified(), "blanks left in [%s]", qPrintable(plain.left(200)));
    // Tags become one blank at most and entities are shorter than what they stand for.
    FUZZ_CHECK(plain.size() <= html.size(), "plain text longer than its HTML");
    if (!html.contains(QLatin1Char('<')) && !html.contains(QLatin1Char('&')))
        FUZZ_CHECK(plain == html.simplified(), "text without markup changed");
}

void checkSnippet(const QString &marked)
{
    QList<TextSpan> marks;
    const QString text =
        ShelfIndex::unmarkSnippet(marked, QStringLiteral("<b>"), QStringLiteral("</b>"), &marks);
    qsizetype after = 0;
    for (const TextSpan &mark : marks) {
        FUZZ_CHECK(mark.length > 0 && mark.start >= after
                       && mark.start + mark.length <= text.size(),
                   "mark %lld+%lld in a text of %lld", qlonglong(mark.start),
                   qlonglong(mark.length), qlonglong(text.size()));
        after = mark.start + mark.length;
    }
}

void checkSummary(const QString &entry)
{
    const WordStudy::LexiconSummary summary = WordStudy::summary(entry);
    FUZZ_CHECK(summary.definition.size() <= 161, "a definition of %lld characters",
               qlonglong(summary.definition.size()));
    FUZZ_CHECK(summary.lemma == summary.lemma.simplified()
                   && summary.definition == summary.definition.simplified(),
               "blanks left in the summary");
    // The hover card escapes whatever the entry holds.
    const QString card =
        WordStudy::hoverCardHtml({Strongs::code(u"G25")}, [&](quint32) { return entry; });
    QTextDocument document;
    document.setHtml(card);
    FUZZ_CHECK(document.toPlainText().contains(summary.definition), "the card lost the definition");
}

// Tags from the bytes after the text: three bytes each (start, length, number).
QList<WordTags::Tag> tagsFrom(const QByteArray &bytes, int textLength)
{
    QList<WordTags::Tag> tags;
    for (qsizetype i = 0; i + 2 < bytes.size() && tags.size() < 64; i += 3) {
        WordTags::Tag tag;
        tag.at = int(quint8(bytes[i])) % (textLength + 2) - 1;
        tag.length = int(quint8(bytes[i + 1])) % 12 - 1;
        tag.strong = Strongs::code(QStringLiteral("G%1").arg(quint8(bytes[i + 2]) + 1));
        tags.append(tag);
    }
    return tags;
}

void checkTaggedText(const QString &text, const QByteArray &tagBytes)
{
    const QList<WordStudy::WordLink> links =
        WordStudy::wordLinks(tagsFrom(tagBytes, int(text.size())), int(text.size()));
    qsizetype after = 0;
    for (const WordStudy::WordLink &link : links) {
        FUZZ_CHECK(link.at >= after && link.length > 0 && link.at + link.length <= text.size()
                       && !link.numbers.isEmpty(),
                   "word %d+%d overlaps or runs past the text", link.at, link.length);
        after = link.at + link.length;
    }

    QTextDocument document;
    document.setHtml(
        WordStudy::taggedTextHtml(text, 0, text.size(), links, QString(), SearchOptions {}, false));
    FUZZ_CHECK(words(document.toPlainText()) == words(text), "the verse lost or gained words");
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor())
                FUZZ_CHECK(!WordStudy::numbersOfLink(format.anchorHref()).isEmpty(),
                           "a word links to [%s]", qPrintable(format.anchorHref()));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    fuzz::quietQtMessages();
    fuzz::ensureGuiApplication((*argv)[0]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    checkPlainText(text);
    checkSnippet(text);
    checkSummary(text);
    // A verse is short; its tags follow the first zero byte.
    const qsizetype split = bytes.indexOf('\0');
    const QString verse = QString::fromUtf8(
        bytes.left(split < 0 ? qMin<qsizetype>(size, 200) : qMin<qsizetype>(split, 200)));
    checkTaggedText(verse, split < 0 ? QByteArray() : bytes.mid(split + 1));
    return 0;
}

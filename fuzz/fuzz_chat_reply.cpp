// A chat-completions reply from the AI server: the JSON body, the <SermonPrep> block cut out
// of the answer and the answer shown with linked references. A hostile or broken model may
// write anything, so the raw bytes are also taken as the answer text itself. Its citations
// of the shelf's passages become links too.
#include "fuzzsupport.h"

#include "ai/chatreply.h"
#include "ai/shelfsources.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace {

constexpr int kSourcesSent = 3;

// Letters and digits only: HTML folds white space, and what matters is that no word of
// the answer is lost or taken as markup.
QString words(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            out += c;
    }
    return out;
}

bool isTagName(const QString &key)
{
    if (key.isEmpty())
        return false;
    for (const QChar c : key) {
        if (!(c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_') || c.isSurrogate()
              || c.category() == QChar::Punctuation_Connector))
            return false;
    }
    return true;
}

// The fields as the plain tag pattern reads them; fine for small blocks only, since it scans
// the rest of the block from every unclosed tag.
QMap<QString, QString> fieldsByPattern(const QString &block)
{
    static const QRegularExpression tag(QStringLiteral("<(\\w+)>(.*?)</\\1>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    QMap<QString, QString> fields;
    QRegularExpressionMatchIterator it = tag.globalMatch(block);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        fields.insert(match.captured(1).toLower(), match.captured(2).trimmed());
    }
    return fields;
}

void checkSermonPrep(const QString &answer, const ChatReply::SermonPrep &prep)
{
    if (!prep.found) {
        FUZZ_CHECK(prep.fields.isEmpty() && prep.shownText == answer,
                   "nothing found, yet the answer changed");
        return;
    }
    const qsizetype open = answer.indexOf(QLatin1String("<SermonPrep>"));
    const qsizetype close = answer.indexOf(QLatin1String("</SermonPrep>"), open + 12);
    FUZZ_CHECK(open >= 0 && close >= 0, "a block found without its tags");
    // Exactly the first whole block is cut out.
    FUZZ_CHECK(prep.shownText == answer.left(open) + answer.mid(close + 13),
               "the shown text is not the answer without its first block");
    const QString block = answer.mid(open + 12, close - open - 12);
    if (block.size() <= 4096)
        FUZZ_CHECK(prep.fields == fieldsByPattern(block), "fields differ from the tag pattern's");
    const QString lowerBlock = block.toLower();
    int checked = 0;
    for (auto it = prep.fields.cbegin(); it != prep.fields.cend() && checked < 16;
         ++it, ++checked) {
        FUZZ_CHECK(isTagName(it.key()) && it.key() == it.key().toLower(), "field key [%s]",
                   qPrintable(it.key()));
        FUZZ_CHECK(lowerBlock.contains(QLatin1Char('<') + it.key() + QLatin1Char('>')),
                   "field %s has no tag in the block", qPrintable(it.key()));
        FUZZ_CHECK(it.value() == it.value().trimmed() && block.contains(it.value()),
                   "field %s holds text that is not in the block", qPrintable(it.key()));
    }
}

void checkAnswerHtml(const QString &shownText)
{
    // As shown after a question that went with three passages of the shelf.
    const QString html =
        ShelfSources::linkCitations(ChatReply::answerHtml(shownText), 0, kSourcesSent);
    QTextDocument document;
    document.setHtml(html);
    FUZZ_CHECK(words(document.toPlainText()) == words(QStringLiteral("AI Helper:") + shownText),
               "the shown answer lost or gained words:\n%s", qPrintable(html.left(400)));

    // Every link leads to the reference it shows.
    QString href;
    QString shown;
    const auto flush = [&] {
        if (href.isEmpty())
            return;
        if (href.startsWith(QLatin1String(ShelfSources::kSourceScheme))) {
            // A citation shows the number of the source it opens; two of the same side by
            // side ("[1][1]") read as one link here.
            const int id = ShelfSources::idFromLink(href);
            const QString number = QString::number(id + 1);
            QString rest = shown;
            rest.remove(QLatin1Char('[') + number + QLatin1Char(']')).remove(number);
            FUZZ_CHECK(id >= 0 && id < kSourcesSent && !shown.isEmpty() && rest.isEmpty(),
                       "link to %s shows [%s]", qPrintable(href), qPrintable(shown));
        } else {
            FUZZ_CHECK(href.startsWith(QLatin1String("bible://")), "link to %s", qPrintable(href));
            FUZZ_CHECK(href.mid(8).simplified() == shown.simplified(), "link to [%s] shows [%s]",
                       qPrintable(href), qPrintable(shown));
        }
        href.clear();
        shown.clear();
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QString target = format.isAnchor() ? format.anchorHref() : QString();
            if (target != href)
                flush();
            href = target;
            if (!target.isEmpty())
                shown += fragment.text();
        }
        // A link never goes on across a paragraph.
        flush();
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
    const ChatReply::Content content = ChatReply::parseReply(bytes);
    FUZZ_CHECK(content.wellFormed || content.answer.isEmpty(), "an answer from a broken reply");

    const QString answer = content.wellFormed ? content.answer : QString::fromUtf8(bytes);
    const ChatReply::SermonPrep prep = ChatReply::extractSermonPrep(answer);
    checkSermonPrep(answer, prep);
    checkAnswerHtml(prep.shownText);
    return 0;
}

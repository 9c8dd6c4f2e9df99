#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

class QTextDocument;
struct BibleTranslation;

// How a chat-completions reply becomes a transcript entry: the answer text, the prep-sheet
// block cut out of it, linked references and paragraphs.
namespace ChatReply {

struct Content
{
    // "choices"[0]."message" was there; only then the answer belongs in the history.
    bool wellFormed = false;
    QString answer;
};
Content parseReply(const QByteArray &body);

// Shown in place of an empty answer.
QString emptyAnswerText();

// The largest reply read: an answer of the longest length asked for is a few kB, so
// anything near this is not an answer. A bigger one is stopped while it arrives.
constexpr qint64 kMaxReplyBytes = 2 * 1024 * 1024;
// received so far, and the announced total (negative when unknown).
bool exceedsReplyLimit(qint64 received, qint64 total);
// What the error line says when a request was given up.
QString timedOutText();
QString tooLargeText();

struct SermonPrep
{
    bool found = false; // a <SermonPrep> block was there (and is cut out)
    QMap<QString, QString> fields; // lower-case tag name -> trimmed text
    QString shownText; // the answer without the block
};
SermonPrep extractSermonPrep(const QString &answer);

// Whether the question asked for the preparation sheet.
bool asksForPrepSheet(const QString &question);

// Wraps each scripture reference in a bible:// link; the text must already be HTML.
QString linkReferences(const QString &html);
// Link targets of marks in an answer start with this; the rest is the explanation,
// percent-encoded.
inline constexpr char kCheckScheme[] = "check://";
QString checkExplanation(const QString &target);
// Blank lines become paragraph breaks, single line feeds line breaks.
QString paragraphs(const QString &html);

// Transcript entries. Text from outside (answers, server errors, questions) is escaped, so
// nothing in it is taken as markup.
// With a translation, references to verses that do not exist and quotations that are not
// the verse's words are marked; their links ("check://" and the explanation) say why.
QString answerHtml(const QString &shownText, const BibleTranslation *checkedAgainst = nullptr);
QString questionHtml(const QString &question);
QString errorHtml(const QString &errorString, const QByteArray &body);
QString waitingLineHtml();

// The example questions offered under the greeting; the comparison names translations that
// are installed (the first two given), or none when none is.
QStringList examplePrompts(const QStringList &translations);
// The examples as links ("example://" and the question) that fill the question box.
QString examplesHtml(const QStringList &prompts);

// Removes the waiting line (the last paragraph that reads "AI is thinking...") together
// with its paragraph break. False when there is none.
bool removeWaitingLine(QTextDocument *document);

} // namespace ChatReply

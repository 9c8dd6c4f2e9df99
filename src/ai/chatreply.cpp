/*
 * Turns replies from the AI server into HTML for the chat panel. parseReply takes the first
 * choice's message content from a chat-completion JSON body. extractSermonPrep lifts one
 * <SermonPrep> block out of the answer into named fields. answerHtml runs AnswerCheck on the rest
 * and weaves escaped text, reference links and finding marks into the answer template. Other
 * helpers build the question, error, waiting and example HTML, and removeWaitingLine deletes the
 * waiting line from a document by its plain text.
 */
#include "ai/chatreply.h"

#include "ai/answercheck.h"
#include "data/biblemanager.h"
#include "data/references.h"
#include "style/palette.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

namespace ChatReply {

namespace {

const char kEmptyAnswer[] = "Error: Received empty response from AI server.";
// Must match the italic text in kWaitingLine, because removeWaitingLine finds that line by
// comparing block text with this string.
const char kWaitingText[] = "AI is thinking...";
const char kTimedOut[] =
    "The AI did not answer in time, so the request was stopped; please try again.";
const char kTooLarge[] = "The AI's reply was far too large to be an answer, so it was not read.";

const char16_t kWaitingLine[] =
    u"<div id='thinking' style='color: " THEME_MUTED_PANEL ";'><i>AI is thinking...</i></div>";
const char16_t kQuestionTemplate[] = u"<div style='margin-bottom: 15px; line-height: 1.6; "
                                     u"text-align: left;'><b>You:</b><br>%1</div>";
const char16_t kAnswerTemplate[] =
    u"<div style='margin-bottom: 40px; color: " THEME_CHAT_TEXT
    "; line-height: 1.6; text-align: left;'>"
    u"<b style='color: " THEME_LINK ";'>AI Helper:</b><br>"
    u"<div style='margin-top: 10px; text-align: left;'>%1</div></div>";
// %1 is the link target ("bible://" and the reference), %2 the reference as shown.
const char16_t kLinkTemplate[] = u"<a href=\"%1\" style='color: " THEME_LINK
                                 "; text-decoration: none; font-weight: bold;'>%2</a>";
// %1 the link target ("check://" and why), %2 the marked text, %3 the short note after it.
const char16_t kNoSuchVerseTemplate[] =
    u"<a href=\"%1\" style='color: " THEME_ERROR "; text-decoration: none;'>%2 <i>(%3)</i></a>";
const char16_t kMisquotedTemplate[] =
    u"<a href=\"%1\" style='color: " THEME_WARNING_TEXT "; text-decoration: underline;'>%2</a> "
    u"<i style='color: " THEME_WARNING ";'>(%3)</i>";
// Closes the current div and opens a new one, so paragraphs placed inside the inner div of
// kAnswerTemplate keep the divs balanced.
const char16_t kParagraphBreak[] = u"</div><div style='margin-top: 15px; margin-bottom: 15px;'>";
const char16_t kErrorTemplate[] =
    u"<br><span style='color: " THEME_ERROR ";'><b>Error:</b> %1</span>";
const char16_t kErrorBodyTemplate[] = u"<br><br><div style='background: " THEME_ERROR_FILL
                                      "; padding: 10px; border: 1px solid " THEME_ERROR_EDGE "; "
                                      u"font-family: monospace; font-size: 11px;'>%1</div>";

const char16_t kExamplesHeading[] =
    u"<p style='color: " THEME_CHAT_TEXT "; margin-top: 10px;'><b>Try these examples:</b></p>";
const char16_t kExampleTemplate[] =
    u"<p style='margin-left: 10px; color: " THEME_LINK_LIGHT ";'>\u2022 <a href='example://%1' "
    u"style='color: " THEME_LINK_LIGHT "; text-decoration: none;'>%2</a></p>";

// These are matched as case-insensitive substrings, so "prepare" or "fulfill" also count as asking
// for the sheet.
const char *const kSheetWords[] = {"sermon", "prep", "sheet", "template", "fill"};

// Lazy and dot-matches-all, so only the first block is taken, and it may span lines.
const QRegularExpression &blockPattern()
{
    static const QRegularExpression pattern(QStringLiteral("<SermonPrep>(.*?)</SermonPrep>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

const QRegularExpression &openingTagPattern()
{
    static const QRegularExpression pattern(QStringLiteral("<(\\w+)>"));
    return pattern;
}

const QRegularExpression &closingTagPattern()
{
    static const QRegularExpression pattern(QStringLiteral("</(\\w+)>"));
    return pattern;
}

// The fields of a block: from each opening tag, left to right, the text up to the nearest
// closing tag of the same name, the way "<(\w+)>(.*?)</\1>" reads it. Closing tags are
// indexed first; trying that pattern from each of many unclosed tags in a hostile reply
// would scan the rest of the block every time.
QMap<QString, QString> blockFields(const QString &block)
{
    // The positions for each name are in ascending order because globalMatch goes from left to
    // right, and lower_bound below depends on that.
    QHash<QString, QList<qsizetype>> closings; // name -> positions, ascending
    QRegularExpressionMatchIterator closing = closingTagPattern().globalMatch(block);
    while (closing.hasNext()) {
        const QRegularExpressionMatch match = closing.next();
        closings[match.captured(1)].append(match.capturedStart());
    }

    // One pass over the opening tags: a single match() per tag would check the whole
    // block's UTF-16 each time.
    QMap<QString, QString> fields;
    qsizetype from = 0; // openings before this lie inside a field already read
    QRegularExpressionMatchIterator opening = openingTagPattern().globalMatch(block);
    while (opening.hasNext()) {
        const QRegularExpressionMatch match = opening.next();
        // Tags nested inside a field just read become part of that field's text, not fields of
        // their own.
        if (match.capturedStart() < from)
            continue;
        const QString name = match.captured(1);
        const qsizetype textStart = match.capturedEnd();
        const auto positions = closings.constFind(name);
        if (positions == closings.cend())
            continue;
        // Finds the first closing tag of the same name at or after the text start.
        const auto end = std::lower_bound(positions->cbegin(), positions->cend(), textStart);
        if (end == positions->cend())
            continue;
        // Keys are lower-cased, so a later tag that differs only in case replaces the earlier
        // value.
        fields.insert(name.toLower(), block.mid(textStart, *end - textStart).trimmed());
        // Moves past "</name>", which is the name plus the three characters "</" and ">". For
        // example, in "<Title>Grace</Title>" the closing tag is at 12, so from becomes 12 + 5 + 3
        // = 20, the end of the string.
        from = *end + name.size() + 3;
    }
    return fields;
}

} // namespace

// Invalid JSON, missing choices or a message that is not an object all leave wellFormed false. A
// message without content is still well formed, with an empty answer. For example,
// {"choices":[{"message":{"content":"Hi"}}]} gives "Hi".
Content parseReply(const QByteArray &body)
{
    Content content;
    const QJsonObject root = QJsonDocument::fromJson(body).object();
    const QJsonValue choices = root.value(QStringLiteral("choices"));
    if (!choices.isArray() || choices.toArray().isEmpty())
        return content;
    const QJsonValue message =
        choices.toArray().first().toObject().value(QStringLiteral("message"));
    if (!message.isObject())
        return content;
    content.wellFormed = true;
    content.answer = message.toObject().value(QStringLiteral("content")).toString();
    return content;
}

QString emptyAnswerText()
{
    return QString::fromLatin1(kEmptyAnswer);
}

// Either the bytes received so far or the announced total may exceed kMaxReplyBytes.
bool exceedsReplyLimit(qint64 received, qint64 total)
{
    return received > kMaxReplyBytes || total > kMaxReplyBytes;
}

QString timedOutText()
{
    return QString::fromLatin1(kTimedOut);
}

QString tooLargeText()
{
    return QString::fromLatin1(kTooLarge);
}

// When a block is found, shownText is the answer with the whole block, tags included, cut out.
// When none is found, the full answer is shown and fields stays empty.
SermonPrep extractSermonPrep(const QString &answer)
{
    SermonPrep result;
    result.shownText = answer;
    const QRegularExpressionMatch block = blockPattern().match(answer);
    if (!block.hasMatch())
        return result;
    result.found = true;
    result.fields = blockFields(block.captured(1));
    result.shownText.remove(block.capturedStart(), block.capturedLength());
    return result;
}

bool asksForPrepSheet(const QString &question)
{
    for (const char *word : kSheetWords) {
        if (question.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString linkReferences(const QString &html)
{
    return References::linkReferences(html, References::replyPattern(), kLinkTemplate,
                                      QLatin1String(References::kLinkScheme));
}

// Double line breaks are replaced first. For example, "a\n\nb\nc" becomes "a", a paragraph break,
// then "b<br>c"; the other order would turn the blank line into two <br>.
QString paragraphs(const QString &html)
{
    QString result = html;
    result.replace(QStringLiteral("\n\n"), QString::fromUtf16(kParagraphBreak));
    result.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return result;
}

QString checkExplanation(const QString &target)
{
    if (!target.startsWith(QLatin1String(kCheckScheme)))
        return {};
    return QUrl::fromPercentEncoding(target.mid(int(qstrlen(kCheckScheme))).toUtf8());
}

// The findings are sorted and do not overlap, so done only moves forward. The text between
// findings is escaped and then linked. Marked text is not passed through linkReferences, so no
// reference link sits inside a check link. checkedAgainst is read only for Misquoted findings,
// which check returns only when a translation was given.
QString answerHtml(const QString &shownText, const BibleTranslation *checkedAgainst)
{
    QString html;
    qsizetype done = 0;
    for (const AnswerCheck::Finding &finding : AnswerCheck::check(shownText, checkedAgainst)) {
        html += linkReferences(shownText.mid(done, finding.start - done).toHtmlEscaped());
        const QString marked = shownText.mid(finding.start, finding.length).toHtmlEscaped();
        QString explanation;
        QString note;
        if (finding.kind == AnswerCheck::Finding::Kind::NoSuchVerse) {
            explanation = QCoreApplication::translate("ChatReply", "There is no %1. %2")
                              .arg(finding.reference, finding.detail);
            note = QCoreApplication::translate("ChatReply", "no such verse");
        } else {
            explanation = QCoreApplication::translate("ChatReply", "%1 (%2): %3")
                              .arg(finding.reference, checkedAgainst->name, finding.detail);
            note = QCoreApplication::translate("ChatReply", "not the words of %1")
                       .arg(checkedAgainst->name);
        }
        const QString target =
            QLatin1String(kCheckScheme) + QString::fromLatin1(QUrl::toPercentEncoding(explanation));
        html += QString::fromUtf16(finding.kind == AnswerCheck::Finding::Kind::NoSuchVerse
                                       ? kNoSuchVerseTemplate
                                       : kMisquotedTemplate)
                    .arg(target.toHtmlEscaped(), marked, note.toHtmlEscaped());
        done = finding.start + finding.length;
    }
    html += linkReferences(shownText.mid(done).toHtmlEscaped());
    return QString::fromUtf16(kAnswerTemplate).arg(paragraphs(html));
}

QString questionHtml(const QString &question)
{
    QString shown = question.toHtmlEscaped();
    shown.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QString::fromUtf16(kQuestionTemplate).arg(shown);
}

// A non-empty reply body is shown escaped, in a monospace box after the error text.
QString errorHtml(const QString &errorString, const QByteArray &body)
{
    QString message = errorString.toHtmlEscaped();
    if (!body.isEmpty())
        message +=
            QString::fromUtf16(kErrorBodyTemplate).arg(QString::fromUtf8(body).toHtmlEscaped());
    return QString::fromUtf16(kErrorTemplate).arg(message);
}

QString waitingLineHtml()
{
    return QString::fromUtf16(kWaitingLine);
}

// With two or more translations the first prompt compares the first two; with one it explains in
// that one; with none it names no translation.
QStringList examplePrompts(const QStringList &translations)
{
    QString first;
    if (translations.size() >= 2)
        first = QStringLiteral("Compare John 3:16 in %1 and %2")
                    .arg(translations.at(0), translations.at(1));
    else if (translations.size() == 1)
        first = QStringLiteral("Explain John 3:16 in %1").arg(translations.at(0));
    else
        first = QStringLiteral("Explain John 3:16");
    return {first, QStringLiteral("Word study on 'agape' in John 3:16"),
            QStringLiteral("Fill in the sermon prep sheet for Ezekiel 36:22-24"),
            QStringLiteral("Give me some cross references for 2 Timothy 3:16")};
}

QString examplesHtml(const QStringList &prompts)
{
    QString html = QString::fromUtf16(kExamplesHeading);
    for (const QString &prompt : prompts) {
        html +=
            QString::fromUtf16(kExampleTemplate)
                .arg(QString::fromLatin1(QUrl::toPercentEncoding(prompt)), prompt.toHtmlEscaped());
    }
    return html;
}

// The match ignores blanks at the ends and letter case. When an earlier block exists, the
// selection starts at the separator before the line and stops before the line's own separator. For
// example, after "Q" (position 0, length 2), the waiting line at 2 with length 18 gives the range
// 1 to 19, which removes the line without leaving an empty block. A first block also takes the
// separator after it.
bool removeWaitingLine(QTextDocument *document)
{
    if (!document)
        return false;
    // From the end: the waiting line is the newest entry apart from notes added meanwhile,
    // and an earlier question or answer may quote the same words.
    for (QTextBlock block = document->lastBlock(); block.isValid(); block = block.previous()) {
        if (block.text().trimmed().compare(QLatin1String(kWaitingText), Qt::CaseInsensitive) != 0)
            continue;
        QTextCursor cursor(document);
        const int end = block.position() + block.length() - 1;
        if (block.previous().isValid()) {
            cursor.setPosition(block.position() - 1);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
        } else {
            cursor.setPosition(block.position());
            cursor.setPosition(block.next().isValid() ? end + 1 : end, QTextCursor::KeepAnchor);
        }
        cursor.removeSelectedText();
        return true;
    }
    return false;
}

} // namespace ChatReply

/*
 * Helpers for the sermon builder's files. They find bracketed Bible references, build the
 * quotation and preparation-sheet HTML, and pick a file format from a path. They also turn the
 * metadata record into JSON and back, and make a copy of a document that holds only images it can
 * save. Other helpers rewrite font sizes as explicit points for export or print, keep the
 * recent-files list, and run external tools with a deadline and an output cap. metadataJson and
 * parseMetadata lean on prepSheetObject and readPrepSheet, and setExplicitPointSizes takes each
 * size from shownPointSize.
 */
#include "sermon/sermonfiles.h"

#include "data/preferences.h"
#include "data/references.h"
#include "policy/resourcepolicy.h"
#include "style/palette.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTimer>

#include <utility>

namespace SermonFiles {

namespace {

// A screen pixel is 1/96 inch, a point 1/72.
constexpr double kPointsPerPixel = 72.0 / 96.0;

// %1 takes the verse HTML and %2 the escaped citation; the theme macros join the literal at
// compile time, so the colours are fixed when built.
const char kQuotationTemplate[] =
    "<br/><blockquote style='color: " THEME_DOC_QUOTE
    "; font-style: italic; background: " THEME_DOC_QUOTE_FILL "; "
    "padding: 10px; border-left: 5px solid " THEME_DOC_LINE ";'>\"%1\" (%2)</blockquote><br/>";

// Joined in this order by prepTemplateHtml; the bracketed words and "..." are placeholders for the
// user to overwrite.
const char *const kPrepTemplate[] = {
    "<h1 style='color: " THEME_LINK "; text-align: center;'>Sermon Preparation Sheet</h1>",
    "<hr/><table width='100%' cellpadding='5'><tr><td><b>SCRIPTURE:</b> [Ref]</td><td><b>TOPIC:"
    "</b> [Subject]</td><td><b>DATE:</b> [Date]</td></tr></table><br/>",
    "<p><b style='color: " THEME_CAPTION ";'>ETS (Essence of the Text in a Sentence):</b><br/><i>"
    "(Summarize in 15 words or less, past tense)</i><br/>...</p>",
    "<p><b style='color: " THEME_CAPTION ";'>ESS (Essence of the Sermon in a Sentence):</b><br/><i>"
    "(The proposition - present/future tense)</i><br/>...</p>",
    "<p><b style='color: " THEME_CAPTION ";'>OBJECTIVE:</b><br/><i>(What should the hearers "
    "accomplish?)</i><br/>...</p>",
    "<p><b style='color: " THEME_CAPTION ";'>PROBING QUESTION:</b><br/>...</p>",
    "<br/>",
    "<h2 style='border-bottom: 1px solid " THEME_DOC_LINE ";'>INTRODUCTION</h2>",
    "<p><b>I. Attention Getting Segment:</b> ...</p>",
    "<p><b>II. Textual Segment (State ETS):</b> ...</p>",
    "<p><b>III. Relational Segment (Relate to ESS):</b> ...</p>",
    "<br/>",
    "<h2 style='border-bottom: 1px solid " THEME_DOC_LINE ";'>OUTLINE</h2>",
    "<p><b>I. [Main Point 1]</b></p><p style='margin-left: 20px;'>A. [Sub-point]</p><p "
    "style='margin-left: 20px;'>B. [Sub-point]</p>",
    "<p><i>Transitional Sentence: ...</i></p>",
    "<p><b>II. [Main Point 2]</b></p><p style='margin-left: 20px;'>A. [Sub-point]</p><p "
    "style='margin-left: 20px;'>B. [Sub-point]</p>",
    "<br/>",
    "<h2 style='border-bottom: 1px solid " THEME_DOC_LINE ";'>CONCLUSION</h2>",
    "<p><b>I. Reproduction Segment (ESS):</b> ...</p>",
    "<p><b>II. Application Segment (Objective):</b> ...</p>",
    "<p><b>III. Invitation Segment:</b> ...</p>",
};

} // namespace

// Returns each bracket match whose inside is a reference the parser accepts, or at least looks
// like chapter and verse; start and end span the whole match, brackets included.
QList<BracketMatch> findBracketReferences(const QString &plainText,
                                          const BibleTranslation *translation)
{
    // Matches "3:16" or "3 : 16" anywhere inside, so an unknown book name with chapter and verse
    // still counts, while "[Chapter 3]" alone does not.
    static const QRegularExpression chapterAndVerse(QStringLiteral("\\d\\s*:\\s*\\d"));
    QList<BracketMatch> found;
    QRegularExpressionMatchIterator it = References::bracketPattern().globalMatch(plainText);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString inside = match.captured(1).simplified();
        // Dropped only when both tests fail; a parsed reference without a colon, such as a whole
        // chapter, is kept.
        if (!References::parse(inside, translation).isValid()
            && !chapterAndVerse.match(inside).hasMatch())
            continue;
        found.append({true, int(match.capturedStart(0)), int(match.capturedEnd(0)), inside});
    }
    return found;
}

QString quotationHtml(const QString &preview, const QString &reference,
                      const QString &translationShortName)
{
    // The preview's verse numbers are grey for the dark window; on the quotation's light fill
    // they take a darker grey.
    QString verses = preview;
    // Only the exact inline style text is swapped; verse numbers coloured any other way keep their
    // colour.
    verses.replace(QLatin1String("color: " THEME_MUTED_PANEL ";"),
                   QLatin1String("color: " THEME_DOC_VERSE_NUMBER ";"));
    // One multi-arg call: a verse holding "%2" must not be filled a second time.
    return QString::fromLatin1(kQuotationTemplate)
        .arg(verses,
             Preferences::quotationCitation(reference, translationShortName).toHtmlEscaped());
}

QString prepTemplateHtml()
{
    QString html;
    for (const char *fragment : kPrepTemplate)
        html += QString::fromLatin1(fragment);
    return html;
}

// Case-insensitive, so "Notes.ODT" is OpenDocument; every other ending, ".htm" included, falls to
// plain text.
Format formatForPath(const QString &path)
{
    if (path.endsWith(QLatin1String(".odt"), Qt::CaseInsensitive))
        return Format::OpenDocument;
    if (path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive))
        return Format::Html;
    return Format::PlainText;
}

QString titleFromFileName(const QString &path)
{
    // baseName stops at the first dot, so "Easter_Day.v2.odt" becomes "Easter Day".
    return QFileInfo(path).baseName().replace(QLatin1Char('_'), QLatin1Char(' '));
}

// An invalid date is written as an empty string; the prep-sheet keys appear only when hasPrepSheet
// is set, so a record without them reads back with hasPrepSheet false.
QByteArray metadataJson(const Metadata &metadata)
{
    QJsonObject object;
    object.insert(QStringLiteral("title"), metadata.title);
    object.insert(QStringLiteral("subject"), metadata.subject);
    object.insert(QStringLiteral("passage"), metadata.passage);
    object.insert(QStringLiteral("date"), metadata.date.toString(Qt::ISODate));
    object.insert(QStringLiteral("html"), metadata.html);
    if (metadata.hasPrepSheet) {
        object.insert(QStringLiteral("prepSheet"), prepSheetObject(metadata));
        object.insert(QStringLiteral("prepSheetFromReply"),
                      QJsonArray::fromStringList(metadata.prepSheetFromReply));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// False leaves the caller to fall back on the archive's own content; fields are overwritten only
// after both checks pass.
bool parseMetadata(const QByteArray &json, Metadata *metadata)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return false;
    const QJsonObject object = document.object();
    // Without the manuscript the record is no use; the archive's own content is better.
    if (!object.value(QStringLiteral("html")).isString())
        return false;

    metadata->title = object.value(QStringLiteral("title")).toString();
    metadata->subject = object.value(QStringLiteral("subject")).toString();
    metadata->passage = object.value(QStringLiteral("passage")).toString();
    // A missing or malformed date string gives an invalid QDate rather than failing the whole
    // record.
    metadata->date =
        QDate::fromString(object.value(QStringLiteral("date")).toString(), Qt::ISODate);
    metadata->html = object.value(QStringLiteral("html")).toString();

    // Called even when the keys are absent, so prep-sheet state from an earlier record in
    // *metadata never survives.
    readPrepSheet(object.value(QStringLiteral("prepSheet")),
                  object.value(QStringLiteral("prepSheetFromReply")), metadata);
    return true;
}

QJsonObject prepSheetObject(const Metadata &metadata)
{
    QJsonObject sheet;
    for (auto it = metadata.prepSheet.cbegin(); it != metadata.prepSheet.cend(); ++it)
        sheet.insert(it.key(), it.value());
    return sheet;
}

// Clears all three prep-sheet fields first; a sheet that is not an object leaves hasPrepSheet
// false, and non-string entries in either value are skipped.
void readPrepSheet(const QJsonValue &sheet, const QJsonValue &fromReply, Metadata *metadata)
{
    metadata->hasPrepSheet = false;
    metadata->prepSheet.clear();
    metadata->prepSheetFromReply.clear();
    if (!sheet.isObject())
        return;
    metadata->hasPrepSheet = true;
    const QJsonObject fields = sheet.toObject();
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        if (it.value().isString())
            metadata->prepSheet.insert(it.key(), it.value().toString());
    }
    // A fromReply that is not an array reads as an empty array, leaving the list empty.
    const QJsonArray keys = fromReply.toArray();
    for (const QJsonValue &key : keys) {
        if (key.isString())
            metadata->prepSheetFromReply << key.toString();
    }
}

namespace {

// As the parent of a document it stops the document's own loading: a document reads a
// local file for an image only when its parent is not a document, and asks its parent
// first.
class NothingLoaded : public QTextDocument
{
public:
    // Every resource lookup answers with an empty value, so no image is read from disk for the
    // clone.
    QVariant loadResource(int, const QUrl &) override { return QVariant(); }
};

} // namespace

// Clones the source under the guard and removes every image fragment whose name is neither the
// application's own resource nor embedded data and is not already held by the copy; m_dropped
// keeps the count for the caller.
SavableDocument::SavableDocument(const QTextDocument *source)
    : m_guard(std::make_unique<NothingLoaded>())
{
    m_copy = source->clone(m_guard.get());

    // The provider is asked only for names the copy does not hold: added resources are
    // answered before it, and nothing else loads under the guard.
    bool held = true;
    // The provider is reached only for an unheld name, so clearing the flag here marks that image
    // as one to drop; the placeholder keeps the lookup from failing.
    m_copy->setResourceProvider([&held](const QUrl &) {
        held = false;
        return QVariant(ResourcePolicy::placeholder());
    });
    // held is reset to true before each lookup, so it ends false only when that lookup reached the
    // provider.
    const auto keep = [&](const QString &name) {
        const QUrl url(name);
        if (ResourcePolicy::isOwnResource(url) || ResourcePolicy::isEmbedded(url))
            return true;
        held = true;
        m_copy->resource(QTextDocument::ImageResource, url);
        return held;
    };

    // Gathered first and removed afterwards, because removing text while iterating would
    // invalidate the fragment iterators.
    QList<QPair<int, int>> doomed; // position and length, in document order
    for (QTextBlock block = m_copy->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat()
                && !keep(fragment.charFormat().toImageFormat().name()))
                doomed.append({fragment.position(), fragment.length()});
        }
    }
    // Cleared before the constructor returns: the provider refers to the local held, which would
    // dangle for any later lookup.
    m_copy->setResourceProvider(QTextDocument::ResourceProvider());

    // From the end, so earlier positions stay valid.
    QTextCursor cursor(m_copy);
    // Example: images at 5 and 20 of length 1; removing 20 first leaves 5 where it was, while
    // removing 5 first would shift the other to 19.
    for (auto it = doomed.crbegin(); it != doomed.crend(); ++it) {
        cursor.setPosition(it->first);
        cursor.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    m_dropped = int(doomed.size());
}

SavableDocument::~SavableDocument() = default;

// Takes the first size that applies: an explicit point size, then a pixel size, then the default
// font scaled by any HTML size step.
double shownPointSize(const QTextCharFormat &format, const QFont &defaultFont)
{
    if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
        return format.fontPointSize();
    const int pixels = format.intProperty(QTextFormat::FontPixelSize);
    // At 72/96, 16 pixels give 12 points.
    if (pixels > 0)
        return pixels * kPointsPerPixel;
    // Used when the default font carries neither a point nor a pixel size.
    double size = 12;
    if (defaultFont.pointSizeF() > 0)
        size = defaultFont.pointSizeF();
    else if (defaultFont.pixelSize() > 0)
        size = defaultFont.pixelSize() * kPointsPerPixel;
    if (format.hasProperty(QTextFormat::FontSizeAdjustment)) {
        // HTML's size steps (small to xxx-large) as Qt's layout scales the default font.
        static const double kStepScale[] = {0.7, 0.8, 1.0, 1.2, 1.5, 2.0, 2.4};
        // Adjustment -2..4 maps to indices 0..6, anything beyond clamped; +2 gives 1.5, so a
        // 12-point default shows at 18 points.
        const int step = qBound(0, format.intProperty(QTextFormat::FontSizeAdjustment) + 2, 6);
        size *= kStepScale[step];
    }
    return size;
}

// Gives each text fragment the point size it shows at and drops pixel sizes and size steps; image
// fragments keep their formats.
void setExplicitPointSizes(QTextDocument *document)
{
    struct Change
    {
        int position;
        int length;
        QTextCharFormat format;
    };
    const QFont defaultFont = document->defaultFont();
    QList<Change> changes; // applied after the walk, which a format change would upset
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat())
                continue;
            const double size = shownPointSize(format, defaultFont);
            format.clearProperty(QTextFormat::FontPixelSize);
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            format.setFontPointSize(size);
            // Only real changes are queued, so a second call on the same document changes nothing.
            if (format != fragment.charFormat())
                changes.append({fragment.position(), fragment.length(), format});
        }
    }
    QTextCursor cursor(document);
    for (const Change &change : std::as_const(changes)) {
        cursor.setPosition(change.position);
        cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
}

// Turns pixel sizes into points, then, for a non-blank title, inserts a centred bold 22-point
// level-1 heading above the text.
void prepareForPrint(QTextDocument *document, const QString &title)
{
    struct Change
    {
        int position;
        int length;
        QTextCharFormat format;
    };
    QList<Change> changes; // applied after the walk, which a format change would upset
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            // Unlike setExplicitPointSizes, fragments without a pixel size are left alone, size
            // steps included.
            if (!format.hasProperty(QTextFormat::FontPixelSize))
                continue;
            const int pixels = format.intProperty(QTextFormat::FontPixelSize);
            format.clearProperty(QTextFormat::FontPixelSize);
            // A zero or negative pixel size is just removed, leaving the fragment at the default
            // size.
            if (pixels > 0)
                format.setFontPointSize(pixels * kPointsPerPixel);
            changes.append({fragment.position(), fragment.length(), format});
        }
    }
    QTextCursor sizes(document);
    for (const Change &change : std::as_const(changes)) {
        sizes.setPosition(change.position);
        sizes.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        sizes.setCharFormat(change.format);
    }

    const QString shownTitle = title.trimmed();
    // A blank or all-space title adds no heading; the size conversion above has already been
    // applied.
    if (shownTitle.isEmpty())
        return;
    // The first block moves down with its own formats; the one left above it becomes the
    // title.
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::Start);
    const QTextBlock first = cursor.block();
    cursor.insertBlock(first.blockFormat(), first.charFormat());
    cursor.movePosition(QTextCursor::Start);
    // Keeps the title out of a list the first block belonged to, so it gets no bullet or number.
    if (QTextList *list = cursor.currentList())
        list->remove(cursor.block());

    QTextBlockFormat heading;
    heading.setHeadingLevel(1);
    heading.setAlignment(Qt::AlignHCenter);
    heading.setBottomMargin(18);
    cursor.setBlockFormat(heading);
    QTextCharFormat text;
    text.setFontWeight(QFont::Bold);
    text.setFontPointSize(22);
    // Also set as the block's char format so the heading block itself, not just its text, carries
    // the title's size and weight.
    cursor.setBlockCharFormat(text);
    cursor.insertText(shownTitle, text);
}

// Puts path first, removes its older entries and cuts the list to max. Example: [b, a, c] with a
// and max 2 gives [a, b]; an empty path returns the list unchanged.
QStringList addRecentFile(QStringList list, const QString &path, int max)
{
    if (path.isEmpty())
        return list;
    list.removeAll(path);
    list.prepend(path);
    list.removeDuplicates(); // a hand-edited settings file may hold doubles
    while (list.size() > max)
        list.removeLast();
    return list;
}

// Runs program with no input and discarded error output, and returns its standard output only on a
// normal exit within timeoutMs and maxOutput bytes. A non-zero exit code still counts as finished,
// so callers check exitCode.
ToolResult runTool(const QString &program, const QStringList &arguments,
                   const QString &workingDirectory, int timeoutMs, qint64 maxOutput)
{
    ToolResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());

    // The window goes on painting and its timers and network keep running while the tool
    // works; only the user's input waits (as with a modal dialog), so nothing the user does
    // can pull the sermon away in the meantime.
    QEventLoop loop;
    bool overLimit = false;
    bool timedOut = false;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        // Read as it comes, so an archive member that unpacks to gigabytes is cut off early
        // instead of filling memory.
        result.output += process.readAllStandardOutput();
        if (result.output.size() > maxOutput) {
            overLimit = true;
            process.kill();
        }
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // Other errors, such as a crash, leave the loop to the finished signal or the deadline.
    QObject::connect(&process, &QProcess::errorOccurred, &loop,
                     [&loop](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             loop.quit();
                     });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        process.kill();
    });

    process.start(QIODevice::ReadOnly);
    deadline.start(timeoutMs);
    // A start that failed at once leaves the process not running, and the loop would then wait for
    // a signal that never comes.
    if (process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    deadline.stop();
    if (process.state() != QProcess::NotRunning) {
        // Failed to start, or killed and not yet reaped.
        process.kill();
        process.waitForFinished(1000);
    }
    // Nothing to report when the program never ran; the caller sees an unfinished result.
    if (process.error() == QProcess::FailedToStart)
        return ToolResult();

    // Picks up bytes that arrived after the last readyRead before the process ended.
    result.output += process.readAllStandardOutput();
    // Partial output from a cut-off, timed-out or crashed run is dropped, so a caller never parses
    // half a member.
    if (overLimit || timedOut || result.output.size() > maxOutput
        || process.exitStatus() != QProcess::NormalExit) {
        result.output.clear();
        return result;
    }
    result.finished = true;
    result.exitCode = process.exitCode();
    return result;
}

} // namespace SermonFiles

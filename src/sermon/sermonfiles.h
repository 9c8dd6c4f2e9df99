#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

// The sermon builder's rules that need no window: the bracketed-reference match, the
// quotation and template HTML, the sermon file formats, the recent list and the archive
// tools.
namespace SermonFiles {

// ---- bracketed references ----

struct BracketMatch
{
    bool found = false;
    int start = -1;    // position of "["
    int end = -1;      // position just after "]"
    QString reference; // "1 John 1:9", "John 3:16-18"
};

// The first bracketed reference in the whole text, whatever comes after it.
BracketMatch findBracketReference(const QString &plainText);
// True for the two texts the Bible store answers instead of verses.
bool isPreviewFailure(const QString &preview);
QString quotationHtml(const QString &preview, const QString &reference);

QString prepTemplateHtml();

// ---- sermon files ----

enum class Format { OpenDocument, Html, PlainText };
Format formatForPath(const QString &path);
// "Easter_Morning.odt" -> "Easter Morning"; everything from the first dot is dropped.
QString titleFromFileName(const QString &path);

inline constexpr char kMetadataMember[] = "verantis_data.json";
inline constexpr char kContentMember[] = "content.xml";

struct Metadata
{
    QString title;
    QString subject;
    QString passage;
    QDate date;   // invalid when missing or not yyyy-MM-dd
    QString html;
};

QByteArray metadataJson(const Metadata &metadata);
// False unless the bytes hold a JSON object with a string "html".
bool parseMetadata(const QByteArray &json, Metadata *metadata);

// Paragraphs, headings and line breaks of an OpenDocument content.xml, as HTML; stops at
// the first XML error with what was gathered so far.
QString contentXmlToHtml(const QByteArray &contentXml);

// ---- recent sermons ----

inline constexpr int kMaxRecentFiles = 10;
// Puts path first, without duplicates, capped; an empty path leaves the list alone.
QStringList addRecentFile(QStringList list, const QString &path, int max = kMaxRecentFiles);

// ---- archive tools ----

struct ToolResult
{
    bool finished = false; // ran to its end in time, within the output limit
    int exitCode = -1;
    QByteArray output;     // standard output
};

// Runs a program with separate arguments (no shell), waiting at most timeoutMs and
// keeping at most maxOutput bytes of standard output; a process past either limit is
// killed and reported as not finished.
ToolResult runTool(const QString &program, const QStringList &arguments,
                   const QString &workingDirectory, int timeoutMs, qint64 maxOutput);

} // namespace SermonFiles

#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class QFont;
class QJsonObject;
class QJsonValue;
class QTextCharFormat;
class QTextDocument;
struct BibleTranslation;

// The sermon builder's rules that need no window: the bracketed-reference match, the
// quotation and template HTML, the sermon file formats, the recent list and the archive
// tools.
namespace SermonFiles {

// ---- bracketed references ----

struct BracketMatch
{
    bool found = false;
    int start = -1; // position of "["
    int end = -1; // position just after "]"
    QString reference; // what is inside, blanks made one: "1 John 1:9", "Rom. 8:28"
};

// Every bracketed text on one line that is meant as a reference, in order: one whose book
// References::parse knows (in the translation's own names too, when one is given), or any
// that holds chapter:verse ("[Jhn 3:16]" is meant as one and may fail). Words such as the
// template's "[Main Point 1]" are left out.
QList<BracketMatch> findBracketReferences(const QString &plainText,
                                          const BibleTranslation *translation = nullptr);
// The quotation a bracketed reference becomes: "...text..." (John 3:16), or with the
// translation's short name when one is given: (John 3:16, KJV).
QString quotationHtml(const QString &preview, const QString &reference,
                      const QString &translationShortName = QString());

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
    QDate date; // invalid when missing or not yyyy-MM-dd
    QString html;
    // The preparation sheet; files written before it was saved have none.
    bool hasPrepSheet = false;
    QMap<QString, QString> prepSheet; // field key -> text
    QStringList prepSheetFromReply; // keys whose text came from an AI reply
};

QByteArray metadataJson(const Metadata &metadata);
// False unless the bytes hold a JSON object with a string "html". Sheet entries that are
// not strings are left out.
bool parseMetadata(const QByteArray &json, Metadata *metadata);
// The prep sheet's fields as a JSON object (field key -> text).
QJsonObject prepSheetObject(const Metadata &metadata);
// Takes the prep sheet from a JSON object of fields and an array of the keys whose text came
// from a reply; entries that are not strings are left out. Without an object the record
// holds no sheet.
void readPrepSheet(const QJsonValue &sheet, const QJsonValue &fromReply, Metadata *metadata);

// A copy of a manuscript to save from. It holds only images whose bytes the sermon carries
// itself: images added to the document, embedded data: images and our own resources. Any
// other image names a file (or a device, or an address) that the OpenDocument writer would
// copy into the archive, so it is left out. The copy never loads anything from outside
// either: a Qt document reads the file an image names on its own, before any resource
// provider is asked.
class SavableDocument
{
public:
    explicit SavableDocument(const QTextDocument *source);
    ~SavableDocument();
    SavableDocument(const SavableDocument &) = delete;
    SavableDocument &operator=(const SavableDocument &) = delete;

    QTextDocument *document() const { return m_copy; }
    int droppedImages() const { return m_dropped; }

private:
    std::unique_ptr<QTextDocument> m_guard; // the copy's parent, which loads nothing
    QTextDocument *m_copy = nullptr;
    int m_dropped = 0;
};

// ---- font sizes ----

// The size in points that text in this format is shown at, in a document whose default
// font is defaultFont: its own point size, else its pixel size (a screen pixel is 3/4 of a
// point), else the default font's size, scaled by an HTML heading's size step.
double shownPointSize(const QTextCharFormat &format, const QFont &defaultFont);
// Gives every piece of text its shown size as an explicit point size. Qt's OpenDocument
// writer writes only point sizes set on the text itself, so text in the document's default
// font (the editor's 14 pt), pixel sizes and heading steps would all come out at the other
// program's default size.
void setExplicitPointSizes(QTextDocument *document);

// ---- PDF export ----

// Readies a copy of the manuscript for printing: the sermon's title (when there is one) as a
// heading above everything, and font sizes given in pixels turned into points. A printer has
// far more pixels to the inch than a screen, so "14px" would print at a tenth of its size.
void prepareForPrint(QTextDocument *document, const QString &title);

// ---- recent sermons ----

inline constexpr int kMaxRecentFiles = 10;
// Puts path first, without duplicates, capped; an empty path leaves the list alone.
QStringList addRecentFile(QStringList list, const QString &path, int max = kMaxRecentFiles);

// ---- archive tools ----

struct ToolResult
{
    bool finished = false; // ran to its end in time, within the output limit
    int exitCode = -1;
    QByteArray output; // standard output
};

// Runs a program with separate arguments (no shell), waiting at most timeoutMs and
// keeping at most maxOutput bytes of standard output; a process past either limit is
// killed and reported as not finished. The event loop keeps turning while it waits (user
// input aside), so the window never freezes on a slow or hanging tool.
ToolResult runTool(const QString &program, const QStringList &arguments,
                   const QString &workingDirectory, int timeoutMs, qint64 maxOutput);

} // namespace SermonFiles

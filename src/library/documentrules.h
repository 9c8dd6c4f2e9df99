#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The library's and the document reader's decisions that need no window: which files
// belong in the library, which icon they get, how the tools are called, what the pages
// say, how documents are named and how the zoom steps go. How an EPUB is read is in
// EpubPackage and EpubContent.
namespace DocumentRules {

enum class DocumentType { Pdf, Epub, Other };

// Decided once, from the suffix in lower case.
DocumentType documentType(const QString &path);

// Whether a file of this name is listed in the library (*.pdf or *.epub, any case).
bool isLibraryDocument(const QString &fileName);
// The icon theme name for a listed file.
QString iconNameFor(const QString &fileName);

// The program to start for a tool: the file of exactly that name (plus the platform's
// executable suffix) in utilsFolder when it is there, else the bare name for the search path.
QString toolProgram(const QString &name, const QString &utilsFolder);

// Argument lists, the document always as one absolute path so a name such as "-x.pdf" is
// never read as an option.
QStringList pdfTextArguments(const QString &path);

// unzip reads wildcards in the archive name too ("book[1].epub" may open "book1.epub"), so
// such a path is handed over as a private copy under a plain name.
bool needsPrivateCopy(const QString &path);

// The most text the reader opens: tens of MB, well beyond a long book (a whole Bible is about
// 5 MB), yet small enough that a book which unpacks to hundreds of MB cannot fill memory.
inline constexpr qint64 kMaxTextBytes = 32 * 1024 * 1024;

// Pages shown in the reader.
QString pdfLoadingPage();
QString pdfErrorPage();
QString pdfTextPage(const QString &text);
QString epubLoadingPage();
QString epubErrorPage();
// Says that the document holds more text than limitBytes, naming the limit.
QString tooLargePage(DocumentType type, qint64 limitBytes);

// What a document says about itself: the title and authors of an EPUB's package or a PDF's
// Title, and a PDF's page count (0 when not known).
struct DocumentInfo
{
    QString title;
    QStringList authors;
    int pages = 0;
};

// pdfinfo's arguments: its text in UTF-8, the document as one absolute path.
QStringList pdfInfoArguments(const QString &path);
// Reads pdfinfo's "Key: value" lines: the first Title and the last Pages (a title can hold a
// line break and so fake a line of its own, but only before the real Pages line).
DocumentInfo parsePdfInfo(const QByteArray &output);

// How the reader's header and the library list name a document: "Title — Author, Author",
// the title alone, or the file name when the document names no title.
QString displayName(const DocumentInfo &info, const QString &fileName);
// The document tab's text: the title, else the file name.
QString tabTitle(const DocumentInfo &info, const QString &fileName);
// "1 page", "12 pages"; empty when not known.
QString pageCountText(int pages);

// Zoom steps of 2 points; zooming out stops at 8, zooming in has no ceiling.
int zoomedIn(int fontSize);
int zoomedOut(int fontSize);

} // namespace DocumentRules

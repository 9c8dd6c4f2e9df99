#pragma once

#include "library/epubpackage.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

// An EPUB's chapters made into one page for the reader, without a window. Each chapter keeps
// its text and formatting; everything that would reach outside it is rewritten or dropped:
// - every chapter starts at the anchor "c<n>", and its ids become "c<n>-<id>", so the same id
//   in two chapters stays two places;
// - links to a chapter or an anchor of the book become links within the page; any other link
//   (a web address, a file that is not part of the book) loses its target and keeps its text;
// - images come only from members of the archive, under names the page resolves itself
//   ("book-image:<n>"); one that names anything else shows its alt text instead;
// - scripts, forms' actions, event handlers and linked style sheets are left out.
namespace EpubContent {

struct Chapter
{
    QString path; // archive member name
    QByteArray bytes;
    bool missing = false; // named by the package but not in the archive
};

// Anchors inside the page. Chapters are counted from 1.
QString chapterAnchor(int chapter);
QString anchorFor(int chapter, const QString &fragment);
// "c3" for "c3" and "c3-x"; empty for an anchor that is not one of ours.
QString chapterOfAnchor(const QString &anchor);

// What to read of a book, in order, and where its contents list is.
struct ReadingPlan
{
    QList<Chapter> chapters; // paths only; missing ones marked
    QString contentsPath; // archive member; empty when the book has no contents list
    bool contentsIsNav = false; // an EPUB 3 navigation document rather than an NCX
    bool fromSpine = false; // false: the package was unusable, members in archive order
};

// The package's spine when it is usable (valid, with at least one chapter in the archive);
// otherwise every HTML member in archive order, as a book without a readable package can
// still be read. package may be null (no container or no package file). The contents list
// is the navigation document, else the NCX, else any NCX in the archive.
ReadingPlan readingPlan(const EpubPackage::Package *package, const EpubPackage::Members &members);

// The page anchor for a resolved target within the book: its chapter's anchor, or the anchor
// of its fragment; empty when the target is no chapter of the book. chapters maps the archive
// path of each chapter to its number; a target with an empty path means fromChapter.
QString anchorForTarget(const EpubPackage::Target &target, const QHash<QString, int> &chapters,
                        const EpubPackage::Members &members, int fromChapter = 0);

struct ContentsItem
{
    QString label;
    QString anchor; // empty when the entry leads nowhere in the book
    int depth = 0;
};

// The contents list with each entry's target as a page anchor.
QList<ContentsItem> contentsItems(const QList<EpubPackage::ContentsEntry> &entries,
                                  const QHash<QString, int> &chapters,
                                  const EpubPackage::Members &members);

// Chapter numbers by archive path, as bookPage() gives them.
QHash<QString, int> chapterNumbers(const QList<Chapter> &chapters);

// The name under which the page asks for image n.
QString imageName(int index);

// At most this many distinct images are shown per book.
inline constexpr int kMaxImages = 500;

struct Page
{
    QString html;
    // Archive members of the images the page shows; image n is imageName(n).
    QStringList images;
};

// The page for chapters in their reading order. Members are the archive's names (for
// images). cancelled is asked between chapters; once it says yes the page comes back empty.
Page bookPage(const QList<Chapter> &chapters, const EpubPackage::Members &members,
              const std::function<bool()> &cancelled = {});

// One chapter's part of the page, as bookPage() writes it; the chapter's inline style sheets
// are added to styles.
QString chapterHtml(const Chapter &chapter, int number, const QHash<QString, int> &chapters,
                    const EpubPackage::Members &members, QStringList *images, QString *styles);

// The most an image shown in the page is drawn at; larger ones are scaled down to fit.
inline constexpr QSize kMaxImageSize(900, 1200);

// The parts of a book the reader shows: the page, and the images it names as read by unzip.
struct Book
{
    QString html;
    QStringList images; // archive members; image n is imageName(n)
    QList<EpubPackage::MemberOutput> imageOutputs;
    EpubPackage::Members members;
};

// The images of a book by the names the page asks for them under; unreadable ones left out.
QHash<QString, QByteArray> bookImages(const Book &book);

// An image of the book as the page shows it: PNG, JPEG, GIF, BMP or WebP only, its file no
// larger than the embedded-image cap, of sane dimensions, scaled to fit kMaxImageSize. Null
// for anything else.
QImage bookImage(const QByteArray &bytes);

} // namespace EpubContent

#pragma once

#include "data/biblemanager.h"
#include "data/cachefile.h"

#include <QByteArray>
#include <QString>

// What a cache entry is checked against: the translation file as it was when it was parsed.
using BibleFileStamp = CacheFileStamp;

// The parsed-translation cache: one compact binary file per translation file, written after
// a parse and memory-mapped on later starts, so that loading costs a small fraction of parsing.
//
// Layout (native byte order, every section starting on an 8-byte boundary):
//   header (64 bytes): magic, format version, byte-order mark, the stamp's size and time,
//     the counts of path units, books, chapters and verses, the count of text units, the
//     count of headings
//   the XML file's absolute path in UTF-16
//   books    {number, first chapter, chapter count}   3 x int32 each
//   chapters {number, first verse, verse count}       3 x int32 each
//   verses   {number, first text unit, text length}   3 x int32 each
//   headings {verse index, kind, at, first text unit, text length}   5 x int32 each, in
//     verse order
//   book names {first text unit, text length}   2 x int32 each, one per book (length 0: the
//     translation gives the book no name of its own)
//   the verse texts in UTF-16, one after the other, then the heading texts, then the book
//     names
//   when the header counts any, the block of the words' Strong's numbers (see WordTags)
// Books own consecutive runs of chapters and chapters of verses, so a damaged file can never
// make the tree larger than the file. Texts are QString::fromRawData over the mapping.
class BibleCache
{
public:
    // 2: headings (psalm titles, speakers) joined the verses. 3: books' own names.
    // 4: the words' Strong's numbers.
    static constexpr quint32 kFormatVersion = 4;

    // The cache folder under the user's cache location, empty when there is none.
    static QString defaultFolder();
    // The cache file of a translation file inside folder.
    static QString filePathFor(const QString &folder, const QString &xmlPath);

    // Fills translation.books (and its storage) from the folder's entry for the stamp. False,
    // with the translation untouched, when there is no entry or it does not match the stamp,
    // has another format version, or is damaged in any way.
    // Whether folder holds an entry for the stamp's file with this format, read from its
    // header alone.
    static bool isCurrent(const QString &folder, const BibleFileStamp &stamp);
    static bool load(const QString &folder, const BibleFileStamp &stamp,
                     BibleTranslation &translation);
    // Writes the entry atomically. False when the folder cannot take it (only speed is lost).
    // words is the translation's word tags block (WordTags::Builder::block), if any.
    static bool save(const QString &folder, const BibleFileStamp &stamp,
                     const BibleTranslation &translation, const QByteArray &words = {});

    // The bytes of an entry, and the way back. decode checks every count, offset and length
    // before use; the books' verse texts point into data, which must outlive them.
    static QByteArray encode(const BibleFileStamp &stamp, const BibleTranslation &translation,
                             const QByteArray &words = {});
    // wordsStart, when given, is set to where the word tags block starts (its end is the
    // entry's), or -1 when the entry has none; the block itself is checked by WordTags.
    static bool decode(const char *data, qint64 size, const BibleFileStamp &stamp,
                       QList<Book> &books, qint64 *wordsStart = nullptr);
};

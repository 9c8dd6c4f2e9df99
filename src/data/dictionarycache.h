#pragma once

#include "data/cachefile.h"
#include "data/dictionarymanager.h"

#include <QByteArray>
#include <QString>

// The parsed-dictionary cache: one compact binary file per dictionary file, written after a
// parse and memory-mapped on later starts, so that loading skips the XML.
//
// Layout (native byte order, every section starting on an 8-byte boundary):
//   header (64 bytes): the common cache header, then the counts of entries and aliases and
//     the count of text units
//   the XML file's absolute path in UTF-16
//   entries {key, title, description} as {first text unit, length} pairs, 6 x uint32 each,
//     in key order
//   aliases {alias as first text unit and length, index of its entry}, 3 x uint32 each
//   the strings in UTF-16, one after the other
// Texts are QString::fromRawData over the mapping.
class DictionaryCache
{
public:
    static constexpr quint32 kFormatVersion = 1;

    // The cache folder under the user's cache location, empty when there is none.
    static QString defaultFolder();
    // The cache file of a dictionary file inside folder.
    static QString filePathFor(const QString &folder, const QString &xmlPath);

    // Fills dictionary's entries, aliases and storage from the folder's entry for the stamp.
    // False, with the dictionary untouched, when there is no entry or it does not match the
    // stamp, has another format version, or is damaged in any way.
    // Whether folder holds an entry for the stamp's file that load() would take, read from its
    // header alone.
    static bool isCurrent(const QString &folder, const CacheFileStamp &stamp);
    static bool load(const QString &folder, const CacheFileStamp &stamp, Dictionary &dictionary);
    // Writes the entry atomically. False when the folder cannot take it (only speed is lost).
    static bool save(const QString &folder, const CacheFileStamp &stamp,
                     const Dictionary &dictionary);

    // The bytes of an entry, and the way back. decode checks every count, offset and length
    // before use; the texts point into data, which must outlive them.
    static QByteArray encode(const CacheFileStamp &stamp, const Dictionary &dictionary);
    static bool decode(const char *data, qint64 size, const CacheFileStamp &stamp,
                       QMap<QString, DictionaryItem> &entries, QHash<QString, QString> &aliases);
};

#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct Book;

// Strong's numbers as the program keeps them: "G25" and "H430" as one 32-bit code.
namespace Strongs {

// 0 when text is no number ("G", "X12", "G0").
quint32 code(QStringView text);
// "G25"; empty for 0.
QString name(quint32 code);
inline bool isGreek(quint32 code)
{
    return (code >> 24) == 1;
}

} // namespace Strongs

// The Strong's numbers (and morphology) of a translation's words: for each verse the words
// that carry them, and for each number every place it stands, found without a search.
//
// The tags live in one self-contained block (native byte order, sections on 8-byte
// boundaries), written at the end of the translation's cache entry and mapped from there:
//   verseCount, tagCount, morphCount, morphUnits   4 x u32
//   the first tag of each verse, and tagCount last   (verseCount + 1) x u32
//   tags {at u16, length u16, strong u32, morph u32 (0: none, else index + 1)}   12 bytes each
//   the tags' indexes ordered by number (then place)   tagCount x u32
//   the first unit of each morphology text, and morphUnits last   (morphCount + 1) x u32
//   the morphology texts in UTF-16
class WordTags
{
public:
    struct Tag
    {
        int at = 0; // characters of the verse text before the word
        int length = 0;
        quint32 strong = 0;
        QString morph;
    };

    // A place a number stands: the verse and the word in it.
    struct Place
    {
        int book = 0;
        int chapter = 0;
        int verse = 0; // the verse's number
        int at = 0;
        int length = 0;
    };

    // Collects the tags of a translation while it is parsed; verses are counted in book,
    // chapter, verse order.
    class Builder
    {
    public:
        // One verse's words element: "at:length:numbers[:morph]" separated by blanks.
        // Entries that cannot be read are skipped.
        void addVerse(quint32 verseIndex, QStringView words);
        bool isEmpty() const { return m_tags.empty(); }
        QByteArray block(quint32 verseCount) const;

    private:
        struct Entry
        {
            quint32 verse;
            quint16 at;
            quint16 length;
            quint32 strong;
            quint32 morph;
        };
        std::vector<Entry> m_tags;
        QHash<QString, quint32> m_morphIndex;
        QStringList m_morphs;
    };

    // The tags of block, which owner keeps alive, for books (whose verse counts must match
    // the block's); null when the block is damaged in any way.
    static std::shared_ptr<const WordTags> fromBlock(const char *data, qint64 size,
                                                     std::shared_ptr<const void> owner,
                                                     const QList<Book> &books);

    // The tagged words of the verse at position (in the chapter's list of verses), in text order.
    QList<Tag> inVerse(int book, int chapter, int position) const;
    // Every place of a number, in Bible order.
    QList<Place> places(quint32 strong) const;
    // How many places a number has.
    int count(quint32 strong) const;

private:
    WordTags() = default;
    struct RawTag
    {
        quint16 at;
        quint16 length;
        quint32 strong;
        quint32 morph;
    };
    struct ChapterStart
    {
        quint32 firstVerse;
        int book;
        int chapter;
        std::vector<int> verseNumbers;
    };
    Tag tagAt(quint32 index) const;
    std::pair<quint32, quint32> range(quint32 strong) const;

    std::shared_ptr<const void> m_owner;
    quint32 m_verseCount = 0;
    quint32 m_tagCount = 0;
    const quint32 *m_verseStart = nullptr;
    const char *m_tags = nullptr;
    const quint32 *m_order = nullptr;
    QStringList m_morphs;
    std::vector<ChapterStart> m_chapters; // in verse order
    QHash<quint64, quint32> m_chapterIndex; // (book << 32 | chapter) -> index in m_chapters
};

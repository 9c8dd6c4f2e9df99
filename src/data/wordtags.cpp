/*
 * Encodes Strong's numbers as 32-bit codes, and builds, checks and reads the block of a
 * translation's word tags. Builder::addVerse parses each verse's words element into entries, and
 * block() lays them out in the sections the header describes, each padded to 8 bytes. fromBlock
 * checks every offset, start and index of such a block against its size and the translation's
 * books before keeping pointers into it, while owner keeps that memory alive. inVerse reads one
 * verse's slice of tags through the per-verse starts, while count and places binary-search the
 * index list ordered by number.
 */
#include "data/wordtags.h"

#include "data/biblemanager.h"
#include "data/cachefile.h"

#include <algorithm>
#include <cstring>

namespace {

// The language goes in the top byte and the number in the low 24 bits, so "G25" becomes kGreek |
// 25 and "H430" becomes kHebrew | 430; 99999 stays well below the language bits.
constexpr quint32 kGreek = 1u << 24;
constexpr quint32 kHebrew = 2u << 24;
constexpr quint32 kLargestNumber = 99999;
// Size of a RawTag as written: two u16 and two u32, with no padding between them.
constexpr qint64 kTagBytes = 12;

// Bytes taken by count u32 values, rounded by alignedTo8 so that the next section starts on an
// 8-byte boundary.
qint64 u32Section(qint64 count)
{
    return CacheFile::alignedTo8(count * qint64(sizeof(quint32)));
}

// Reads through memcpy, so the offset need not be 4-byte aligned.
quint32 u32At(const char *data, qint64 offset)
{
    quint32 value;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

} // namespace

namespace Strongs {

quint32 code(QStringView text)
{
    // The letter may be lower case ("g25" reads as "G25"). The rest must parse as an unsigned
    // number from 1 to 99999, so "G100000" also gives 0.
    if (text.size() < 2)
        return 0;
    const QChar letter = text.front().toUpper();
    if (letter != QLatin1Char('G') && letter != QLatin1Char('H'))
        return 0;
    bool ok = false;
    const uint number = text.mid(1).toUInt(&ok);
    if (!ok || number == 0 || number > kLargestNumber)
        return 0;
    return (letter == QLatin1Char('G') ? kGreek : kHebrew) | number;
}

QString name(quint32 code)
{
    // Any top byte other than 1 or 2, including that of 0, gives an empty name.
    const quint32 language = code & 0xff000000u;
    if (language != kGreek && language != kHebrew)
        return {};
    return (language == kGreek ? QLatin1Char('G') : QLatin1Char('H'))
        + QString::number(code & 0x00ffffffu);
}

} // namespace Strongs

void WordTags::Builder::addVerse(quint32 verseIndex, QStringView words)
{
    for (QStringView entry : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // at:length:numbers, then the morphology, which may hold ':' itself
        const qsizetype first = entry.indexOf(QLatin1Char(':'));
        const qsizetype second = first < 0 ? -1 : entry.indexOf(QLatin1Char(':'), first + 1);
        // With fewer than two colons there are no numbers to read, so the entry is skipped.
        if (second < 0)
            continue;
        const qsizetype third = entry.indexOf(QLatin1Char(':'), second + 1);
        bool atOk = false, lengthOk = false;
        const uint at = entry.left(first).toUInt(&atOk);
        const uint length = entry.mid(first + 1, second - first - 1).toUInt(&lengthOk);
        // at and length are stored as u16, so a larger value, or a zero length, drops the entry
        // instead of being cut down.
        if (!atOk || !lengthOk || at > 0xffff || length == 0 || length > 0xffff)
            continue;
        const QStringView numbers =
            third < 0 ? entry.mid(second + 1) : entry.mid(second + 1, third - second - 1);
        quint32 morph = 0;
        // A colon with nothing after it counts as no morphology.
        if (third >= 0 && third + 1 < entry.size()) {
            const QString text = entry.mid(third + 1).toString();
            // Morphology ids start at 1, because value() gives 0 for a text not yet seen; 0 stays
            // free for "none". The key is the whole text after the third colon, including any
            // further colons.
            morph = m_morphIndex.value(text);
            if (morph == 0) {
                m_morphs << text;
                morph = quint32(m_morphs.size());
                m_morphIndex.insert(text, morph);
            }
        }
        // Each '+'-joined number becomes its own tag with the same place and morphology:
        // "4:5:G2316+G3588:N" gives two tags at 4 with length 5. A number that fails to parse is
        // skipped alone.
        for (QStringView number : numbers.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
            if (const quint32 strong = Strongs::code(number))
                m_tags.push_back({verseIndex, quint16(at), quint16(length), strong, morph});
        }
    }
}

QByteArray WordTags::Builder::block(quint32 verseCount) const
{
    std::vector<Entry> tags = m_tags;
    // Verses are added in order; a stray verse index out of order or range is dropped.
    tags.erase(std::remove_if(tags.begin(), tags.end(),
                              [verseCount](const Entry &e) { return e.verse >= verseCount; }),
               tags.end());
    // Stable, so the tags of one verse keep the order in which addVerse added them.
    std::stable_sort(tags.begin(), tags.end(),
                     [](const Entry &a, const Entry &b) { return a.verse < b.verse; });
    // Total UTF-16 units of all morphology texts. It goes into the header so that fromBlock can
    // size the last section.
    quint32 morphUnits = 0;
    for (const QString &morph : m_morphs)
        morphUnits += quint32(morph.size());

    QByteArray out;
    const auto put = [&out](quint32 value) {
        out.append(reinterpret_cast<const char *>(&value), sizeof value);
    };
    put(verseCount);
    put(quint32(tags.size()));
    put(quint32(m_morphs.size()));
    put(morphUnits);
    quint32 next = 0;
    // Writes verseCount + 1 starts: the index of each verse's first tag, then the tag count. Verse
    // v's tags are [start[v], start[v+1]). Tags in verses 0, 0 and 2 with verseCount 3 give 0, 2,
    // 2, 3.
    for (quint32 verse = 0; verse <= verseCount; ++verse) {
        while (next < tags.size() && tags[next].verse < verse)
            ++next;
        put(next);
    }
    CacheFile::padTo8(out);
    for (const Entry &e : tags) {
        // Only kTagBytes bytes are written per tag; the tag's verse is implied by the starts.
        const RawTag raw {e.at, e.length, e.strong, e.morph};
        out.append(reinterpret_cast<const char *>(&raw), kTagBytes);
    }
    CacheFile::padTo8(out);
    std::vector<quint32> order(tags.size());
    for (quint32 i = 0; i < order.size(); ++i)
        order[i] = i;
    // A stable sort by number over indexes that are already in verse order, so each number's tags
    // stay in Bible order; range() binary-searches this list.
    std::stable_sort(order.begin(), order.end(),
                     [&tags](quint32 a, quint32 b) { return tags[a].strong < tags[b].strong; });
    for (quint32 index : order)
        put(index);
    CacheFile::padTo8(out);
    // Cumulative starts of the morphology texts, then the total, so text m spans [start[m],
    // start[m+1]).
    quint32 unit = 0;
    for (const QString &morph : m_morphs) {
        put(unit);
        unit += quint32(morph.size());
    }
    put(unit);
    CacheFile::padTo8(out);
    // Raw UTF-16 in native byte order, which fromBlock reads back as QChar.
    for (const QString &morph : m_morphs)
        out.append(reinterpret_cast<const char *>(morph.utf16()), morph.size() * 2);
    CacheFile::padTo8(out);
    return out;
}

std::shared_ptr<const WordTags> WordTags::fromBlock(const char *data, qint64 size,
                                                    std::shared_ptr<const void> owner,
                                                    const QList<Book> &books)
{
    // The block is read in place through quint32 pointers, so it must be 4-byte aligned and hold
    // at least the 16-byte header.
    if (!data || size < 16 || quintptr(data) % alignof(quint32) != 0)
        return nullptr;
    const quint32 verseCount = u32At(data, 0);
    const quint32 tagCount = u32At(data, 4);
    const quint32 morphCount = u32At(data, 8);
    const quint32 morphUnits = u32At(data, 12);
    // Every section from the counts, each checked against the size before it is read.
    const qint64 starts = 16;
    // Rebuilds the offsets from the counts exactly as block() laid them out; qint64 arithmetic
    // keeps large counts from overflowing. A size that differs from the computed end by even one
    // byte rejects the block.
    const qint64 tags = starts + u32Section(qint64(verseCount) + 1);
    const qint64 order = tags + CacheFile::alignedTo8(qint64(tagCount) * kTagBytes);
    const qint64 morphStarts = order + u32Section(tagCount);
    const qint64 morphText = morphStarts + u32Section(qint64(morphCount) + 1);
    const qint64 end = morphText + CacheFile::alignedTo8(qint64(morphUnits) * 2);
    if (end != size)
        return nullptr;

    std::shared_ptr<WordTags> result(new WordTags);
    quint32 verses = 0;
    // Chapters are walked in the same book, chapter, verse order the builder counted verses in, so
    // firstVerse maps each chapter to its slice of the starts.
    for (const Book &book : books) {
        for (const Chapter &chapter : book.chapters) {
            ChapterStart start {verses, book.number, chapter.number, {}};
            start.verseNumbers.reserve(size_t(chapter.verses.size()));
            for (const Verse &verse : chapter.verses)
                start.verseNumbers.push_back(verse.number);
            result->m_chapterIndex.insert((quint64(quint32(book.number)) << 32)
                                              | quint32(chapter.number),
                                          quint32(result->m_chapters.size()));
            verses += quint32(chapter.verses.size());
            result->m_chapters.push_back(std::move(start));
        }
    }
    // A block written for another verse layout would put tags on the wrong verses, so the totals
    // must match.
    if (verses != verseCount)
        return nullptr;

    const auto *verseStart = reinterpret_cast<const quint32 *>(data + starts);
    // Starts must never decrease and must run from 0 to tagCount, so every slice that inVerse
    // reads stays within the tags.
    for (quint32 v = 0; v < verseCount; ++v) {
        if (verseStart[v] > verseStart[v + 1])
            return nullptr;
    }
    if (verseStart[0] != 0 || verseStart[verseCount] != tagCount)
        return nullptr;
    const auto *orderIndex = reinterpret_cast<const quint32 *>(data + order);
    quint32 previous = 0;
    // Each listed index must name a tag, and numbers must not decrease along the list, which
    // range()'s binary search relies on.
    for (quint32 i = 0; i < tagCount; ++i) {
        if (orderIndex[i] >= tagCount)
            return nullptr;
        RawTag raw;
        std::memcpy(&raw, data + tags + qint64(orderIndex[i]) * kTagBytes, sizeof raw);
        if (raw.strong < previous || raw.morph > morphCount || raw.length == 0)
            return nullptr;
        previous = raw.strong;
    }
    const auto *morphStart = reinterpret_cast<const quint32 *>(data + morphStarts);
    const auto *text = reinterpret_cast<const QChar *>(data + morphText);
    for (quint32 m = 0; m < morphCount; ++m) {
        if (morphStart[m] > morphStart[m + 1] || morphStart[m + 1] > morphUnits)
            return nullptr;
        // The morphology texts are copied into QStrings; tags, by contrast, are read from the
        // block on each use.
        result->m_morphs << QString(text + morphStart[m],
                                    qsizetype(morphStart[m + 1] - morphStart[m]));
    }

    result->m_owner = std::move(owner);
    result->m_verseCount = verseCount;
    result->m_tagCount = tagCount;
    result->m_verseStart = verseStart;
    result->m_tags = data + tags;
    result->m_order = orderIndex;
    return result;
}

WordTags::Tag WordTags::tagAt(quint32 index) const
{
    // A morph id of 0 means none; any other id is one past its text's index in m_morphs.
    RawTag raw;
    std::memcpy(&raw, m_tags + qint64(index) * kTagBytes, sizeof raw);
    return Tag {raw.at, raw.length, raw.strong,
                raw.morph ? m_morphs.value(int(raw.morph) - 1) : QString()};
}

QList<WordTags::Tag> WordTags::inVerse(int book, int chapter, int position) const
{
    // position is the verse's place in the chapter's list, not its number. The global verse is the
    // chapter's firstVerse plus position, and an unknown chapter or an out-of-range position gives
    // no tags.
    const auto found = m_chapterIndex.constFind((quint64(quint32(book)) << 32) | quint32(chapter));
    if (found == m_chapterIndex.cend() || position < 0)
        return {};
    const ChapterStart &start = m_chapters[*found];
    if (size_t(position) >= start.verseNumbers.size())
        return {};
    const quint32 verse = start.firstVerse + quint32(position);
    QList<Tag> tags;
    for (quint32 i = m_verseStart[verse]; i < m_verseStart[verse + 1]; ++i)
        tags.append(tagAt(i));
    return tags;
}

std::pair<quint32, quint32> WordTags::range(quint32 strong) const
{
    // Reads only the tag's number, which lies 4 bytes into its 12, after at and length.
    const auto strongOf = [this](quint32 index) {
        quint32 value;
        std::memcpy(&value, m_tags + qint64(index) * kTagBytes + 4, sizeof value);
        return value;
    };
    const quint32 *begin = m_order;
    const quint32 *end = m_order + m_tagCount;
    // Equal numbers form one run in m_order. The pair gives its bounds, which are equal when the
    // number has no tag.
    const quint32 *low = std::lower_bound(
        begin, end, strong, [&](quint32 index, quint32 value) { return strongOf(index) < value; });
    const quint32 *high = std::upper_bound(
        low, end, strong, [&](quint32 value, quint32 index) { return value < strongOf(index); });
    return {quint32(low - begin), quint32(high - begin)};
}

int WordTags::count(quint32 strong) const
{
    const auto [low, high] = range(strong);
    return int(high - low);
}

QList<WordTags::Place> WordTags::places(quint32 strong) const
{
    const auto [low, high] = range(strong);
    QList<Place> places;
    places.reserve(high - low);
    for (quint32 i = low; i < high; ++i) {
        // The tag's verse is the last one whose start is at most index, and upper_bound passes
        // over verses without tags: with starts 0, 2, 2, 5, tag 2 gives position 3, so verse 2.
        const quint32 index = m_order[i];
        // The verse holding the tag, then its chapter.
        const quint32 *after =
            std::upper_bound(m_verseStart, m_verseStart + m_verseCount + 1, index);
        const quint32 verse = quint32(after - m_verseStart) - 1;
        // Likewise the chapter is the last one whose firstVerse is at most verse, so an empty
        // chapter that shares its firstVerse with the next one is passed over.
        const auto chapter = std::upper_bound(
            m_chapters.cbegin(), m_chapters.cend(), verse,
            [](quint32 value, const ChapterStart &start) { return value < start.firstVerse; });
        const ChapterStart &start = *(chapter - 1);
        const Tag tag = tagAt(index);
        places.append(Place {start.book, start.chapter,
                             start.verseNumbers[verse - start.firstVerse], tag.at, tag.length});
    }
    return places;
}

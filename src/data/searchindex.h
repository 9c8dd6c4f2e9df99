#pragma once

#include "data/biblemanager.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QThreadPool>
#include <QtAlgorithms>

#include <memory>
#include <vector>

// A word index of one translation for the global search: the case-folded words of every
// verse with the places they stand at (the words of the whole translation counted in order),
// so that a phrase is narrowed to words that follow each other. A query is answered with the
// verses that may contain it (never fewer than those that do), so the search only checks
// those against the text. Verses are numbered in stored order: books, chapters, verses. A
// verse's headings (a psalm's title) count as words of the verse, before its text.
class SearchIndex
{
public:
    // Builds from the books as they are now; the index keeps a shared copy of them (and the
    // cache mapping their texts may point into), so the verses it hands out stay valid for
    // its life even if the store drops the translation.
    explicit SearchIndex(const QList<Book> &books, std::shared_ptr<const void> storage = {});

    // Letters, digits, marks and the underscore: what the whole-words option counts as part
    // of a word. Apostrophes of every kind are not.
    static bool isWordCharacter(char32_t c);

    struct Candidates
    {
        // False when the index cannot narrow this query (no letters or digits in it, or
        // lone halves of surrogate pairs): every verse must be checked.
        bool usable = false;
        // True when every candidate contains the query ignoring case (the query is one run
        // of letters and digits): no check against the text is needed.
        bool exact = false;
        // One bit per verse.
        std::vector<quint64> bits;
    };
    Candidates candidates(QStringView query) const;

    // Calls visit(id, book, chapter, verse) for every set bit in order; visit returns false
    // to stop.
    template<typename Visit> void forEachVerse(const std::vector<quint64> &bits, Visit visit) const;

    const QList<Book> &books() const { return m_books; }
    int verseCount() const { return m_verseCount; }
    int wordCount() const { return int(m_wordStarts.size()) - 1; }
    // Bytes held by the index itself (the shared verse texts are the store's).
    qint64 memoryBytes() const;

private:
    // Sets the place bits of every word that fits the token, each place counted back by
    // shift.
    void addMatchingWords(QStringView token, bool atWordStart, bool atWordEnd, int shift,
                          std::vector<quint64> &bits) const;
    void addPlaces(int word, int shift, std::vector<quint64> &bits) const;

    QList<Book> m_books;
    std::shared_ptr<const void> m_storage;
    int m_verseCount = 0;
    int m_placeCount = 0;
    // Every distinct folded word once, each followed by a newline.
    QString m_vocabulary;
    // Offset of each word in m_vocabulary, plus one past the end.
    std::vector<quint32> m_wordStarts;
    // Per word, its places ascending, as gaps in 7-bit groups.
    std::vector<quint8> m_postings;
    std::vector<quint32> m_postingStarts;
    // First verse number of each chapter, with the chapter's book and chapter index.
    struct ChapterStart
    {
        int firstVerse;
        int book;
        int chapter;
    };
    std::vector<ChapterStart> m_chapters;
    // The first place of each verse.
    std::vector<int> m_verseStarts;
};

// Whether match (a test of one text) accepts the verse: its text or a heading printed with
// it, so that a psalm's title is searched as part of the psalm's first verse.
template<typename Match> bool verseMatches(const Verse &verse, const Match &match)
{
    if (match(verse.text))
        return true;
    for (const Heading &heading : verse.headings) {
        if (match(heading.text))
            return true;
    }
    return false;
}

template<typename Visit>
void SearchIndex::forEachVerse(const std::vector<quint64> &bits, Visit visit) const
{
    size_t chapter = 0;
    for (size_t word = 0; word < bits.size(); ++word) {
        quint64 rest = bits[word];
        while (rest) {
            const int id = int(word * 64) + int(qCountTrailingZeroBits(rest));
            rest &= rest - 1;
            while (chapter + 1 < m_chapters.size() && m_chapters[chapter + 1].firstVerse <= id)
                ++chapter;
            const ChapterStart &at = m_chapters[chapter];
            const Book &book = m_books.at(at.book);
            const Chapter &ch = book.chapters.at(at.chapter);
            if (!visit(id, book, ch, ch.verses.at(id - at.firstVerse)))
                return;
        }
    }
}

// The indexes of the loaded translations, built on a worker thread when first asked for so
// that neither start-up nor the window waits for them.
class SearchIndexStore : public QObject
{
    Q_OBJECT

public:
    static SearchIndexStore *instance();
    SearchIndexStore();
    ~SearchIndexStore() override;

    // The index of this translation as it is loaded now, or null while none is ready; a
    // missing one is then built in the background (the translation must be loaded).
    std::shared_ptr<const SearchIndex> indexFor(const BibleTranslation &translation);
    // Builds it here and now, for tests and benchmarks.
    std::shared_ptr<const SearchIndex> buildNow(const BibleTranslation &translation);
    // Builds still running.
    int pendingCount() const { return int(m_pending.size()); }

signals:
    void indexReady(const QString &translation);

private:
    void onBuilt(const QString &name, const void *books, std::shared_ptr<const SearchIndex> index);

    // One worker: the other core stays free for the window and whatever else runs.
    QThreadPool m_pool;
    QHash<QString, std::shared_ptr<const SearchIndex>> m_ready;
    // Builds running, by translation name, with the books they were started for.
    QHash<QString, const void *> m_pending;
};

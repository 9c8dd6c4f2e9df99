#include "data/searchindex.h"

#include <QStringMatcher>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace {

// The same simple per-character folding the case-insensitive matcher compares with.
inline char32_t foldedWordCharacter(char32_t c, bool &isWord)
{
    if (c < 0x80) {
        const char32_t lower = (c >= U'A' && c <= U'Z') ? c + 32 : c;
        isWord = (lower >= U'a' && lower <= U'z') || (c >= U'0' && c <= U'9') || c == U'_';
        return lower;
    }
    const char32_t folded = QChar::toCaseFolded(c);
    // Judged on the folded character so that text and query are split alike.
    isWord = SearchIndex::isWordCharacter(folded);
    return folded;
}

template<typename String> void appendCodePoint(String &to, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        to.push_back(QChar::highSurrogate(c));
        to.push_back(QChar::lowSurrogate(c));
    } else {
        to.push_back(char16_t(c));
    }
}

// Calls onWord(word) for every run of word characters in the folded text.
template<typename OnWord>
void forEachFoldedWord(const QString &text, std::u16string &word, OnWord onWord)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    word.clear();
    for (qsizetype i = 0; i < n;) {
        char32_t c = p[i++];
        if (QChar::isHighSurrogate(c) && i < n && QChar::isLowSurrogate(p[i]))
            c = QChar::surrogateToUcs4(char16_t(c), p[i++]);
        bool isWord = false;
        const char32_t folded = foldedWordCharacter(c, isWord);
        if (isWord) {
            appendCodePoint(word, folded);
        } else if (!word.empty()) {
            onWord(word);
            word.clear();
        }
    }
    if (!word.empty())
        onWord(word);
}

void setBit(std::vector<quint64> &bits, int id)
{
    bits[size_t(id) >> 6] |= quint64(1) << (id & 63);
}

// Whether any bit from `from` up to (not including) `to` is set.
bool anyBitIn(const std::vector<quint64> &bits, int from, int to)
{
    if (from >= to)
        return false;
    const size_t first = size_t(from) >> 6;
    const size_t last = size_t(to - 1) >> 6;
    const int top = (to - 1) & 63;
    const quint64 upTo = top == 63 ? ~quint64(0) : (quint64(1) << (top + 1)) - 1;
    const quint64 head = bits[first] & (~quint64(0) << (from & 63));
    if (first == last)
        return head & upTo;
    if (head)
        return true;
    for (size_t w = first + 1; w < last; ++w) {
        if (bits[w])
            return true;
    }
    return bits[last] & upTo;
}

} // namespace

bool SearchIndex::isWordCharacter(char32_t c)
{
    // The modifier letter apostrophe is a letter to Unicode but an apostrophe to readers: it
    // splits words as the other apostrophes do, so the search can take them all for one.
    if (c == U'\u02bc')
        return false;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return QChar::isLetterOrNumber(c) || c == U'_';
    }
}

SearchIndex::SearchIndex(const QList<Book> &books, std::shared_ptr<const void> storage)
    : m_books(books), m_storage(std::move(storage))
{
    std::unordered_map<std::u16string, int> ids;
    // Per word, the places it stands at, counted over the whole translation.
    std::vector<std::vector<int>> places;
    std::u16string word;
    word.reserve(64);

    int id = 0;
    int place = 0;
    for (int b = 0; b < m_books.size(); ++b) {
        const Book &book = m_books.at(b);
        for (int c = 0; c < book.chapters.size(); ++c) {
            m_chapters.push_back(ChapterStart {id, b, c});
            for (const Verse &verse : book.chapters.at(c).verses) {
                m_verseStarts.push_back(place);
                const auto addWord = [&](const std::u16string &w) {
                    const auto [it, added] = ids.try_emplace(w, int(places.size()));
                    if (added)
                        places.emplace_back();
                    places[size_t(it->second)].push_back(place++);
                };
                for (const Heading &heading : verse.headings)
                    forEachFoldedWord(heading.text, word, addWord);
                forEachFoldedWord(verse.text, word, addWord);
                ++id;
            }
        }
    }
    m_verseCount = id;
    m_placeCount = place;

    std::vector<const std::u16string *> byId(places.size());
    qsizetype vocabularySize = 0;
    for (const auto &[w, wordId] : ids) {
        byId[size_t(wordId)] = &w;
        vocabularySize += qsizetype(w.size()) + 1;
    }
    m_vocabulary.reserve(vocabularySize);
    m_wordStarts.reserve(byId.size() + 1);
    m_postingStarts.reserve(byId.size() + 1);
    for (size_t wordId = 0; wordId < byId.size(); ++wordId) {
        m_wordStarts.push_back(quint32(m_vocabulary.size()));
        m_vocabulary.append(QStringView(byId[wordId]->data(), qsizetype(byId[wordId]->size())));
        m_vocabulary.append(QLatin1Char('\n'));

        m_postingStarts.push_back(quint32(m_postings.size()));
        int previous = -1;
        for (int at : places[wordId]) {
            quint32 gap = quint32(at - previous);
            previous = at;
            while (gap >= 0x80) {
                m_postings.push_back(quint8(gap | 0x80));
                gap >>= 7;
            }
            m_postings.push_back(quint8(gap));
        }
    }
    m_wordStarts.push_back(quint32(m_vocabulary.size()));
    m_postingStarts.push_back(quint32(m_postings.size()));
    m_postings.shrink_to_fit();
    m_chapters.shrink_to_fit();
    m_verseStarts.shrink_to_fit();
}

qint64 SearchIndex::memoryBytes() const
{
    return qint64(sizeof(*this)) + m_vocabulary.capacity() * qint64(sizeof(QChar))
        + qint64(m_wordStarts.capacity() * sizeof(quint32)) + qint64(m_postings.capacity())
        + qint64(m_postingStarts.capacity() * sizeof(quint32))
        + qint64(m_chapters.capacity() * sizeof(ChapterStart))
        + qint64(m_verseStarts.capacity() * sizeof(int));
}

void SearchIndex::addPlaces(int word, int shift, std::vector<quint64> &bits) const
{
    const quint8 *p = m_postings.data() + m_postingStarts[size_t(word)];
    const quint8 *end = m_postings.data() + m_postingStarts[size_t(word) + 1];
    int at = -1;
    while (p < end) {
        quint32 gap = 0;
        int bit = 0;
        quint8 byte;
        do {
            byte = *p++;
            gap |= quint32(byte & 0x7f) << bit;
            bit += 7;
        } while ((byte & 0x80) && p < end);
        at += int(gap);
        if (at >= shift)
            setBit(bits, at - shift);
    }
}

void SearchIndex::addMatchingWords(QStringView token, bool atWordStart, bool atWordEnd, int shift,
                                   std::vector<quint64> &bits) const
{
    const QStringMatcher matcher(token, Qt::CaseSensitive);
    const QStringView vocabulary(m_vocabulary);
    const auto length = quint32(token.size());
    int lastAdded = -1;
    for (qsizetype at = matcher.indexIn(vocabulary); at >= 0;
         at = matcher.indexIn(vocabulary, at + 1)) {
        const auto pos = quint32(at);
        const int word = int(std::upper_bound(m_wordStarts.begin(), m_wordStarts.end(), pos)
                             - m_wordStarts.begin())
            - 1;
        if (word == lastAdded)
            continue;
        if (atWordStart && pos != m_wordStarts[size_t(word)])
            continue;
        // The word's end is one before the next start, at its newline.
        if (atWordEnd && pos + length != m_wordStarts[size_t(word) + 1] - 1)
            continue;
        lastAdded = word;
        addPlaces(word, shift, bits);
    }
}

SearchIndex::Candidates SearchIndex::candidates(QStringView query) const
{
    Candidates result;
    // The matcher pairs up surrogate halves in the text; a query holding one alone could
    // match across what the index takes for a word boundary.
    for (QChar c : query) {
        if (c.isSurrogate())
            return result;
    }

    struct Token
    {
        qsizetype start;
        qsizetype length;
    };
    QString folded;
    folded.reserve(query.size());
    QList<Token> tokens;
    for (QChar c : query) {
        bool isWord = false;
        const char32_t f = foldedWordCharacter(c.unicode(), isWord);
        if (isWord) {
            if (tokens.isEmpty() || tokens.last().start + tokens.last().length != folded.size())
                tokens.append(Token {folded.size(), 0});
            ++tokens.last().length;
        }
        // Simple folding keeps characters of the basic plane there.
        folded.append(QChar(char16_t(f)));
    }
    if (tokens.isEmpty())
        return result;

    result.usable = true;
    const qsizetype end = folded.size();
    result.exact = tokens.size() == 1 && tokens.first().start == 0 && tokens.first().length == end;

    // The places where the query's first word run can start: the n-th run must stand n
    // places further on, so each run's places are counted back by n before they are joined.
    const size_t words = (size_t(m_placeCount) + 63) / 64;
    std::vector<quint64> starts(words, 0);
    std::vector<quint64> more;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token &token = tokens.at(i);
        // Inside the query a word run is cut off by the characters around it, so it must
        // begin (or end) a word of the text as well; at the query's edges it may continue.
        const bool atStart = token.start > 0;
        const bool atEnd = token.start + token.length < end;
        const QStringView piece = QStringView(folded).mid(token.start, token.length);
        if (i == 0) {
            addMatchingWords(piece, atStart, atEnd, 0, starts);
            continue;
        }
        more.assign(words, 0);
        addMatchingWords(piece, atStart, atEnd, int(i), more);
        bool any = false;
        for (size_t w = 0; w < words; ++w) {
            starts[w] &= more[w];
            any = any || starts[w];
        }
        if (!any)
            break;
    }

    // From places to the verses they are in. A phrase may run on into the next verse here;
    // the check against the text drops those.
    result.bits.assign((size_t(m_verseCount) + 63) / 64, 0);
    qint64 placesFound = 0;
    for (quint64 w : starts)
        placesFound += qPopulationCount(w);
    if (placesFound > m_verseCount) {
        // A common word: asking each verse once is cheaper than visiting every place.
        for (size_t verse = 0; verse < m_verseStarts.size(); ++verse) {
            const int to =
                verse + 1 < m_verseStarts.size() ? m_verseStarts[verse + 1] : m_placeCount;
            if (anyBitIn(starts, m_verseStarts[verse], to))
                setBit(result.bits, int(verse));
        }
        return result;
    }
    size_t verse = 0;
    for (size_t w = 0; w < words; ++w) {
        quint64 rest = starts[w];
        while (rest) {
            const int at = int(w * 64) + int(qCountTrailingZeroBits(rest));
            rest &= rest - 1;
            while (verse + 1 < m_verseStarts.size() && m_verseStarts[verse + 1] <= at)
                ++verse;
            setBit(result.bits, int(verse));
        }
    }
    return result;
}

SearchIndexStore *SearchIndexStore::instance()
{
    static SearchIndexStore store;
    return &store;
}

SearchIndexStore::SearchIndexStore()
{
    m_pool.setMaxThreadCount(1);
}

SearchIndexStore::~SearchIndexStore()
{
    m_pool.clear();
    m_pool.waitForDone();
}

std::shared_ptr<const SearchIndex> SearchIndexStore::indexFor(const BibleTranslation &translation)
{
    if (!translation.isLoaded)
        return nullptr;
    // The index belongs to the books it was built from; a reloaded translation has others.
    const void *books = translation.books.constData();
    const auto ready = m_ready.constFind(translation.name);
    if (ready != m_ready.cend() && (*ready)->books().constData() == books)
        return *ready;
    const auto pending = m_pending.constFind(translation.name);
    if (pending != m_pending.cend() && *pending == books)
        return nullptr;

    m_pending.insert(translation.name, books);
    const QString name = translation.name;
    const QList<Book> copy = translation.books;
    const std::shared_ptr<const void> storage = translation.storage;
    m_pool.start([this, name, copy, storage, books] {
        auto index = std::make_shared<const SearchIndex>(copy, storage);
        QMetaObject::invokeMethod(
            this, [this, name, books, index] { onBuilt(name, books, index); },
            Qt::QueuedConnection);
    });
    return nullptr;
}

std::shared_ptr<const SearchIndex> SearchIndexStore::buildNow(const BibleTranslation &translation)
{
    auto index = std::make_shared<const SearchIndex>(translation.books, translation.storage);
    m_ready.insert(translation.name, index);
    return index;
}

void SearchIndexStore::onBuilt(const QString &name, const void *books,
                               std::shared_ptr<const SearchIndex> index)
{
    const auto pending = m_pending.constFind(name);
    if (pending != m_pending.cend() && *pending == books)
        m_pending.erase(pending);
    m_ready.insert(name, std::move(index));
    emit indexReady(name);
}

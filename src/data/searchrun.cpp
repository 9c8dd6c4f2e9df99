#include "data/searchrun.h"

#include "data/biblemanager.h"
#include "data/searchindex.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace {

// A translation another caller is still loading is asked for again this often, this long.
constexpr int kLoadRetryMs = 50;
constexpr int kLoadRetries = 20;

} // namespace

SearchRun::SearchRun(QObject *parent) : QObject(parent)
{ }

void SearchRun::setPassBudget(int milliseconds)
{
    m_passBudgetMs = qMax(0, milliseconds);
}

VerseSearchResult SearchRun::searchTranslation(const BibleTranslation &translation,
                                               const QString &query, int limit,
                                               SearchOptions options)
{
    if (const auto index = SearchIndexStore::instance()->indexFor(translation))
        return findVerses(*index, query, limit, options);
    return findVerses(translation, query, limit, options);
}

void SearchRun::start(const QString &query, SearchOptions options, const QStringList &translations,
                      int limit)
{
    const int generation = ++m_generation;
    m_query = query;
    m_options = options;
    m_names = translations;
    m_limit = limit;
    m_next = 0;
    m_total = 0;
    m_listed = 0;
    m_retries = 0;
    m_running = true;
    searchNext(generation);
}

void SearchRun::cancel()
{
    ++m_generation;
    m_running = false;
}

void SearchRun::searchNext(int generation)
{
    // As many translations as fit in one pass; through their indexes all of them usually fit.
    QElapsedTimer pass;
    pass.start();
    const QPointer<SearchRun> self(this);
    for (;;) {
        if (generation != m_generation)
            return;
        if (m_next >= m_names.size()) {
            m_running = false;
            emit finished(m_total, m_listed);
            return;
        }

        const QString name = m_names.at(m_next);
        // Loading a translation lets the event loop run: the run may be gone afterwards, or
        // a newer one may have begun.
        const BibleTranslation *translation = BibleManager::instance()->getTranslation(name);
        if (!self || generation != m_generation)
            return;
        if (translation && !translation->isLoaded && m_retries < kLoadRetries) {
            // Another caller is loading this file right now.
            ++m_retries;
            QTimer::singleShot(kLoadRetryMs, this, [this, generation] { searchNext(generation); });
            return;
        }
        m_retries = 0;
        ++m_next;
        if (translation && translation->isLoaded) {
            // Past the verses already listed, translations are only counted.
            const VerseSearchResult result =
                searchTranslation(*translation, m_query, m_limit - m_listed, m_options);
            m_total += result.total;
            m_listed += int(result.hits.size());
            if (!result.hits.isEmpty()) {
                emit found(name, result);
                // A listener may have started another run or deleted this one.
                if (!self || generation != m_generation)
                    return;
            }
        }
        if (pass.elapsed() >= m_passBudgetMs)
            break;
    }
    QTimer::singleShot(0, this, [this, generation] { searchNext(generation); });
}

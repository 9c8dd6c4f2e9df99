#pragma once

#include "data/versesearch.h"

#include <QObject>
#include <QString>
#include <QStringList>

struct BibleTranslation;

// A search over several translations, one after another on the event loop's thread: as many
// as fit in a time budget per pass, then the window gets its turn to paint and answer, so
// rows arrive while it keeps going. Past the limit of listed verses translations are only
// counted. A new start or cancel() gives up the run before; nothing of it is reported later.
class SearchRun : public QObject
{
    Q_OBJECT

public:
    // How long one pass over translations may run by default.
    static constexpr int kPassBudgetMs = 25;

    explicit SearchRun(QObject *parent = nullptr);
    ~SearchRun() override = default;

    // 0 searches one translation per pass.
    void setPassBudget(int milliseconds);
    int passBudget() const { return m_passBudgetMs; }

    // Searches the named translations of the Bible store in this order, at most limit verses
    // listed in all. The first pass runs before this returns.
    void start(const QString &query, SearchOptions options, const QStringList &translations,
               int limit);
    void cancel();
    bool isRunning() const { return m_running; }
    // What the run started last asks for.
    QString query() const { return m_query; }
    SearchOptions options() const { return m_options; }

    // One translation: through its index once it is built; until then by reading every verse,
    // which also gets the index built in the background.
    static VerseSearchResult searchTranslation(const BibleTranslation &translation,
                                               const QString &query, int limit,
                                               SearchOptions options);

signals:
    // The verses of one translation (only for one with verses to list).
    void found(const QString &translation, const VerseSearchResult &result);
    // Every translation is searched: total matching verses, listed of them reported.
    void finished(int total, int listed);

private:
    void searchNext(int generation);

    // What is asked, and how far it got
    QString m_query;
    SearchOptions m_options;
    QStringList m_names;
    int m_limit = 0;
    int m_next = 0;
    int m_total = 0;
    int m_listed = 0;
    int m_retries = 0;
    bool m_running = false;

    // Every start or cancel begins a new generation; steps of an older one stop on their own.
    int m_generation = 0;
    int m_passBudgetMs = kPassBudgetMs;
};

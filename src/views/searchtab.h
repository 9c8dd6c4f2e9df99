#pragma once

#include "data/versesearch.h"
#include "library/shelfindex.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPoint;
class SearchRowDelegate;
class SearchRun;

// The "Global Search" tab: searches one loaded translation, or every installed one, for a
// word or phrase (optionally as whole words, matching case, or all words in any order), lists
// up to 500 whole verses with their hits marked and counts the rest, previews the hovered
// verse in a floating label that does not time out, and asks the owner to open a verse on a
// double-click. Across all translations a SearchRun does the work, and rows arrive while the
// window keeps painting. "Search everything" asks the index over the whole shelf instead: the
// hits come grouped by kind under a heading each, with a snippet, and a double-click asks the
// owner to open the hit's place.
class SearchTab : public QWidget
{
    Q_OBJECT

public:
    // Item data roles of a result row.
    enum Role {
        TranslationRole = Qt::UserRole,
        BookRole,
        ChapterRole,
        VerseRole,
        TextRole,
        BookNameRole,
        // The row as the list draws it: a SearchRow with the hits.
        RowRole,
        // A hit of "Search everything": the ShelfIndex::Place it opens.
        PlaceRole,
    };

    static constexpr int kMaxResults = 500;

    explicit SearchTab(QWidget *parent = nullptr);
    ~SearchTab() override;

    void setQuery(const QString &query);
    void setTranslation(const QString &translation);
    // How long a search over all translations may run before the window gets its turn to
    // paint and answer (25 ms); 0 searches one translation per pass.
    void setPassBudget(int milliseconds);
    // The options as the boxes read now: those the listed rows were found with, since a
    // change of option runs the search again.
    SearchOptions searchOptions() const;
    // What the tab is asked, to come back to it: the query as typed, the translation picked,
    // and whether every translation is searched.
    QString query() const;
    QString translation() const;
    bool searchesAllTranslations() const;
    // Ticks the boxes as given; a search already run runs again.
    void setSearchOptions(SearchOptions options, bool allTranslations);

    // The index "Search everything" asks; while it builds, the status line says how far it got.
    void setShelfIndex(ShelfIndex *index);
    bool searchesEverything() const;
    void setSearchesEverything(bool everything);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void showPersistentTooltip(const QPoint &globalPos, const QString &html);
    void hidePersistentTooltip();

signals:
    void verseSelected(const QString &translation, int book, int chapter, int verse,
                       const QString &query);
    // A hit of "Search everything" was double-clicked.
    void placeSelected(const ShelfIndex::Place &place, const QString &query);

private slots:
    void onSearchTriggered();
    void onResultClicked(QListWidgetItem *item);

private:
    void refreshTranslations();
    void onOptionToggled();
    void addRows(const VerseSearchResult &result, const QString &translationName,
                 bool nameTranslation, const QString &query, SearchOptions options);
    void searchEverything(const QString &query);
    void onEverythingToggled(bool everything);
    void onIndexProgress(int done, int total, const QString &what);

    // Widgets, owned through the parent chain
    QLineEdit *m_queryInput = nullptr;
    QComboBox *m_translationCombo = nullptr;
    QCheckBox *m_wholeWordsBox = nullptr;
    QCheckBox *m_matchCaseBox = nullptr;
    QCheckBox *m_allWordsBox = nullptr;
    QCheckBox *m_allTranslationsBox = nullptr;
    QCheckBox *m_everythingBox = nullptr;
    QListWidget *m_resultsList = nullptr;
    QLabel *m_statusLabel = nullptr;
    SearchRowDelegate *m_rowDelegate = nullptr;

    // The floating preview: a top-level window of its own, created on first use
    QLabel *m_tooltipLabel = nullptr;
    QListWidgetItem *m_hoveredItem = nullptr;

    // A search has run; changing an option then runs it again.
    bool m_searched = false;
    // The search over every translation
    SearchRun *m_run = nullptr;
    // The index over the whole shelf, owned elsewhere
    QPointer<ShelfIndex> m_shelfIndex;
    QString m_indexProgress; // the progress line while it builds, else empty
};

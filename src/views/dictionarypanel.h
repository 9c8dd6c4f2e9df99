#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace References {
struct Preview;
}

struct BibleTranslation;
class QLineEdit;
class QTextBrowser;
class QUrl;

// Looks a term up in every loaded dictionary and shows its definition, with the scripture
// references in it linked: resting the pointer on one previews the verses, clicking it asks
// for its chapter. A term no dictionary holds offers the closest titles instead.
class DictionaryPanel : public QWidget
{
    Q_OBJECT

public:
    explicit DictionaryPanel(QWidget *parent = nullptr);
    ~DictionaryPanel() override = default;

    // Shows the definition of term, or the not-found line with the closest titles.
    // Connectable from any signal carrying a const QString &.
    void lookup(const QString &term);

    // The translation chosen for previews and links; empty means the preferred installed
    // one. Resolved at each use, so a removed translation falls back.
    void setQuotationTranslation(const QString &chosen);
    // The installed translation previews and links come from now; empty when none is.
    QString previewTranslation() const;

    // Wraps every reference that the translation holds ("2 Samuel 22:31", "Ps 34:1-8",
    // "Numbers 17") in a link whose target is the reference with the book's full name.
    // Markup tags are left alone so attribute values stay intact.
    static QString linkReferences(const QString &description, const BibleTranslation *translation);
    // The whole page for a term: the not-found page when description is empty.
    // strongsNumber: the number a lexicon entry is of ("G25"), which gets a link to every
    // occurrence; empty for any other entry.
    static QString definitionHtml(const QString &term, const QString &description,
                                  const BibleTranslation *translation,
                                  const QString &strongsNumber = QString());
    // The Strong's number whose entry a term finds as lookup() finds entries ("G25" -> "G25",
    // "agape" -> "G26"); empty when the term finds another dictionary's entry, or none.
    static QString strongsNumberOf(const QString &term);
    // "No definition found.", followed by links to the titles offered when there are any.
    static QString notFoundHtml(const QStringList &closestTitles);
    // The tooltip for a reference, or empty when the store found no verses for it.
    static QString previewHtml(const QString &reference, const QString &translation,
                               const References::Preview &preview);

signals:
    // A linked reference was clicked: its chapter, and its first verse (0 for a whole chapter).
    void chapterRequested(const QString &translation, int book, int chapter, int verse);
    // "Every occurrence" on a Strong's entry was clicked: its number, "G25".
    void wordStudyRequested(const QString &number);

public slots:
    void onSearch();
    void onHovered(const QUrl &url);
    void onAnchorClicked(const QUrl &url);

private:
    // Widgets, owned through the parent chain
    QLineEdit *m_lookupField = nullptr;
    QTextBrowser *m_definitionView = nullptr;
    // State
    QString m_quotationTranslation;
    QString m_shownTerm;
    bool m_termShown = false;
};

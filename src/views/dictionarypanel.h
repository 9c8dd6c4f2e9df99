#pragma once

#include <QString>
#include <QWidget>

namespace References {
struct Preview;
}

class QLineEdit;
class QTextBrowser;
class QUrl;

// Looks a term up in every loaded dictionary and shows its definition, with the scripture
// references in it linked so that resting the pointer on one previews the verse.
class DictionaryPanel : public QWidget
{
    Q_OBJECT

public:
    explicit DictionaryPanel(QWidget *parent = nullptr);
    ~DictionaryPanel() override = default;

    // Shows the definition of term, or the not-found line. Connectable from any signal
    // carrying a const QString &.
    void lookup(const QString &term);

    // Wraps every reference ("John 3:16", "Rom. 5:8") in a link whose target is the
    // reference text. Markup tags are left alone so attribute values stay intact.
    static QString linkReferences(const QString &description);
    // The whole page for a term: the not-found line when description is empty.
    static QString definitionHtml(const QString &term, const QString &description);
    // The tooltip for a reference, or empty when the store found no verses for it.
    static QString previewHtml(const QString &reference, const References::Preview &preview);

public slots:
    void onSearch();
    void onHovered(const QUrl &url);

private:
    // Widgets, owned through the parent chain
    QLineEdit *m_lookupField = nullptr;
    QTextBrowser *m_definitionView = nullptr;
};

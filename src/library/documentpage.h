#pragma once

#include "library/documentrules.h"
#include "library/epubcontent.h"

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class QTextDocument;

// A reader page built away from the GUI thread: the tool's output parsed into a text
// document, with its plain text. Parsing a long book takes seconds, far too long for the
// window to wait; only handing the finished document over happens on the GUI thread.
class DocumentPage
{
public:
    // Builds the page for a PDF's text or an EPUB's content. cancelled is asked between the
    // steps; once it says yes the page comes back empty. Safe to call from any thread.
    static std::shared_ptr<DocumentPage> build(DocumentRules::DocumentType type,
                                               const QByteArray &output, const QFont &font,
                                               const std::function<bool()> &cancelled = {});

    // Builds the page of an EPUB from its assembled HTML, with the book's images (by the
    // names the HTML asks for) decoded by the rules for book images.
    static std::shared_ptr<DocumentPage> buildBook(const EpubContent::Book &book, const QFont &font,
                                                   const std::function<bool()> &cancelled = {});

    ~DocumentPage();
    DocumentPage(const DocumentPage &) = delete;
    DocumentPage &operator=(const DocumentPage &) = delete;

    bool isEmpty() const { return !m_document; }
    QString plainText() const { return m_plainText; }
    // Moves the document into the calling thread under parent; the page gives it up. Null
    // when empty or already taken.
    QTextDocument *take(QObject *parent);

private:
    DocumentPage() = default;
    static std::shared_ptr<DocumentPage>
    fromHtml(QString html, const QHash<QString, QByteArray> &images, const QFont &font,
             const std::function<bool()> &cancelled, const QString &styleSheet = QString());

    // Answers the document's requests for images and style sheets by the resource policy
    // while no browser holds it; owns the document until it is taken.
    std::unique_ptr<QTextDocument> m_guard;
    QTextDocument *m_document = nullptr;
    QString m_plainText;
};

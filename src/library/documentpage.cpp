#include "library/documentpage.h"

#include "ui/resourcepolicy.h"

#include <QTextDocument>
#include <QThread>
#include <QUrl>
#include <QVariant>

namespace {

// As a document's parent it is asked for every resource before the document would read a
// file of that name itself, exactly as the reader's browser is once it holds the document.
class PolicyRoot : public QTextDocument
{
public:
    QVariant loadResource(int type, const QUrl &name) override
    {
        return ResourcePolicy::resource(type, name);
    }
};

} // namespace

std::shared_ptr<DocumentPage> DocumentPage::build(DocumentRules::DocumentType type,
                                                  const QByteArray &output, const QFont &font,
                                                  const std::function<bool()> &cancelled)
{
    std::shared_ptr<DocumentPage> page(new DocumentPage);
    const auto stop = [&cancelled] {
        return cancelled && cancelled();
    };
    if (stop() || output.isEmpty())
        return page;

    QString html = QString::fromUtf8(output);
    if (type == DocumentRules::DocumentType::Pdf)
        html = DocumentRules::pdfTextPage(html);
    if (stop())
        return page;

    auto guard = std::make_unique<PolicyRoot>();
    auto *document = new QTextDocument(guard.get());
    document->setDefaultFont(font);
    document->setHtml(html);
    html.clear();
    if (stop())
        return page;
    page->m_plainText = document->toPlainText();

    // Without a thread of its own the document can be pulled into the GUI thread later, and
    // deleted from wherever the last reference goes if nobody takes it.
    guard->moveToThread(nullptr);
    page->m_guard = std::move(guard);
    page->m_document = document;
    return page;
}

DocumentPage::~DocumentPage() = default;

QTextDocument *DocumentPage::take(QObject *parent)
{
    if (!m_document)
        return nullptr;
    m_guard->moveToThread(QThread::currentThread());
    QTextDocument *document = m_document;
    document->setParent(parent);
    m_document = nullptr;
    m_guard.reset();
    return document;
}

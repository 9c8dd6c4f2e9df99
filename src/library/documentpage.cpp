#include "library/documentpage.h"

#include "library/epubcontent.h"
#include "policy/resourcepolicy.h"
#include "style/palette.h"

#include <QImage>

#include <QTextDocument>
#include <QThread>
#include <QUrl>
#include <QVariant>

namespace {

const char kBookStyle[] = "a { color: " THEME_LINK "; }";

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
    if (output.isEmpty() || (cancelled && cancelled()))
        return std::shared_ptr<DocumentPage>(new DocumentPage);
    QString html = QString::fromUtf8(output);
    if (type == DocumentRules::DocumentType::Pdf)
        html = DocumentRules::pdfTextPage(html);
    return fromHtml(std::move(html), {}, font, cancelled);
}

std::shared_ptr<DocumentPage> DocumentPage::buildBook(const EpubContent::Book &book,
                                                      const QFont &font,
                                                      const std::function<bool()> &cancelled)
{
    // A book's links lead somewhere now; on the dark page they need a colour that shows.
    return fromHtml(book.html, EpubContent::bookImages(book), font, cancelled,
                    QString::fromLatin1(kBookStyle));
}

std::shared_ptr<DocumentPage>
DocumentPage::fromHtml(QString html, const QHash<QString, QByteArray> &images, const QFont &font,
                       const std::function<bool()> &cancelled, const QString &styleSheet)
{
    std::shared_ptr<DocumentPage> page(new DocumentPage);
    const auto stop = [&cancelled] {
        return cancelled && cancelled();
    };
    if (stop() || html.isEmpty())
        return page;

    auto guard = std::make_unique<PolicyRoot>();
    auto *document = new QTextDocument(guard.get());
    document->setDefaultFont(font);
    document->setDefaultStyleSheet(styleSheet);
    document->setHtml(html);
    html.clear();
    if (stop())
        return page;
    // The document finds these before it asks anyone else, the policy included. An image
    // that does not decode stays blank.
    for (auto it = images.constBegin(); it != images.constEnd(); ++it) {
        const QImage image = EpubContent::bookImage(it.value());
        document->addResource(QTextDocument::ImageResource, QUrl(it.key()),
                              image.isNull() ? ResourcePolicy::placeholder() : image);
        if (stop())
            return page;
    }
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

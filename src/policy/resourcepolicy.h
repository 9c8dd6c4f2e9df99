#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

class QImage;

// What a rich-text document may load while it is shown, printed or saved. Bible and
// dictionary files, notes, sermons, books and AI replies all come from outside, so an image
// or style sheet they name must never make the program read a local file, a device, a pipe
// or the network. Allowed: our compiled-in resources and images embedded as data: URLs up
// to a size cap. Everything else gets a blank placeholder image.
//
// Qt 6.4 lets a document load a resource itself (reading a local file of that name) before
// it asks any resource provider, so the policy has to answer first:
// - text views that show outside content are SafeTextBrowser, which answers every request
//   through resourceFor();
// - labels and tool tips, whose documents belong to Qt, get their rich text through
//   safeHtml();
// - for every other document the policy is installed as the default resource provider, which
//   Qt asks when its own loading found nothing (it keeps Qt from probing file names as
//   images then).
class ResourcePolicy
{
public:
    // Embedded images larger than this are not decoded.
    static constexpr qsizetype kMaxEmbeddedBytes = 4 * 1024 * 1024;

    // Installs the policy as the default resource provider of every document. Idempotent;
    // it also runs on its own when the application object is created.
    static void install();

    // True for qrc: and ":/" names, which are read from our compiled-in resources.
    static bool isOwnResource(const QUrl &url);
    // True for data: URLs, which a document carries inside itself.
    static bool isEmbedded(const QUrl &url);
    // True when a request of this QTextDocument::ResourceType for url is answered with real
    // content: one of our resources (an image, when an image is asked for), or an embedded
    // image within the cap.
    static bool allows(int type, const QUrl &url);

    // What a document gets when it asks for url as a QTextDocument::ResourceType; never an
    // invalid QVariant, so nothing falls through to Qt's own loading. Our resources come from
    // the resources alone (images decoded, other files as bytes), embedded images decoded
    // within the cap, anything else as a blank placeholder image.
    static QVariant resource(int type, const QUrl &url);
    // The same for a request whose type is not known (the default resource provider).
    static QVariant resourceFor(const QUrl &url);

    // Rich text for a label or a tool tip: html unchanged when everything it asks for is
    // allowed, otherwise only its text, escaped, so it names nothing at all.
    static QString safeHtml(const QString &html);

    // The blank image shown in place of one that may not be loaded. Never null: a null
    // image makes Qt try to load the name as a file itself.
    static QImage placeholder();
};

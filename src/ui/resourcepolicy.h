#pragma once

#include <QUrl>
#include <QVariant>

// What a rich-text document may load while it is shown, printed or saved. Bible and
// dictionary files, notes, sermons, books and AI replies all come from outside, so an image
// or style sheet they name must never make the program read a local file, a device, a pipe
// or the network. Allowed: our compiled-in resources and images embedded as data: URLs up
// to a size cap. Everything else gets a blank placeholder image.
//
// The policy is installed for every QTextDocument of the process (text views, labels, tool
// tips, message boxes and the OpenDocument writer all ask documents for their resources),
// when the application object is created.
class ResourcePolicy
{
public:
    // Embedded images larger than this are not decoded.
    static constexpr qsizetype kMaxEmbeddedBytes = 4 * 1024 * 1024;

    // Installs the policy as the default resource provider of every document. Idempotent;
    // it also runs on its own when the application object is created.
    static void install();

    // True for qrc: and ":/" names, which are loaded the normal way from our resources.
    static bool isOwnResource(const QUrl &url);
    // True for data: URLs, which a document carries inside itself.
    static bool isEmbedded(const QUrl &url);

    // What a document gets for url: an invalid QVariant for our own resources (the document
    // loads them itself), the decoded bytes of an embedded image within the cap, and a
    // blank placeholder image for anything else.
    static QVariant resourceFor(const QUrl &url);

    // The blank image shown in place of one that may not be loaded. Never null: a null
    // image makes Qt try to load the name as a file itself.
    static QImage placeholder();
};

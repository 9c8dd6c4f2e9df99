#pragma once

#include "data/references.h"

#include <QString>

#include <optional>

struct BibleTranslation;
class QUrl;

// Scripture references linked inside outside HTML (dictionary definitions, commentaries): the
// link markup, the hover card in the quotation translation and the chapter a click leads to.
namespace ReferenceLinks {

// The link every linked reference gets; %1 the target, %2 the text as written.
QStringView linkTemplate();

// The installed translation previews and links come from for the chosen quotation
// translation (empty: the preferred installed one); empty when none is installed.
QString translationFor(const QString &chosen);

// Wraps every reference that the translation holds in a link whose target is the reference
// with the book's full name; tags are left alone so attribute values stay intact.
QString link(const QString &html, const BibleTranslation *translation);

// The reference a link target carries ("John 3:16"); empty for a target with a scheme.
QString referenceOf(const QUrl &url);

// The hover card for a reference in translation, a whole chapter by its opening verses;
// empty when the store has no verses for it.
QString previewHtml(const QString &reference, const QString &translation);

// Shows the card for a hovered link at the pointer, or hides any card when the pointer left
// a link (or the link previews nothing).
void showPreview(const QUrl &url, const QString &translation);

// Where a clicked reference leads in translation; nothing unless the whole target is one
// reference the translation holds.
std::optional<References::FoundReference> target(const QString &reference,
                                                 const QString &translation);

} // namespace ReferenceLinks

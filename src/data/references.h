#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>

class BibleManager;

// Everything the program knows about scripture references written as text: the patterns
// that find them, the one function that turns them into links, what a verse preview gave,
// and the hover card that shows it.
namespace References {

// ---- patterns ----
// The whole text is one reference: "John 3:16", "1 Cor 13:4-7" (book word in ASCII letters).
const QRegularExpression &navigationPattern();
// The whole text is any book text, then chapter:verse[-last]: "Song of Solomon 2:1".
const QRegularExpression &previewPattern();
// A reference in square brackets typed into a manuscript: "[John 3:16]".
const QRegularExpression &bracketPattern();
// References inside an AI answer.
const QRegularExpression &replyPattern();
// References inside a dictionary definition.
const QRegularExpression &dictionaryPattern();

// ---- links ----
// Link targets that carry a reference start with this.
inline constexpr char kLinkScheme[] = "bible://";
// The reference in a link target: the text after "bible://", or the target itself.
QString referenceFromLink(const QString &target);

// Whether text holds markup whose tags must stay as they are.
enum class Markup { None, SkipTags };

// Puts every match of pattern in text into linkTemplate, whose %1 is the link target and %2
// the shown text (both the matched reference; targetPrefix goes before the target). Text
// between matches is kept as it stands. With SkipTags only the text between tags is linked.
QString linkReferences(const QString &text, const QRegularExpression &pattern,
                       QStringView linkTemplate, const QString &targetPrefix = QString(),
                       Markup markup = Markup::None);

// ---- previews ----
// What BibleManager::getVersePreview gave, without comparing failure texts at each caller.
struct Preview
{
    enum class Status { Found, ReferenceNotFound, TranslationNotFound };

    Status status = Status::ReferenceNotFound;
    QString html; // the verse pieces when found, else the failure text

    bool failed() const { return status != Status::Found; }
    // Classifies a getVersePreview result.
    static Preview fromText(const QString &text);
};

Preview versePreview(const BibleManager &bibles, const QString &translation,
                     const QString &reference);

// The hover card for a preview: the reference in bold, followed by " (translation)" when a
// translation is named, then the verses.
QString tooltipHtml(const QString &reference, const QString &translation, const QString &verses);

} // namespace References

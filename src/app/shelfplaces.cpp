/*
 * Turns one shelf-index place into the action that shows it. Bible and commentary places and
 * library books open as tabs through the container, while notes, dictionary entries and sermons go
 * out as the container's request signals for their receivers to handle. Without a container
 * nothing happens.
 */
#include "app/shelfplaces.h"

#include "app/bibletabpage.h"
#include "app/documenttabpage.h"
#include "app/tabcontainer.h"
#include "views/documentreader.h"

namespace ShelfPlaces {

void open(TabContainer *tabs, const ShelfIndex::Place &place, const QString &words,
          const QString &noteTranslation, const SearchOptions &options)
{
    if (!tabs)
        return;
    using Kind = ShelfIndex::Kind;
    switch (place.kind) {
    case Kind::Bible:
        // The hits are marked the way they were found.
        if (auto *bible = qobject_cast<BibleTabPage *>(
                tabs->open(WorkspaceTab::bible(place.source, place.book, place.chapter))))
            bible->showFound(place.source, place.book, place.chapter, place.verse, words, options);
        break;
    case Kind::Note:
        // The note's verse is asked for as a chapter of noteTranslation, not of the place's
        // source.
        emit tabs->chapterRequested(noteTranslation, place.book, place.chapter, place.verse);
        break;
    case Kind::Commentary: {
        WorkspaceTab entry = WorkspaceTab::of(QString::fromLatin1(WorkspaceTab::Kind::Commentary));
        entry.book = place.book;
        entry.chapter = place.chapter;
        entry.place.insert(QStringLiteral("commentary"), place.source);
        // Commentary and verse travel as strings in the entry's place map; a verse of 16 is stored
        // as "16".
        entry.place.insert(QStringLiteral("verse"), QString::number(place.verse));
        tabs->open(entry);
        break;
    }
    case Kind::Dictionary:
        emit tabs->dictionaryEntryRequested(place.source, place.key);
        break;
    case Kind::Sermon:
        emit tabs->sermonRequested(place.source);
        break;
    case Kind::Library:
        if (auto *page =
                qobject_cast<DocumentTabPage *>(DocumentTabPage::open(tabs, place.source))) {
            // The find bar takes words, not a query's marks.
            QString plain = words;
            // A phrase query such as "grace  alone" (with quotes) becomes grace alone: the quotes
            // are removed, and simplified folds the run of spaces and trims both ends.
            plain.remove(QLatin1Char('"'));
            page->reader()->findWhenShown(plain.simplified());
        }
        break;
    }
}

} // namespace ShelfPlaces

#pragma once

#include "data/versesearch.h"
#include "library/shelfindex.h"

#include <QString>

class TabContainer;

// Opens a place of the shelf where it stands: a verse in a Bible tab with the words marked, a
// commentary entry in a commentary tab, a dictionary entry in the dictionary panel, a note at its
// verse, a sermon in the builder, a library book at the words. The one place that knows how,
// for a hit of the search tab and a source cited by the AI alike.
namespace ShelfPlaces {

// words: what the place was found by, marked in a verse and looked for in a book; a note opens
// in noteTranslation; options: how the words match in a verse.
void open(TabContainer *tabs, const ShelfIndex::Place &place, const QString &words,
          const QString &noteTranslation, const SearchOptions &options = {});

} // namespace ShelfPlaces

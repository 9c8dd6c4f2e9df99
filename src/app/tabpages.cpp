/*
 * Maps a tab's widget to its saved workspace entry and to the text the AI sees, by trying
 * qobject_cast against each view class in turn.
 */
#include "app/tabpages.h"

#include "views/biblereader.h"
#include "views/commentaryview.h"
#include "views/documentreader.h"
#include "views/librarytab.h"
#include "views/parallelreader.h"
#include "views/searchtab.h"
#include "views/sermonbuilder.h"
#include "views/sermonprep.h"
#include "views/settingstab.h"

namespace TabPages {

std::optional<WorkspaceTab> workspaceTab(QWidget *page, const QString &tabTitle)
{
    using Kind = WorkspaceTab::Kind;
    // The first cast that succeeds decides the result. A ParallelReader, a widget of an unlisted
    // class or a null page gives nullopt.
    if (auto *reader = qobject_cast<BibleReader *>(page))
        return WorkspaceTab::bible(reader->translation(), reader->book(), reader->chapter());
    // Only a document keeps tabTitle, the text the tab bar shows, in its saved entry.
    if (auto *document = qobject_cast<DocumentReader *>(page))
        return WorkspaceTab::document(document->filePath(), tabTitle);
    if (auto *builder = qobject_cast<SermonBuilder *>(page))
        return WorkspaceTab::sermon(builder->currentFilePath());
    if (qobject_cast<SettingsTab *>(page))
        return WorkspaceTab::of(Kind::Settings);
    if (qobject_cast<SearchTab *>(page))
        return WorkspaceTab::of(Kind::Search);
    if (qobject_cast<LibraryTab *>(page))
        return WorkspaceTab::of(Kind::Library);
    return std::nullopt;
}

QString aiContext(QWidget *page)
{
    if (auto *reader = qobject_cast<BibleReader *>(page))
        return reader->currentText();
    if (auto *comparison = qobject_cast<ParallelReader *>(page))
        return comparison->currentText();
    if (auto *document = qobject_cast<DocumentReader *>(page))
        return document->currentText();
    if (auto *commentary = qobject_cast<CommentaryView *>(page))
        return commentary->currentText();
    // A sermon's context is its manuscript text, then a newline, then the text of its prep sheet.
    if (auto *builder = qobject_cast<SermonBuilder *>(page))
        return builder->currentText() + QLatin1Char('\n') + builder->sermonPrep()->currentText();
    return QString();
}

} // namespace TabPages

/*
 * Schedules work on a ShelfIndex with two single-shot timers. The shelf timer first fires after
 * kStartDelayMs, then kSettleMs after book, notes-reload or sermon changes, and rebuilds
 * everything. The notes timer only passes the notes to the index kSettleMs after the last notes
 * edit. Both do nothing until refresh has run once, and refresh hooks the sermon shelf on its
 * first run.
 */
#include "app/shelfindexkeeper.h"

#include "data/biblemanager.h"
#include "data/commentarymanager.h"
#include "data/dictionarymanager.h"
#include "data/notemanager.h"
#include "library/shelfindex.h"
#include "sermon/sermonshelf.h"

#include <QTimer>

ShelfIndexKeeper::ShelfIndexKeeper(std::function<SermonShelf *()> sermons, QObject *parent)
    : QObject(parent),
      m_index(new ShelfIndex(ShelfIndex::defaultFolder(), this)),
      m_sermons(std::move(sermons))
{
    m_shelfChanged = new QTimer(this);
    m_shelfChanged->setSingleShot(true);
    connect(m_shelfChanged, &QTimer::timeout, this, &ShelfIndexKeeper::refresh);
    m_notesChanged = new QTimer(this);
    m_notesChanged->setSingleShot(true);
    m_notesChanged->setInterval(kSettleMs);
    connect(m_notesChanged, &QTimer::timeout, this, [this] {
        if (m_started)
            m_index->updateNotes(NoteManager::instance()->notes());
    });

    const auto shelfChanged = [this] {
        if (m_started)
            m_shelfChanged->start(kSettleMs);
    };
    connect(BibleManager::instance(), &BibleManager::translationsChanged, this, shelfChanged);
    connect(DictionaryManager::instance(), &DictionaryManager::dictionariesChanged, this,
            shelfChanged);
    connect(CommentaryManager::instance(), &CommentaryManager::commentariesChanged, this,
            shelfChanged);
    NoteManager *notes = NoteManager::instance();
    // Each notes edit restarts the timer, so a burst of edits sends the notes once, 1500 ms after
    // the last one.
    connect(notes, &NoteManager::notesChanged, m_notesChanged, qOverload<>(&QTimer::start));
    connect(notes, &NoteManager::notesReloaded, this, shelfChanged);

    m_shelfChanged->start(kStartDelayMs);
}

ShelfIndexKeeper::~ShelfIndexKeeper() = default;

void ShelfIndexKeeper::buildNow()
{
    m_shelfChanged->stop();
    refresh();
}

void ShelfIndexKeeper::refresh()
{
    if (!m_started && m_sermons) {
        // Sermons saved, added or brought by a sync engine reach the index too.
        if (SermonShelf *sermons = m_sermons()) {
            connect(sermons, &SermonShelf::changed, this, [this] {
                // Unlike the other changes, a running timer is not restarted here, so a steady
                // stream of sermon changes still rebuilds within kSettleMs of the first.
                if (!m_shelfChanged->isActive())
                    m_shelfChanged->start(kSettleMs);
            });
        }
    }
    m_started = true;
    // The notes folder may have moved, and the stores' books changed: the shelf is read anew.
    m_index->setShelf(ShelfIndex::Shelf::current());
    m_index->build();
}

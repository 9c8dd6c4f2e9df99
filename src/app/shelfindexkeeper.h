#pragma once

#include <QObject>

#include <functional>

class QTimer;
class SermonShelf;
class ShelfIndex;

// Keeps the window's index of the whole shelf current: built in the background a little after
// start-up, so the first frame never waits for it, and brought up to date when books, notes or
// sermons change (changes settle first, so a burst of them costs one pass).
class ShelfIndexKeeper : public QObject
{
    Q_OBJECT

public:
    // sermons gives the window's list of sermons when the index first builds.
    ShelfIndexKeeper(std::function<SermonShelf *()> sermons, QObject *parent = nullptr);
    ~ShelfIndexKeeper() override;

    ShelfIndex *index() const { return m_index; }
    // Builds now instead of after the start-up delay (tests, and a search that needs it).
    void buildNow();

    // How long after start-up the first build begins, and how long changes settle.
    static constexpr int kStartDelayMs = 3000;
    static constexpr int kSettleMs = 1500;

private:
    void refresh();

    ShelfIndex *m_index = nullptr;
    std::function<SermonShelf *()> m_sermons;
    QTimer *m_shelfChanged = nullptr;
    QTimer *m_notesChanged = nullptr;
    bool m_started = false;
};

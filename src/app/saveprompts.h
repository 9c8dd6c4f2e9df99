#pragma once

#include <QObject>
#include <QString>

class QMainWindow;

// What the user is told about the notes file: a write that failed, a damaged file found at
// start-up, and notes still unwritten when the program is about to quit.
class NotesPrompts : public QObject
{
    Q_OBJECT

public:
    // A damaged file is reported once the event loop runs, so the box has the window behind it.
    explicit NotesPrompts(QMainWindow *window);
    ~NotesPrompts() override = default;

    // False when notes could not be written and the user chose to stay.
    bool allowQuit();

private slots:
    void onWriteFailed(const QString &message);
    void onLoadProblem();

private:
    QMainWindow *m_window = nullptr;
};

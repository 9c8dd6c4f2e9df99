#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QMainWindow;
class QMessageBox;
class SermonBuilder;

// What the user is asked or told when writing could be lost: a sermon with unsaved changes
// whose tab closes or whose program quits, a notes write that failed, a damaged notes file
// found at start-up, and notes still unwritten when the program is about to quit.
//
// A failed notes write happens while the user types in the chapter notes, so it is told
// without taking a key: on the status line, and in one box (again only after a write has
// succeeded) that is not modal and leaves the keyboard with the editor.
class SavePrompts : public QObject
{
    Q_OBJECT

public:
    // A damaged notes file is reported once the event loop runs, so the box has the window
    // behind it.
    explicit SavePrompts(QMainWindow *window);
    ~SavePrompts() override = default;

    // Asks about a sermon with unsaved changes (Save, Discard, Cancel); false when it has to
    // stay open because the user cancelled or the save failed.
    bool sermonMayClose(SermonBuilder *builder, const QString &question);
    // False when notes could not be written and the user chose to stay.
    bool notesAllowQuit();

    // A sermon as the questions name it: its title, else its file's name, else "Untitled
    // sermon".
    static QString sermonName(const QString &title, const QString &filePath);
    static QString sermonName(const SermonBuilder *builder);
    // The question for a sermon with unsaved changes when its tab closes or the program quits.
    static QString closeQuestion(const QString &sermonName);
    static QString quitQuestion(const QString &sermonName);

private slots:
    void onNotesWriteFailed(const QString &message);
    void onNotesLoadProblem();

private:
    QMainWindow *m_window = nullptr;
    // The "Notes Not Saved" box while it is open
    QPointer<QMessageBox> m_notesBox;
};

// Saves notes and a sermon over and over until it is killed; the crash-safety suite ends it
// with SIGKILL at random moments and then checks what is left on disk.
#include "data/notemanager.h"
#include "views/sermonbuilder.h"

#include <QApplication>
#include <QDir>
#include <QTextEdit>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const int first = QString::fromLocal8Bit(argv[2]).toInt();

    NoteManager notes(folder.filePath(QStringLiteral("user_notes.xml")));
    SermonBuilder sermon;
    auto *editor = sermon.findChild<QTextEdit *>(QStringLiteral("sermonEditor"));
    const QString sermonPath = folder.filePath(QStringLiteral("Sermon.odt"));

    for (int version = first;; ++version) {
        // Many notes, so a rewrite takes long enough to be interrupted half-way.
        for (int verse = 1; verse <= 40; ++verse)
            notes.saveNote(QStringLiteral("Psalms"), 119, verse,
                           QStringLiteral("version %1 verse %2").arg(version).arg(verse),
                           QString());
        editor->setPlainText(QStringLiteral("version %1\n").arg(version).repeated(200));
        sermon.saveToFile(sermonPath);
        std::printf("%d\n", version);
        std::fflush(stdout);
    }
}

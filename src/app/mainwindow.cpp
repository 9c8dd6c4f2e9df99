#include "app/mainwindow.h"

#include "data/biblemanager.h"
#include "data/dictionarymanager.h"

#include <QLabel>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Verantis"));
    setWindowIcon(QIcon(QStringLiteral(":/bible.png")));
    resize(1280, 800);

    QStringList lines;
    for (const QString &name : BibleManager::instance()->getTranslationNames()) {
        const BibleTranslation *bible = BibleManager::instance()->getTranslation(name);
        lines << tr("Bible: %1 (%2 books)").arg(name).arg(bible ? bible->books.size() : 0);
    }
    for (const QString &name : DictionaryManager::instance()->getDictionaryNames()) {
        const Dictionary *dictionary = DictionaryManager::instance()->getDictionary(name);
        lines << tr("Dictionary: %1 (%2 entries)")
                     .arg(name)
                     .arg(dictionary ? dictionary->entries.size() : 0);
    }
    if (lines.isEmpty())
        lines << tr("No Bible translations or dictionaries were found.");

    auto *label = new QLabel(lines.join('\n'), this);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("background-color: #1e1e1e; color: #d4d4d4; font-size: 16px;"));
    setCentralWidget(label);
}

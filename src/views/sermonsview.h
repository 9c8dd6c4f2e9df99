#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QTreeWidget;
class SermonShelf;

// Every sermon in the notes folder in one list: title, passage, date, subject and last
// change, filtered by passage ("John 3" lists the sermons whose passage or quotations touch
// John 3) and by words in the text. Opening is only asked for; the owner opens the builder.
class SermonsView : public QWidget
{
    Q_OBJECT

public:
    explicit SermonsView(SermonShelf *shelf, QWidget *parent = nullptr);
    ~SermonsView() override = default;

    QString passageFilter() const;
    QString wordsFilter() const;
    void setFilters(const QString &passage, const QString &words);
    // What the AI panel sees: the sermons listed.
    QString currentText() const;

signals:
    void openSermonRequested(const QString &path);

private:
    void fill();

    SermonShelf *m_shelf = nullptr;
    QLineEdit *m_passage = nullptr;
    QLineEdit *m_words = nullptr;
    QTreeWidget *m_list = nullptr;
    QLabel *m_status = nullptr;
};

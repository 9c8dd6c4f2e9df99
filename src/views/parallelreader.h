#pragma once

#include <QString>
#include <QWidget>

class BibleReader;
class QScrollBar;

// One chapter in two translations side by side. The halves scroll together and either
// half's "prev"/"next" moves both, through the owner answering navigateRequested.
class ParallelReader : public QWidget
{
    Q_OBJECT

public:
    ParallelReader(const QString &v1, const QString &v2, QWidget *parent = nullptr);
    ~ParallelReader() override = default;

    void displayChapter(int book, int chapter);
    void setFontSize(int size);
    QString currentText() const;
    QString v1() const { return m_version1; }

signals:
    void navigateRequested(const QString &v1, const QString &v2, int book, int chapter);

public slots:
    void onNavigate(int direction);

private:
    void follow(QScrollBar *target, int value);

    // Halves, owned through the parent chain
    BibleReader *m_leftReader = nullptr;
    BibleReader *m_rightReader = nullptr;

    // What is shown
    const QString m_version1;
    const QString m_version2;
    int m_book = 1;
    int m_chapter = 1;

    // Set while one bar moves the other, so a clamped value is not sent back.
    bool m_following = false;
};

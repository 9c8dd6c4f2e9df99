#pragma once

#include <QString>
#include <QWidget>

class BibleReader;

// One chapter in two translations side by side, each half labelled with its translation.
// The halves keep the same verse at the top while either scrolls, and either half's
// "prev"/"next" moves both, through the owner answering navigateRequested.
class ParallelReader : public QWidget
{
    Q_OBJECT

public:
    ParallelReader(const QString &v1, const QString &v2, QWidget *parent = nullptr);
    ~ParallelReader() override = default;

    void displayChapter(int book, int chapter);
    void setFontSize(int size);
    void setFontFamily(const QString &family);
    // Both halves show their text at this zoom, in percent.
    void setZoom(int percent);
    QString currentText() const;
    QString v1() const { return m_version1; }
    QString v2() const { return m_version2; }
    int book() const { return m_book; }
    int chapter() const { return m_chapter; }

signals:
    void navigateRequested(const QString &v1, const QString &v2, int book, int chapter);
    // From either half's context menu, as a single reader sends them.
    void verseSelected(const QString &verseText);
    void searchRequested(const QString &query);

public slots:
    void onNavigate(int direction);

private:
    void follow(BibleReader *source, BibleReader *target, int sourceValue);

    // Halves, owned through the parent chain
    BibleReader *m_leftReader = nullptr;
    BibleReader *m_rightReader = nullptr;

    // What is shown
    const QString m_version1;
    const QString m_version2;
    int m_book = 1;
    int m_chapter = 1;

    // Set while one half moves the other, so the move is not answered back.
    bool m_following = false;
};

#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QTextBrowser;
class QUrl;

// Every occurrence of one Strong's number: the lexicon's heading, the words it is translated
// by with their counts, and every verse that holds it with the words marked, in the
// translation picked among those that carry the numbers. A verse clicked is asked for through
// verseRequested.
class WordStudyView : public QWidget
{
    Q_OBJECT

public:
    explicit WordStudyView(QWidget *parent = nullptr);
    ~WordStudyView() override = default;

    // number: "G25"; translation: empty for the first one that carries numbers.
    void showNumber(const QString &number, const QString &translation = QString());
    QString number() const { return m_number; }
    QString translation() const { return m_translation; }
    // The lexicon's word for the number, empty when no lexicon has it.
    QString lemma() const { return m_lemma; }
    void setFontSize(int size);
    // The page as plain text (for the AI panel and tests).
    QString pageText() const;

signals:
    void verseRequested(const QString &translation, int book, int chapter, int verse);
    // Another number or translation is shown.
    void studyChanged();

private:
    void fillPicker();
    void refresh();
    void onAnchorClicked(const QUrl &url);

    // Widgets, owned through the parent chain
    QComboBox *m_picker = nullptr;
    QTextBrowser *m_page = nullptr;

    // What is shown
    QString m_number;
    QString m_translation;
    QString m_lemma;
    int m_fontSize = 16;
    int m_shownVerses = 0; // set for each number and translation
};

#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTextEdit;
class QTimer;
class QToolButton;

// A bar under a page for finding words in its text. The words are looked for as they are
// typed; Return and Find Next go on, Shift+Return and Find Previous go back, both wrap around
// the page's ends. Every match is marked and the current one selected; words that are not in
// the page turn the box red. Escape closes the bar and gives the page its focus back.
class FindBar : public QWidget
{
    Q_OBJECT

public:
    // Finds in target's text; the bar starts hidden.
    explicit FindBar(QTextEdit *target, QWidget *parent = nullptr);
    ~FindBar() override = default;

    // The platform's Find, Find Next and Find Previous keys on page, for while the focus is
    // anywhere in it, so the key goes to the page in front.
    void addShortcutsTo(QWidget *page);

    // Shows the bar with its words selected; a short selection in the page becomes the words.
    void openBar();
    void closeBar();
    void findNext();
    void findPrevious();

    QString words() const;
    void setWords(const QString &words);
    void setMatchCase(bool matchCase);
    // How many matches the page holds (counted up to kMaxMatches) and which is current
    // (1-based; 0 when none is).
    int matchCount() const { return int(m_matches.size()); }
    int currentMatch() const { return m_current + 1; }
    // True while there are words and the page does not hold them.
    bool isNotFound() const;

    // The most matches counted; a page holding more says so.
    static constexpr int kMaxMatches = 1000000;
    // The most matches marked at a time, those around the current one: marking every "e" of
    // a long book would slow each key down.
    static constexpr int kMaxMarks = 1000;
    // Where words start in text, in order, without overlaps; at most limit of them.
    static QList<int> matchPositions(const QString &text, const QString &words,
                                     Qt::CaseSensitivity sensitivity, int limit = kMaxMatches);
    // The index in matches of the match to go to from position from: the first at or after it,
    // or going back the last before it, wrapping around; -1 when there are none.
    static int nextMatch(const QList<int> &matches, int from, bool backward);
    // "2 of 5", "2 of 1000+" or "Not found"; empty without words.
    static QString statusText(int current, int count, bool capped, bool hasWords);

signals:
    void closed();

private:
    void showOnItsPage();
    // Looks again for the words in the page and goes to the match from position from.
    void search(int from, bool backward);
    // The matches of the words in the page's text, read again only after it changed.
    void collectMatches();
    // Takes the page's text again after it changed, keeping the current match where it can.
    void refresh();
    void showMatch();
    void markMatches();
    void clearMarks();
    void updateStatus();

    QTextEdit *m_target = nullptr;

    // Widgets, owned through the parent chain
    QLineEdit *m_words = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QCheckBox *m_matchCase = nullptr;
    QLabel *m_status = nullptr;
    QTimer *m_refresh = nullptr;

    // The page's text as last read, and the words and case its matches were found with
    QString m_text;
    QString m_foldedText; // the same text folded, once a search in any case needs it
    bool m_textStale = true;
    QString m_matchedWords;
    bool m_matchedCase = false;
    // Match positions in the page's text and the one shown
    QList<int> m_matches;
    int m_current = -1;
    bool m_capped = false;
};

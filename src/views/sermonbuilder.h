#pragma once

#include "data/preferences.h"
#include "sermon/sermonfilewatch.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QTextCursor>
#include <QWidget>

#include <optional>

class QAction;
class QDateEdit;
class FindBar;
class QDoubleSpinBox;
class QFileSystemWatcher;
class QFont;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPagedPaintDevice;
class QTabWidget;
class QTextCharFormat;
class QTextEdit;
class QTimer;
class QToolBar;
class SermonDiskBar;
class SermonPrep;
namespace SermonFiles {
struct Metadata;
}

// The tab page a sermon manuscript is written on: its own menu bar, the manuscript with a
// formatting toolbar and the sermon data, and the preparation sheet on a second inner tab.
// Typing a reference in square brackets replaces it by the verse text; one that cannot be
// quoted stays as typed, marked, and is tried again once it has been edited.
class SermonBuilder : public QWidget
{
    Q_OBJECT

public:
    explicit SermonBuilder(QWidget *parent = nullptr);
    ~SermonBuilder() override = default;

    // True when the manuscript or the prep sheet changed since the sermon was last loaded
    // or saved.
    bool isModified() const { return m_modified; }
    SermonPrep *sermonPrep() const { return m_prep; }
    void showPrepSheet();
    // The bar that finds words in the manuscript (Find, Find Next and Find Previous keys).
    FindBar *findBar() const { return m_findBar; }
    // Appends a paragraph; text that looks like rich text is taken as HTML.
    void insertText(const QString &text);
    // Inserts HTML where the manuscript's cursor stands, on a line of its own, and leaves the
    // cursor after it.
    void insertAtCursor(const QString &html);

    // The translation chosen for quotations; empty means the preferred installed one.
    // Resolved at each quotation, so a removed translation falls back.
    void setQuotationTranslation(const QString &chosen);
    // Quotations name the translation after the reference: "(John 3:16, KJV)".
    void setNameTranslationInQuotations(bool name) { m_nameTranslationInQuotations = name; }
    // The installed translation quotations come from now; empty when none is.
    QString quotationTranslation() const;
    // Why a bracketed reference stays as typed, for the status line.
    static QString quotationFailure(const QString &reference, const QString &translation);
    // Chapters longer than this are quoted whole only after a question.
    static constexpr int kLongChapterVerses = 40;
    // The manuscript and the prep sheet as plain text, for the assistant's context.
    QString currentText() const;
    QString currentFilePath() const { return m_currentFilePath; }
    // The title typed in the sermon data.
    QString title() const;

    // Replaces the manuscript by the prep template, asking first when unsaved work would
    // be lost.
    void applyPrepTemplate();

    // ---- files (sermonbuilder_files.cpp) ----
    // Saves to the current file, asking for an .odt name when there is none or when the
    // current file is not an .odt; true when the file was written.
    bool saveSermon();
    // Always asks for an .odt name; true when the file was written.
    bool saveAsOdt();
    // Writes the sermon as an OpenDocument package with its metadata. The old file is only
    // replaced once the new one is complete; a failure is shown and leaves the sermon
    // modified.
    bool saveToFile(const QString &path);
    // Opens an .odt, .html or plain-text sermon; an unreadable file changes nothing (false).
    bool loadSermon(const QString &path);
    // The PDF and the printout share the pulpit layout and its options.
    void exportToPdf();
    // Opens a print preview in the pulpit layout, with its options beside the pages.
    void printSermon();

signals:
    void titleChanged(const QString &title);
    void newSermonRequested();
    // A typed reference could not be quoted; once for each failure in a row.
    void quotationFailed(const QString &message);
    // Another version of this sermon (a sync engine's conflict copy, or the builder's own
    // text kept beside a changed file) is to be opened in a builder tab of its own.
    void openSermonRequested(const QString &path);

public slots:
    void onLoadClicked();

private slots:
    void onBold();
    void onItalic();
    void onUnderline();
    void onFontChanged(const QFont &font);
    void onFontSizeChanged(double size);
    void onBullets();

public slots:
    void updateCharFormat(const QTextCharFormat &format);
    // Records the current file at the top of "Recent Sermons" and rebuilds the submenu.
    void updateRecentFiles();

private slots:
    void openRecentFile();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct BracketMark
    {
        int start = 0;
        int end = 0;
        QString reason;
    };

    void onManuscriptChanged();
    // Tries each edited bracket the cursor has left; then marks the failed ones.
    void tryEditedBrackets();
    // Quotes the bracket at start..end; false with the reason when it stays as typed.
    bool quoteBracket(int start, int end, const QString &reference, QString *failure);
    void showBracketFailures();
    void onSendToManuscript(const QString &html);
    void onPrepSheetChanged();
    // Reads an .odt into the manuscript; record gets the sermon's data when the file holds
    // any (our own record, else the package's meta.xml). False when nothing could be read.
    bool importOdt(const QString &path, std::optional<SermonFiles::Metadata> *record);
    // Builds the sermon file and puts it in place; false with the reason for the user.
    bool writeSermonFile(const QString &path, QString *reason);
    // Paints the sermon in the pulpit layout; the number of pages, 0 on failure.
    int printPulpit(QPagedPaintDevice *device, const Preferences::Pulpit &pulpit);

    // ---- the file on disk (sermonbuilder_files.cpp) ----
    enum class DiskState { InStep, Changed, Removed };
    // Takes path as the file the builder holds, with the contents in stamp, and watches it.
    void followFile(const QString &path, const SermonFileWatch::FileStamp &stamp);
    // Watches the file and its folder: sync engines replace a file by a rename, after which
    // the file is a new one to the system.
    void watchFile();
    // Runs once changes on disk have settled: compares the file with what was last read or
    // written and looks for conflict copies.
    void followDisk();
    bool readsAsSermon(const QString &path);
    void showChangedBar();
    void onDiskBarButton(const QString &id);
    void reloadFromDisk();
    // Saves the builder's text as a copy beside the changed file and goes on with the copy.
    void keepMine();
    // Writes the builder's text under a free name beside the open file; its path, or empty
    // after telling the user why not.
    QString saveOwnCopy();
    // Shows the next conflict copy of the open sermon not offered yet.
    void offerConflictCopy();

    // Sermon data
    QLineEdit *m_titleEdit = nullptr;
    QLineEdit *m_subjectEdit = nullptr;
    QLineEdit *m_passageEdit = nullptr;
    QDateEdit *m_dateEdit = nullptr;
    // Manuscript and its controls
    QTextEdit *m_editor = nullptr;
    QLabel *m_statusLine = nullptr;
    FindBar *m_findBar = nullptr;
    QToolBar *m_toolbar = nullptr;
    QMenu *m_recentMenu = nullptr;
    QFontComboBox *m_fontCombo = nullptr;
    QDoubleSpinBox *m_sizeSpin = nullptr;
    QAction *m_boldAction = nullptr;
    QAction *m_italicAction = nullptr;
    QAction *m_underlineAction = nullptr;
    QAction *m_bulletsAction = nullptr;
    // Messages about the file on disk: its changes, and other versions of it
    SermonDiskBar *m_diskBar = nullptr;
    SermonDiskBar *m_copyBar = nullptr;
    // Inner tabs
    QTabWidget *m_tabs = nullptr;
    SermonPrep *m_prep = nullptr;
    // State
    bool m_modified = false;
    QString m_currentFilePath;
    // The file on disk: what was last read from it or written to it
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_settle = nullptr;
    QString m_knownPath;
    SermonFileWatch::FileStamp m_known;
    DiskState m_diskState = DiskState::InStep;
    // Set while the builder reads or writes a file itself; changes then wait.
    int m_diskBusy = 0;
    // Conflict copies offered already, by file name; the one the bar shows now.
    QStringList m_offeredCopies;
    QString m_shownCopy;
    // The other version an information bar offers to open.
    QString m_otherVersion;
    // Undo steps seen by the last change; fewer now means the change was an undo.
    int m_undoSteps = 0;
    QString m_quotationTranslation;
    bool m_nameTranslationInQuotations = false;
    // The failure said last, so retyping the same "]" does not report it again.
    QString m_quotationFailure;
    // Where the last edit was: first and last position after it, -1 when none is pending.
    int m_changeStart = -1;
    int m_changeEnd = -1;
    bool m_changeIsTyping = false;
    // Brackets edited and not tried yet, each by a position inside it that moves with the text.
    QList<QTextCursor> m_editedBrackets;
    // Brackets that stay as typed: their text ("[John 99:1]") and why.
    QList<QPair<QString, QString>> m_failedBrackets;
    // Where the failed brackets stand now, for their tooltips.
    QList<BracketMark> m_marks;
};

#include "app/addbookswindow.h"

#include "data/biblemanager.h"
#include "data/commentarymanager.h"
#include "data/datafolder.h"
#include "data/dictionarymanager.h"
#include "platform/platform.h"
#include "ui/palette.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const char *const kWindowTitle = "Add Books";
const char *const kIntroText =
    "Bibles, commentaries and dictionaries installed for SWORD on this computer can be added "
    "to your shelf. Added books appear in the pickers at once.";
const char *const kLookingText = "Looking for installed books...";
const char *const kNoBooksText =
    "No SWORD books are installed on this computer. Bibles, commentaries and dictionaries come "
    "in Debian's packages sword-text-* (Bibles), sword-comm-* (commentaries) and sword-dict-* "
    "(dictionaries), for example: sudo apt-get install sword-text-web sword-comm-mhcc "
    "sword-dict-naves. Install some, then press Refresh.";
const char *const kNoToolText =
    "Books cannot be added here: the import tool %1 was not found next to Verantis. Install "
    "the complete program, then open this window again.";
const char *const kListFailedText = "The installed books could not be listed: %1";
const char *const kCancelledText = "Cancelled";
const char *const kFolderFailedText = "The folder %1 could not be created.";
const char *const kStartFailedText = "The import tool could not be started: %1";
const char *const kCrashedText = "The import tool stopped unexpectedly.";
const char *const kExitCodeText = "The import failed (exit code %1).";
const char *const kNoFileText = "The import tool wrote no book.";
const char *const kMoveFailedText = "The book could not be put on the shelf: %1";

const char *const kTitleStyle = "font-size: 18px; font-weight: bold; color: " THEME_LINK ";";
const char *const kIntroStyle = "color: " THEME_TEXT_SOFT ";";
const char *const kMessageStyle = "QLabel { background-color: " THEME_PANEL "; color: " THEME_TEXT
                                  "; border-left: 4px solid " THEME_ACCENT "; "
                                  "padding: 10px; }";
const char *const kListStyle =
    "QTreeWidget { background-color: " THEME_PANEL "; color: " THEME_TEXT_SOFT "; border: none; } "
    "QTreeWidget::item { padding: 4px; } "
    "QWidget[bookRow=\"true\"], QLabel#bookStatus { background-color: transparent; } "
    "QWidget[bookRow=\"true\"] QPushButton { padding: 3px 16px; } "
    "QHeaderView::section { background-color: " THEME_RAISED "; color: " THEME_TEXT_SOFT
    "; border: none; "
    "padding: 4px; }";
const char *const kOnShelfStyle = "color: " THEME_MUTED_PANEL ";";
const char *const kAddedStyle = "color: " THEME_SUCCESS "; font-weight: bold;";
const char *const kErrorStyle = "color: " THEME_ERROR ";";
const char *const kProgressStyle =
    "QProgressBar { background-color: " THEME_BASE "; color: " THEME_TEXT_BRIGHT
    "; border: 1px solid " THEME_BORDER "; "
    "text-align: center; } QProgressBar::chunk { background-color: " THEME_ACCENT "; }";
const char *const kGroupColor = THEME_LINK;

constexpr int kStatusColumn = 2;
// Tries at a free file name made from the book's own names before plain numbered ones.
constexpr int kNamedAttempts = 10;
constexpr int kProgressWidth = 160;
// Room for the buttons beside the list's own padding around each row.
constexpr int kRowPadding = 10;
constexpr int kStatusWidth = 300;
constexpr int kMaxNameWidth = 240;
// Standard error is only read for its message.
constexpr qsizetype kMaxErrorBytes = 64 * 1024;

QString &defaultTool()
{
    static QString tool;
    return tool;
}

QString groupTitle(BookShelf::Kind kind)
{
    switch (kind) {
    case BookShelf::Kind::Bible:
        return QCoreApplication::translate("AddBooksWindow", "Bibles");
    case BookShelf::Kind::Commentary:
        return QCoreApplication::translate("AddBooksWindow", "Commentaries");
    case BookShelf::Kind::Dictionary:
        break;
    }
    return QCoreApplication::translate("AddBooksWindow", "Dictionaries and lexicons");
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

AddBooksWindow::AddBooksWindow(QWidget *parent, const QString &importTool)
    : QWidget(parent, Qt::Window)
{
    m_tool = importTool;
    if (m_tool.isEmpty())
        m_tool = defaultTool();
    if (m_tool.isEmpty())
        m_tool = QCoreApplication::applicationDirPath() + QStringLiteral("/verantis-import")
            + Platform::executableSuffix();

    setWindowTitle(tr(kWindowTitle));
    resize(860, 560);

    // Setup the texts above the list
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto *title = plainLabel(tr(kWindowTitle), this);
    title->setStyleSheet(QLatin1String(kTitleStyle));
    layout->addWidget(title);
    auto *intro = plainLabel(tr(kIntroText), this);
    intro->setWordWrap(true);
    intro->setStyleSheet(QLatin1String(kIntroStyle));
    layout->addWidget(intro);
    m_message = plainLabel(QString(), this);
    m_message->setObjectName(QStringLiteral("addBooksMessage"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setStyleSheet(QLatin1String(kMessageStyle));
    m_message->hide();
    layout->addWidget(m_message);

    // Setup the list: a group per kind, a row per module
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("bookList"));
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({tr("Book"), tr("Description"), QString()});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setStyleSheet(QLatin1String(kListStyle));
    m_list->header()->setStretchLastSection(false);
    // Sized to the names when the list is filled, up to a limit (see fillList).
    m_list->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    m_list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(kStatusColumn, QHeaderView::Fixed);
    m_list->header()->resizeSection(kStatusColumn, kStatusWidth);
    layout->addWidget(m_list, 1);

    // Setup the buttons
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_refreshButton = new QPushButton(tr("Refresh"), this);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    connect(m_refreshButton, &QPushButton::clicked, this, &AddBooksWindow::refresh);
    buttons->addWidget(m_refreshButton);
    auto *closeButton = new QPushButton(tr("Close"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
}

AddBooksWindow::~AddBooksWindow()
{
    // The window goes with the main window; an import still running must not leave a half
    // book behind.
    if (m_importProcess) {
        m_importProcess->disconnect(this);
        m_importProcess->kill();
        m_importProcess->waitForFinished();
        removeLeftovers();
    }
    if (m_listProcess) {
        m_listProcess->disconnect(this);
        m_listProcess->kill();
        m_listProcess->waitForFinished();
    }
}

void AddBooksWindow::setDefaultImportTool(const QString &path)
{
    defaultTool() = path;
}

bool AddBooksWindow::isImporting() const
{
    return m_importProcess != nullptr;
}

void AddBooksWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        refresh();
}

void AddBooksWindow::showMessage(const QString &text)
{
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

void AddBooksWindow::refresh()
{
    if (m_listProcess || m_importProcess)
        return;
    m_list->clear();
    m_rows.clear();

    if (!QFileInfo(m_tool).isExecutable()) {
        showMessage(tr(kNoToolText).arg(QDir::toNativeSeparators(m_tool)));
        return;
    }
    showMessage(tr(kLookingText));
    m_refreshButton->setEnabled(false);
    m_listProcess = new QProcess(this);
    connect(m_listProcess, &QProcess::finished, this, &AddBooksWindow::onListFinished);
    connect(m_listProcess, &QProcess::errorOccurred, this, &AddBooksWindow::onListError);
    BookShelf::startTool(*m_listProcess, m_tool, BookShelf::listArguments());
}

void AddBooksWindow::onListError(QProcess::ProcessError error)
{
    // A tool that ran and failed reports through finished().
    if (error != QProcess::FailedToStart || !m_listProcess)
        return;
    showMessage(tr(kListFailedText).arg(m_listProcess->errorString()));
    m_listProcess->deleteLater();
    m_listProcess = nullptr;
    m_refreshButton->setEnabled(true);
}

void AddBooksWindow::onListFinished(int exitCode, QProcess::ExitStatus status)
{
    if (!m_listProcess)
        return;
    const QByteArray out = m_listProcess->readAllStandardOutput();
    const QByteArray err = m_listProcess->readAllStandardError();
    m_listProcess->deleteLater();
    m_listProcess = nullptr;
    m_refreshButton->setEnabled(true);

    if (status != QProcess::NormalExit || exitCode != 0) {
        QString reason = BookShelf::errorText(err);
        if (reason.isEmpty())
            reason =
                status == QProcess::NormalExit ? tr(kExitCodeText).arg(exitCode) : tr(kCrashedText);
        showMessage(tr(kListFailedText).arg(reason));
        return;
    }
    const QList<BookShelf::Module> modules = BookShelf::parseModuleList(out);
    if (modules.isEmpty()) {
        showMessage(tr(kNoBooksText));
        return;
    }
    showMessage(QString());
    fillList(modules);
}

void AddBooksWindow::fillList(const QList<BookShelf::Module> &modules)
{
    using BookShelf::Kind;
    for (const Kind kind : {Kind::Bible, Kind::Commentary, Kind::Dictionary}) {
        QList<BookShelf::Module> ofKind;
        for (const BookShelf::Module &module : modules) {
            if (module.kind == kind)
                ofKind << module;
        }
        if (ofKind.isEmpty())
            continue;
        const QSet<QString> onShelf =
            BookShelf::modulesOnShelf(dataFolders(BookShelf::folderName(kind)));

        auto *group = new QTreeWidgetItem(m_list, {groupTitle(kind)});
        group->setFirstColumnSpanned(true);
        QFont bold = group->font(0);
        bold.setBold(true);
        group->setFont(0, bold);
        group->setForeground(0, QColor(QLatin1String(kGroupColor)));
        for (const BookShelf::Module &module : std::as_const(ofKind))
            addRow(group, module, onShelf.contains(module.name.toLower()));
        group->setExpanded(true);
    }
    // A long module name is cut short with "..." (the full name is its tool tip) instead of
    // pushing the Add buttons out of view.
    m_list->resizeColumnToContents(0);
    if (m_list->columnWidth(0) > kMaxNameWidth)
        m_list->setColumnWidth(0, kMaxNameWidth);
}

void AddBooksWindow::addRow(QTreeWidgetItem *group, const BookShelf::Module &module, bool onShelf)
{
    // Module names and descriptions come from the installed modules' files: plain text only.
    auto *item = new QTreeWidgetItem(group, {module.name, module.description});
    // Tool tips would read markup as such; escaped, they show the words as they are.
    item->setToolTip(0, QStringLiteral("<p>%1</p>").arg(module.name.toHtmlEscaped()));
    if (!module.description.isEmpty())
        item->setToolTip(1, QStringLiteral("<p>%1</p>").arg(module.description.toHtmlEscaped()));

    auto *cell = new QWidget(m_list);
    cell->setObjectName(QStringLiteral("book-") + module.name);
    cell->setProperty("bookRow", true);
    auto *cellLayout = new QHBoxLayout(cell);
    cellLayout->setContentsMargins(4, 0, 4, 0);
    cellLayout->setSpacing(6);

    Row row;
    row.module = module;
    row.item = item;
    row.status = plainLabel(QString(), cell);
    row.status->setObjectName(QStringLiteral("bookStatus"));
    cellLayout->addWidget(row.status, 1);
    row.progress = new QProgressBar(cell);
    row.progress->setObjectName(QStringLiteral("importProgress"));
    row.progress->setRange(0, 100);
    row.progress->setFixedWidth(kProgressWidth);
    row.progress->setStyleSheet(QLatin1String(kProgressStyle));
    cellLayout->addWidget(row.progress);
    row.cancel = new QPushButton(tr("Cancel"), cell);
    row.cancel->setObjectName(QStringLiteral("cancelButton"));
    cellLayout->addWidget(row.cancel);
    row.add = new QPushButton(tr("Add"), cell);
    row.add->setObjectName(QStringLiteral("addButton"));
    cellLayout->addWidget(row.add);

    const int index = int(m_rows.size());
    connect(row.add, &QPushButton::clicked, this, [this, index] { startImport(index); });
    connect(row.cancel, &QPushButton::clicked, this, &AddBooksWindow::cancelImport);

    m_rows.append(row);
    m_list->setItemWidget(item, kStatusColumn, cell);
    setRowState(m_rows.last(), onShelf ? RowState::OnShelf : RowState::Available);
}

void AddBooksWindow::setRowState(Row &row, RowState state, const QString &text)
{
    const bool importing = state == RowState::Importing;
    const bool addable =
        state == RowState::Available || state == RowState::Failed || state == RowState::Cancelled;
    row.progress->setVisible(importing);
    row.cancel->setVisible(importing);
    row.add->setVisible(addable);
    row.add->setEnabled(!m_importProcess);

    QString status;
    QString style;
    switch (state) {
    case RowState::Available:
    case RowState::Importing:
        break;
    case RowState::OnShelf:
        status = tr(kOnShelfText);
        style = QLatin1String(kOnShelfStyle);
        break;
    case RowState::Added:
        status = tr(kAddedText);
        style = QLatin1String(kAddedStyle);
        break;
    case RowState::Failed:
        status = text;
        style = QLatin1String(kErrorStyle);
        break;
    case RowState::Cancelled:
        status = tr(kCancelledText);
        style = QLatin1String(kOnShelfStyle);
        break;
    }
    row.status->setText(status);
    row.status->setStyleSheet(style);
    row.status->setWordWrap(state == RowState::Failed);
    // A long error is read in full in the tool tip; escaped, since it quotes outside text.
    row.status->setToolTip(state == RowState::Failed
                               ? QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped())
                               : QString());
    if (importing)
        row.progress->setValue(0);

    // Every row has room for a button; a wrapped error makes its row taller.
    QWidget *cell = row.status->parentWidget();
    const int width = m_list->header()->sectionSize(kStatusColumn);
    const int height =
        cell->hasHeightForWidth() ? cell->heightForWidth(width) : cell->sizeHint().height();
    row.item->setSizeHint(kStatusColumn,
                          QSize(width, qMax(height, row.add->sizeHint().height()) + kRowPadding));
}

void AddBooksWindow::startImport(int rowIndex)
{
    if (m_importProcess || m_listProcess || rowIndex < 0 || rowIndex >= m_rows.size())
        return;
    Row &row = m_rows[rowIndex];
    const BookShelf::Module module = row.module;

    const QString folder = userDataFolder(BookShelf::folderName(module.kind));
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        setRowState(row, RowState::Failed,
                    tr(kFolderFailedText).arg(QDir::toNativeSeparators(folder)));
        return;
    }
    m_targetPath = freeTarget(module, folder);
    // The tool writes next to the place the book takes, under a name no store reads; the
    // book moves in only once the tool has finished well.
    m_tempPath = BookShelf::importPartPath(folder);
    m_importRow = rowIndex;
    m_importOut.clear();
    m_importErr.clear();
    m_cancelled = false;

    m_importProcess = new QProcess(this);
    connect(m_importProcess, &QProcess::readyReadStandardOutput, this,
            &AddBooksWindow::onImportOutput);
    connect(m_importProcess, &QProcess::readyReadStandardError, this, [this] {
        const QByteArray bytes = m_importProcess->readAllStandardError();
        if (m_importErr.size() < kMaxErrorBytes)
            m_importErr += bytes.left(kMaxErrorBytes - m_importErr.size());
    });
    connect(m_importProcess, &QProcess::finished, this, &AddBooksWindow::onImportFinished);
    connect(m_importProcess, &QProcess::errorOccurred, this, &AddBooksWindow::onImportError);

    setRowState(row, RowState::Importing);
    for (Row &other : m_rows)
        other.add->setEnabled(false);
    m_refreshButton->setEnabled(false);

    // The module name is one of the listed ones and goes to the tool as an argument of its
    // own, after "--"; no shell ever sees it.
    BookShelf::startTool(*m_importProcess, m_tool, BookShelf::importArguments(module, m_tempPath));
}

void AddBooksWindow::cancelImport()
{
    if (!m_importProcess)
        return;
    m_cancelled = true;
    m_importProcess->kill();
}

void AddBooksWindow::onImportOutput()
{
    if (!m_importProcess)
        return;
    m_importOut += m_importProcess->readAllStandardOutput();
    qsizetype end;
    while ((end = m_importOut.indexOf('\n')) >= 0) {
        const int percent = BookShelf::progressOf(m_importOut.left(end));
        m_importOut.remove(0, end + 1);
        if (percent >= 0 && m_importRow >= 0)
            m_rows[m_importRow].progress->setValue(percent);
    }
    // A tool that never ends a line must not grow the buffer without bound.
    if (m_importOut.size() > kMaxErrorBytes)
        m_importOut.clear();
}

void AddBooksWindow::onImportError(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart || !m_importProcess)
        return;
    finishImport(false, tr(kStartFailedText).arg(m_importProcess->errorString()));
}

void AddBooksWindow::onImportFinished(int exitCode, QProcess::ExitStatus status)
{
    if (!m_importProcess)
        return;
    m_importErr += m_importProcess->readAllStandardError().left(kMaxErrorBytes);
    if (m_cancelled) {
        finishImport(false, QString());
        return;
    }
    if (status != QProcess::NormalExit) {
        finishImport(false, tr(kCrashedText));
        return;
    }
    if (exitCode != 0) {
        const QString reason = BookShelf::errorText(m_importErr);
        finishImport(false, reason.isEmpty() ? tr(kExitCodeText).arg(exitCode) : reason);
        return;
    }
    if (QFileInfo(m_tempPath).size() <= 0) {
        finishImport(false, tr(kNoFileText));
        return;
    }
    QFile book(m_tempPath);
    if (!book.rename(m_targetPath)) {
        finishImport(false, tr(kMoveFailedText).arg(book.errorString()));
        return;
    }
    finishImport(true, QString());
}

void AddBooksWindow::finishImport(bool succeeded, const QString &error)
{
    QProcess *process = m_importProcess;
    m_importProcess = nullptr;
    process->disconnect(this);
    process->deleteLater();

    const BookShelf::Kind kind = m_rows.value(m_importRow).module.kind;
    if (!succeeded)
        removeLeftovers();
    else
        registerBook(kind, QFileInfo(m_targetPath).absolutePath());

    if (m_importRow >= 0 && m_importRow < m_rows.size()) {
        Row &row = m_rows[m_importRow];
        if (succeeded)
            setRowState(row, RowState::Added);
        else if (m_cancelled)
            setRowState(row, RowState::Cancelled);
        else
            setRowState(row, RowState::Failed, error);
    }
    for (Row &row : m_rows)
        row.add->setEnabled(true);
    m_refreshButton->setEnabled(true);
    m_importRow = -1;
    m_tempPath.clear();
    m_targetPath.clear();
    m_cancelled = false;

    if (succeeded)
        emit booksAdded();
}

void AddBooksWindow::removeLeftovers() const
{
    if (m_tempPath.isEmpty())
        return;
    QFile::remove(m_tempPath);
    // The tool's own temporary file, when it was stopped before it could drop it.
    const QFileInfo temp(m_tempPath);
    QDir folder = temp.absoluteDir();
    const QStringList leftovers =
        folder.entryList({temp.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    for (const QString &name : leftovers)
        folder.remove(name);
}

void AddBooksWindow::registerBook(BookShelf::Kind kind, const QString &folder)
{
    switch (kind) {
    case BookShelf::Kind::Bible:
        BibleManager::instance()->scanTranslations(folder);
        break;
    case BookShelf::Kind::Commentary:
        CommentaryManager::instance()->scanCommentaries(folder);
        break;
    case BookShelf::Kind::Dictionary:
        DictionaryManager::instance()->scanDictionaries(folder);
        break;
    }
}

QString AddBooksWindow::freeTarget(const BookShelf::Module &module, const QString &folder) const
{
    const QString stem = BookShelf::fileStem(module.description, module.name);
    const QString moduleStem = BookShelf::fileStem(QString(), module.name);
    const QDir dir(folder);
    for (int attempt = 1;; ++attempt) {
        QString candidate = stem;
        if (attempt > 1)
            candidate += QStringLiteral(" (%1)").arg(moduleStem);
        if (attempt > 2)
            candidate += QStringLiteral(" %1").arg(attempt - 1);
        // Names holding "EASTON" or "TCT" all register as one dictionary, whatever follows.
        if (attempt > kNamedAttempts)
            candidate = QStringLiteral("Added book %1").arg(attempt - kNamedAttempts);
        const QString fileName = candidate + QStringLiteral(".xml");
        if (dir.exists(fileName))
            continue;
        // A book registers under a name taken from its file name; one that is taken already
        // would keep the new book out of the pickers.
        bool taken = false;
        if (module.kind == BookShelf::Kind::Bible)
            taken = BibleManager::instance()->getTranslationNames().contains(
                BibleManager::translationNameForFile(fileName));
        else if (module.kind == BookShelf::Kind::Dictionary)
            taken = DictionaryManager::instance()->getDictionaryNames().contains(
                DictionaryManager::dictionaryNameForFile(fileName));
        if (!taken)
            return dir.filePath(fileName);
    }
}

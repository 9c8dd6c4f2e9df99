/*
 * A window that lists the book modules installed on the computer, grouped as Bibles, commentaries
 * and dictionaries, and lets the user add them one at a time to the shelf. Listing and importing
 * go through a BookImport child whose signals drive the view. refresh clears the rows and asks for
 * the list, and onModulesListed fills it. An Add click starts an import whose progress and outcome
 * land on the row recorded in m_importRow. While a listing or import runs, refresh and startImport
 * refuse to act and their buttons are disabled, so only one import runs at a time.
 */
#include "app/addbookswindow.h"

#include "data/datafolder.h"
#include "data/dictionarymanager.h"
#include "platform/platform.h"
#include "style/palette.h"

#include <QCoreApplication>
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
// Shown in place of the list when the listing succeeds but finds no modules.
const char *const kNoBooksText =
    "No SWORD books are installed on this computer. Bibles, commentaries and dictionaries come "
    "in Debian's packages sword-text-* (Bibles), sword-comm-* (commentaries) and sword-dict-* "
    "(dictionaries), for example: sudo apt-get install sword-text-web sword-comm-mhcc "
    "sword-dict-naves. Install some, then press Refresh.";
const char *const kCancelledText = "Cancelled";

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

// The third column shows no text. Each row puts a widget there holding its status label, progress
// bar, Cancel and Add.
constexpr int kStatusColumn = 2;
constexpr int kProgressWidth = 160;
// Room for the buttons beside the list's own padding around each row.
constexpr int kRowPadding = 10;
constexpr int kStatusWidth = 300;
constexpr int kMaxNameWidth = 240;

// Bible and Commentary return their own titles. Dictionary breaks out to the final return, which
// also covers any value outside the enum, so a title is always returned.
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

// Plain text, so names, descriptions and error texts taken from outside are never read as markup.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// Builds the window top to bottom (title, intro, hidden message, list, buttons) and connects the
// service. The listing is not started here but when the window is first shown.
AddBooksWindow::AddBooksWindow(QWidget *parent, const QString &importTool)
    : QWidget(parent, Qt::Window), m_import(new BookImport(importTool, this))
{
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
    // Hidden until showMessage gets a non-empty text, so it takes no room above the list.
    m_message->hide();
    layout->addWidget(m_message);

    // Setup the list: a group per kind, a row per module
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("bookList"));
    m_list->setColumnCount(3);
    // The third header is blank because that column only hosts the row widgets.
    m_list->setHeaderLabels({tr("Book"), tr("Description"), QString()});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setStyleSheet(QLatin1String(kListStyle));
    // Since the last section does not stretch, the description column takes the slack. The status
    // column stays at kStatusWidth, which setRowState uses to size a wrapped error.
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

    // Setup the service's reports
    connect(m_import, &BookImport::modulesListed, this, &AddBooksWindow::onModulesListed);
    connect(m_import, &BookImport::listFailed, this, &AddBooksWindow::onListFailed);
    connect(m_import, &BookImport::progress, this, &AddBooksWindow::onProgress);
    // All three endings go through endImport, which clears m_importRow; a failure also carries its
    // error text into the row's status.
    connect(m_import, &BookImport::imported, this, [this] { endImport(RowState::Added); });
    connect(m_import, &BookImport::cancelled, this, [this] { endImport(RowState::Cancelled); });
    connect(m_import, &BookImport::failed, this,
            [this](const BookShelf::Module &, const QString &error) {
                endImport(RowState::Failed, error);
            });
}

// The service, a child, stops an import still running and removes its files.
AddBooksWindow::~AddBooksWindow() = default;

bool AddBooksWindow::isImporting() const
{
    return m_import->isImporting();
}

void AddBooksWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shows from the window system, such as restoring a minimised window, keep the list; only a
    // show the program asks for reloads it.
    if (!event->spontaneous())
        refresh();
}

void AddBooksWindow::showMessage(const QString &text)
{
    m_message->setText(text);
    // An empty text hides the label again.
    m_message->setVisible(!text.isEmpty());
}

void AddBooksWindow::refresh()
{
    // Refused while a listing or import runs. Clearing m_rows then would leave m_importRow
    // pointing at a row that is gone or replaced.
    if (m_import->isListing() || m_import->isImporting())
        return;
    m_list->clear();
    m_rows.clear();
    showMessage(tr(kLookingText));
    m_refreshButton->setEnabled(false);
    // The answer arrives later through modulesListed or listFailed, and both handlers re-enable
    // Refresh.
    m_import->listModules();
}

void AddBooksWindow::onListFailed(const QString &message)
{
    showMessage(message);
    m_refreshButton->setEnabled(true);
}

void AddBooksWindow::onModulesListed(const QList<BookShelf::Module> &modules)
{
    m_refreshButton->setEnabled(true);
    if (modules.isEmpty()) {
        // An empty list is not an error; the message explains how to install modules and try
        // again.
        showMessage(tr(kNoBooksText));
        return;
    }
    showMessage(QString());
    fillList(modules);
}

void AddBooksWindow::fillList(const QList<BookShelf::Module> &modules)
{
    using BookShelf::Kind;
    // Groups appear in this fixed order, and a kind with no modules gets no group.
    for (const Kind kind : {Kind::Bible, Kind::Commentary, Kind::Dictionary}) {
        QList<BookShelf::Module> ofKind;
        for (const BookShelf::Module &module : modules) {
            if (module.kind == kind)
                ofKind << module;
        }
        if (ofKind.isEmpty())
            continue;
        // The names already on this kind's shelf folders; each module is looked up with its name
        // lowered.
        const QSet<QString> onShelf =
            BookShelf::modulesOnShelf(dataFolders(BookShelf::folderName(kind)));

        auto *group = new QTreeWidgetItem(m_list, {groupTitle(kind)});
        // The group row spans every column, so its title is not clipped to the first one.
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
    // For example, names needing 300 px get 240, and the description column stretches into the
    // rest.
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

    // The cell is parented to the list and named "book-" plus the module name, so each row's
    // controls sit in a distinctly named widget.
    auto *cell = new QWidget(m_list);
    cell->setObjectName(QStringLiteral("book-") + module.name);
    // Matches the bookRow rules in kListStyle, which give the cell a transparent background and
    // wider button padding.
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

    // The row's position in m_rows, taken before the append; the Add button passes it to
    // startImport.
    const int index = int(m_rows.size());
    connect(row.add, &QPushButton::clicked, this, [this, index] { startImport(index); });
    // Cancel goes straight to the service. The outcome comes back through the cancelled signal and
    // endImport.
    connect(row.cancel, &QPushButton::clicked, m_import, &BookImport::cancel);

    m_rows.append(row);
    m_list->setItemWidget(item, kStatusColumn, cell);
    // setRowState only reads the row's widget pointers, which the stored copy shares with the
    // local one.
    setRowState(m_rows.last(), onShelf ? RowState::OnShelf : RowState::Available);
}

void AddBooksWindow::setRowState(Row &row, RowState state, const QString &text)
{
    // Importing shows the progress bar and Cancel. Available, Failed and Cancelled show Add so the
    // book can be tried again. OnShelf and Added show neither.
    const bool importing = state == RowState::Importing;
    const bool addable =
        state == RowState::Available || state == RowState::Failed || state == RowState::Cancelled;
    row.progress->setVisible(importing);
    row.cancel->setVisible(importing);
    row.add->setVisible(addable);
    // In startImport this runs before the service starts, so Add is still enabled here; the loop
    // there then disables every Add itself.
    row.add->setEnabled(!m_import->isImporting());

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
    // Only an error wraps; the other statuses are short and stay on one line.
    row.status->setWordWrap(state == RowState::Failed);
    // A long error is read in full in the tool tip; escaped, since it quotes outside text.
    row.status->setToolTip(state == RowState::Failed
                               ? QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped())
                               : QString());
    // Reset so a new attempt does not start from the previous run's percentage.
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
    // Refused during a listing or another import, and for an index outside m_rows.
    if (m_import->isImporting() || m_import->isListing() || rowIndex < 0
        || rowIndex >= m_rows.size())
        return;
    // Set before start is called, since a failure reported during start already needs it to find
    // its row.
    m_importRow = rowIndex;
    setRowState(m_rows[rowIndex], RowState::Importing);
    for (Row &other : m_rows)
        other.add->setEnabled(false);
    m_refreshButton->setEnabled(false);
    // A shelf folder that cannot be made is reported (failed) before this returns.
    m_import->start(m_rows[rowIndex].module);
}

void AddBooksWindow::onProgress(int percent)
{
    // Bounds-checked because the index is kept across signals; -1 means no import is running.
    if (m_importRow >= 0 && m_importRow < m_rows.size())
        m_rows[m_importRow].progress->setValue(percent);
}

void AddBooksWindow::endImport(RowState state, const QString &error)
{
    if (m_importRow >= 0 && m_importRow < m_rows.size())
        setRowState(m_rows[m_importRow], state, error);
    // Reset even when the row was out of range, so later signals from the service touch no row.
    m_importRow = -1;
    // Every Add is enabled again, including those on rows whose state hides it; a hidden button
    // stays hidden.
    for (Row &row : m_rows)
        row.add->setEnabled(true);
    m_refreshButton->setEnabled(true);
}

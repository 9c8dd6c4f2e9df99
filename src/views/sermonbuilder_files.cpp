#include "views/sermonbuilder.h"

#include "data/atomicfile.h"
#include "data/notesfolder.h"
#include "data/syncconflicts.h"
#include "sermon/odtfile.h"
#include "sermon/sermonfiles.h"
#include "sermon/sermonpackage.h"
#include "sermon/sermonprint.h"
#include "sermon/sermonworkfolder.h"
#include "ui/dialogs.h"
#include "views/sermondiskbar.h"
#include "views/sermonprep.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QSettings>
#include <QShortcut>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <utility>

namespace {

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Where the main window keeps the preferences; the pulpit options are among them.
QSettings preferenceSettings()
{
    return QSettings(QStringLiteral("Verantis"), QStringLiteral("State"));
}

// Long enough to type "14" in a box without drawing the pages at "1".
constexpr int kRedrawDelayMs = 300;

// The pulpit options as a row of plainly named boxes; changed reports every change.
QWidget *pulpitOptionsBar(QWidget *parent, const Preferences::Pulpit &pulpit,
                          std::function<void(const Preferences::Pulpit &)> changed)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("pulpitOptions"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);

    auto *heading = new QLabel(SermonBuilder::tr("<b>Pulpit layout</b>"), bar);
    heading->setTextFormat(Qt::RichText);
    row->addWidget(heading);

    auto *size = new QDoubleSpinBox(bar);
    size->setObjectName(QStringLiteral("pulpitTextSize"));
    size->setRange(Preferences::Pulpit::kMinTextSize, Preferences::Pulpit::kMaxTextSize);
    size->setDecimals(1);
    size->setSingleStep(1);
    size->setSuffix(SermonBuilder::tr(" pt"));
    size->setValue(pulpit.textSize);
    auto *sizeLabel = new QLabel(SermonBuilder::tr("Text size:"), bar);
    sizeLabel->setBuddy(size);
    row->addWidget(sizeLabel);
    row->addWidget(size);

    auto *spacing = new QDoubleSpinBox(bar);
    spacing->setObjectName(QStringLiteral("pulpitLineSpacing"));
    spacing->setRange(Preferences::Pulpit::kMinLineSpacing, Preferences::Pulpit::kMaxLineSpacing);
    spacing->setDecimals(2);
    spacing->setSingleStep(0.25);
    spacing->setSuffix(SermonBuilder::tr(" lines"));
    spacing->setValue(pulpit.lineSpacing);
    auto *spacingLabel = new QLabel(SermonBuilder::tr("Line spacing:"), bar);
    spacingLabel->setBuddy(spacing);
    row->addWidget(spacingLabel);
    row->addWidget(spacing);

    auto *margins = new QDoubleSpinBox(bar);
    margins->setObjectName(QStringLiteral("pulpitMargins"));
    margins->setRange(0, Preferences::Pulpit::kMaxMarginMm);
    margins->setDecimals(0);
    margins->setSingleStep(5);
    margins->setSuffix(SermonBuilder::tr(" mm"));
    margins->setValue(pulpit.marginMm);
    auto *marginsLabel = new QLabel(SermonBuilder::tr("Margins:"), bar);
    marginsLabel->setBuddy(margins);
    row->addWidget(marginsLabel);
    row->addWidget(margins);

    auto *numbers = new QCheckBox(SermonBuilder::tr("Page numbers"), bar);
    numbers->setObjectName(QStringLiteral("pulpitPageNumbers"));
    numbers->setChecked(pulpit.pageNumbers);
    row->addWidget(numbers);

    auto *title = new QCheckBox(SermonBuilder::tr("Title and passage on every page"), bar);
    title->setObjectName(QStringLiteral("pulpitHeading"));
    title->setChecked(pulpit.heading);
    row->addWidget(title);
    row->addStretch(1);

    const auto report = [=] {
        Preferences::Pulpit chosen;
        chosen.textSize = size->value();
        chosen.lineSpacing = spacing->value();
        chosen.marginMm = margins->value();
        chosen.pageNumbers = numbers->isChecked();
        chosen.heading = title->isChecked();
        changed(chosen.bounded());
    };
    for (QDoubleSpinBox *box : {size, spacing, margins})
        QObject::connect(box, &QDoubleSpinBox::valueChanged, bar, report);
    for (QCheckBox *box : {numbers, title})
        QObject::connect(box, &QCheckBox::toggled, bar, report);
    return bar;
}

// Where sermons are saved unless the user picks another folder: Sermons in the notes folder,
// made when missing.
QString sermonsFolder()
{
    const QString folder = NotesFolder::sermonsFolder();
    QDir().mkpath(folder);
    return folder;
}

// A title as a file name: no folder separators or characters file systems refuse.
QString fileNameFromTitle(const QString &title)
{
    static const QRegularExpression unsafe(QStringLiteral("[/\\\\:*?\"<>|]"));
    QString name = title.simplified();
    name.replace(unsafe, QStringLiteral("-"));
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("Sermon") : name;
}

// The day a conflict copy was made, as its name says, else as its file says.
QString madeOnText(const QString &path)
{
    const QFileInfo info(path);
    QDate made = SyncConflicts::madeOn(info.fileName());
    if (!made.isValid())
        made = info.lastModified().date();
    return QLocale().toString(made, QStringLiteral("d MMM yyyy"));
}

QString recentSettingsKey()
{
    return QStringLiteral("recentFiles");
}

// The reading-text zoom keys in the print preview: larger, smaller, and back to the fit it
// opened with.
void addPreviewZoomKeys(QPrintPreviewDialog *preview)
{
    auto *pages = preview->findChild<QPrintPreviewWidget *>();
    if (!pages)
        return;
    const QPrintPreviewWidget::ZoomMode opened = pages->zoomMode();
    const auto addKeys = [preview](const QList<QKeySequence> &keys, std::function<void()> act) {
        for (const QKeySequence &key : keys) {
            auto *shortcut = new QShortcut(key, preview);
            QObject::connect(shortcut, &QShortcut::activated, preview, act);
        }
    };
    addKeys(QKeySequence::keyBindings(QKeySequence::ZoomIn)
                << QKeySequence(Qt::CTRL | Qt::Key_Equal),
            [pages] { pages->zoomIn(); });
    addKeys(QKeySequence::keyBindings(QKeySequence::ZoomOut), [pages] { pages->zoomOut(); });
    addKeys({QKeySequence(Qt::CTRL | Qt::Key_0)}, [pages, opened] { pages->setZoomMode(opened); });
}

} // namespace

bool SermonBuilder::saveSermon()
{
    // Anything else than an .odt would be read back as HTML or plain text after saving.
    if (m_currentFilePath.isEmpty()
        || SermonFiles::formatForPath(m_currentFilePath) != SermonFiles::Format::OpenDocument)
        return saveAsOdt();
    return saveToFile(m_currentFilePath);
}

bool SermonBuilder::saveAsOdt()
{
    // In the sermons folder, not wherever the last file dialog was (adding a library book).
    const QString proposed =
        QDir(sermonsFolder())
            .filePath(fileNameFromTitle(m_titleEdit->text()) + QStringLiteral(".odt"));
    QString path = Dialogs::getSaveFileName(this, tr("Save Sermon as ODT"), proposed,
                                            tr("OpenDocument Files (*.odt)"));
    if (path.isEmpty())
        return false;

    if (SermonFiles::formatForPath(path) != SermonFiles::Format::OpenDocument) {
        path += QStringLiteral(".odt");
        // The dialog only confirmed the name without the suffix.
        if (QFileInfo::exists(path)) {
            const QMessageBox::StandardButton answer =
                Dialogs::question(this, tr("Save Sermon as ODT"),
                                  tr("%1 already exists.\nDo you want to replace it?")
                                      .arg(QFileInfo(path).fileName()),
                                  QMessageBox::Yes | QMessageBox::No);
            if (answer != QMessageBox::Yes)
                return false;
        }
    }
    m_currentFilePath = path;
    return saveToFile(path);
}

bool SermonBuilder::saveToFile(const QString &path)
{
    // Another program's version, not taken in yet, is never written over: the pastor's text
    // goes beside it. Looked at here too, as the change may not have settled yet.
    if (!path.isEmpty() && path == m_knownPath
        && SermonFileWatch::classify(m_known, SermonFileWatch::stampOf(path), true)
            == SermonFileWatch::Change::Changed) {
        keepMine();
        return !m_modified;
    }
    QString reason;
    ++m_diskBusy;
    const bool written = writeSermonFile(path, &reason);
    --m_diskBusy;
    if (!written) {
        qWarning() << "Sermon not saved to" << path << ":" << reason;
        Dialogs::warning(this, tr("Sermon Not Saved"),
                         tr("The sermon could not be saved to %1: %2")
                             .arg(QDir::toNativeSeparators(path), reason));
        return false;
    }
    m_modified = false;
    followFile(path, SermonFileWatch::stampOf(path));
    updateRecentFiles();
    return true;
}

bool SermonBuilder::writeSermonFile(const QString &path, QString *reason)
{
    // The editor's style sheet gives the manuscript its default font (14 pt); a builder that
    // was never shown has not taken it yet.
    m_editor->ensurePolished();
    // Saved from a copy that holds only images the sermon itself carries: an image that
    // names a path would have that file's bytes copied into the archive.
    const SermonFiles::SavableDocument savable(m_editor->document());
    QTextDocument *document = savable.document();

    SermonFiles::Metadata metadata;
    metadata.title = m_titleEdit->text();
    metadata.subject = m_subjectEdit->text();
    metadata.passage = m_passageEdit->text();
    metadata.date = m_dateEdit->date();
    metadata.html = document->toHtml();
    metadata.hasPrepSheet = true;
    metadata.prepSheet = m_prep->fieldValues();
    metadata.prepSheetFromReply = m_prep->fieldsFromReply();
    // Without its metadata the sermon would come back without title, subject, passage, date,
    // formatting and prep sheet, and without a complete manifest other programs refuse it,
    // so a failed tool run is a failed save.
    return OdtFile::write(document, metadata, path, reason);
}

void SermonBuilder::onLoadClicked()
{
    const QString path = Dialogs::getOpenFileName(
        this, tr("Load Sermon"), documentsFolder(),
        tr("All Supported Files (*.odt *.html);;LibreOffice Files (*.odt);;HTML Files "
           "(*.html)"));
    if (!path.isEmpty())
        loadSermon(path);
}

bool SermonBuilder::loadSermon(const QString &path)
{
    // Taken before reading: a change written while the file is read shows up as a change.
    const SermonFileWatch::FileStamp stamp = SermonFileWatch::stampOf(path);
    const SermonFiles::Format format = SermonFiles::formatForPath(path);
    std::optional<SermonFiles::Metadata> record;
    if (format == SermonFiles::Format::OpenDocument) {
        ++m_diskBusy;
        const bool read = importOdt(path, &record);
        --m_diskBusy;
        if (!read)
            return false;
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QString text = QString::fromUtf8(file.readAll());
        if (format == SermonFiles::Format::Html)
            m_editor->setHtml(text);
        else
            m_editor->setPlainText(text);
    }

    QString title;
    if (record) {
        title = record->title;
        m_subjectEdit->setText(record->subject);
        m_passageEdit->setText(record->passage);
        if (record->date.isValid())
            m_dateEdit->setDate(record->date);
        // Older files carry no sheet; the one on screen then stays as it is.
        if (record->hasPrepSheet)
            m_prep->restoreFields(record->prepSheet, record->prepSheetFromReply);
    }
    // The title the sermon was saved with; the file name only stands in for a missing one.
    m_titleEdit->setText(title.trimmed().isEmpty() ? SermonFiles::titleFromFileName(path) : title);
    m_currentFilePath = path;
    m_modified = false;
    followFile(path, stamp);
    updateRecentFiles();
    return true;
}

bool SermonBuilder::importOdt(const QString &path, std::optional<SermonFiles::Metadata> *record)
{
    return OdtFile::read(path, m_editor->document(), record);
}

void SermonBuilder::followFile(const QString &path, const SermonFileWatch::FileStamp &stamp)
{
    if (path != m_knownPath) {
        m_offeredCopies.clear();
        m_copyBar->hide();
    }
    m_knownPath = path;
    m_known = stamp;
    m_diskState = DiskState::InStep;
    m_diskBar->hide();
    watchFile();
    offerConflictCopy();
}

void SermonBuilder::watchFile()
{
    QStringList wanted;
    if (!m_knownPath.isEmpty()) {
        const QFileInfo file(m_knownPath);
        if (file.isFile())
            wanted << file.absoluteFilePath();
        if (QFileInfo(file.absolutePath()).isDir())
            wanted << file.absolutePath();
    }
    QStringList stale;
    for (const QString &watched : m_watcher->files() + m_watcher->directories()) {
        if (!wanted.contains(watched))
            stale << watched;
    }
    if (!stale.isEmpty())
        m_watcher->removePaths(stale);
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    for (const QString &path : std::as_const(wanted)) {
        if (!watched.contains(path))
            m_watcher->addPath(path);
    }
}

bool SermonBuilder::readsAsSermon(const QString &path)
{
    if (SermonFiles::formatForPath(path) != SermonFiles::Format::OpenDocument)
        return QFile(path).open(QIODevice::ReadOnly);
    // Read as it would be on Reload, into a document nobody sees.
    QTextDocument scratch;
    std::optional<SermonFiles::Metadata> record;
    ++m_diskBusy;
    const bool read = OdtFile::read(path, &scratch, &record);
    --m_diskBusy;
    return read;
}

void SermonBuilder::followDisk()
{
    if (m_knownPath.isEmpty())
        return;
    // Reading or saving runs the archive tools with the event loop turning; look afterwards.
    if (m_diskBusy > 0) {
        m_settle->start();
        return;
    }
    watchFile();
    const SermonFileWatch::FileStamp now = SermonFileWatch::stampOf(m_knownPath);
    const bool whole = !now.exists || now.sameContents(m_known) || readsAsSermon(m_knownPath);
    switch (SermonFileWatch::classify(m_known, now, whole)) {
    case SermonFileWatch::Change::None:
        m_known = now;
        if (m_diskState != DiskState::InStep) {
            m_diskState = DiskState::InStep;
            m_diskBar->hide();
        }
        break;
    case SermonFileWatch::Change::Changed:
        m_diskState = DiskState::Changed;
        showChangedBar();
        break;
    case SermonFileWatch::Change::Removed:
        m_known.exists = false;
        m_diskState = DiskState::Removed;
        // The text is now only here: closing the tab asks to save it.
        m_modified = true;
        m_diskBar->showMessage(tr("This sermon's file was removed by another program. Its text "
                                  "is still here; saving puts the file back."),
                               {{QStringLiteral("diskSaveButton"), tr("Save")}},
                               SermonDiskBar::Tone::Warning, true);
        break;
    case SermonFileWatch::Change::NotReady:
        // Caught half-written: the next change brings the whole file.
        break;
    }
    offerConflictCopy();
}

void SermonBuilder::showChangedBar()
{
    const QString text = m_modified
        ? tr("This sermon was changed by another program. Your unsaved changes are kept in a "
             "copy beside it, whichever you choose.")
        : tr("This sermon was changed by another program.");
    m_diskBar->showMessage(text,
                           {{QStringLiteral("diskReloadButton"), tr("Reload")},
                            {QStringLiteral("diskKeepMineButton"), tr("Keep mine")}},
                           SermonDiskBar::Tone::Warning, false);
}

void SermonBuilder::onDiskBarButton(const QString &id)
{
    if (id == QLatin1String("diskReloadButton")) {
        reloadFromDisk();
    } else if (id == QLatin1String("diskKeepMineButton")) {
        keepMine();
    } else if (id == QLatin1String("diskSaveButton")) {
        saveSermon();
    } else if (id == QLatin1String("openOtherVersionButton")) {
        emit openSermonRequested(m_otherVersion);
    } else if (id == QLatin1String("openSermonButton")) {
        const QFileInfo copy(m_knownPath);
        emit openSermonRequested(copy.dir().filePath(SyncConflicts::originalName(copy.fileName())));
    } else if (id == QLatin1String("openConflictCopyButton")) {
        emit openSermonRequested(m_shownCopy);
        offerConflictCopy();
    }
}

void SermonBuilder::reloadFromDisk()
{
    QString kept;
    if (m_modified) {
        kept = saveOwnCopy();
        if (kept.isEmpty()) {
            showChangedBar();
            return;
        }
    }
    if (!loadSermon(m_knownPath)) {
        // Removed or caught half-written since: the next change decides again.
        showChangedBar();
        return;
    }
    if (kept.isEmpty())
        return;
    m_otherVersion = kept;
    m_diskBar->showMessage(
        tr("Your unsaved text is kept as \"%1\".").arg(QFileInfo(kept).fileName()),
        {{QStringLiteral("openOtherVersionButton"), tr("Open it")}},
        SermonDiskBar::Tone::Information, true);
}

void SermonBuilder::keepMine()
{
    const QString changed = m_knownPath;
    const QString kept = saveOwnCopy();
    if (kept.isEmpty()) {
        showChangedBar();
        return;
    }
    // The builder goes on with its own text in the copy; the changed file stays as the other
    // program left it.
    m_currentFilePath = kept;
    m_modified = false;
    followFile(kept, SermonFileWatch::stampOf(kept));
    updateRecentFiles();
    m_otherVersion = changed;
    m_diskBar->showMessage(
        tr("Your version is saved as \"%1\"; the sermon the other program "
           "changed stays as it left it.")
            .arg(QFileInfo(kept).fileName()),
        {{QStringLiteral("openOtherVersionButton"), tr("Open the changed sermon")}},
        SermonDiskBar::Tone::Information, true);
}

QString SermonBuilder::saveOwnCopy()
{
    const QFileInfo open(m_knownPath);
    const QDir folder = open.absoluteDir();
    const QString path = folder.filePath(SermonFileWatch::copyName(
        open.fileName(), folder.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System)));
    QString reason;
    ++m_diskBusy;
    const bool written = writeSermonFile(path, &reason);
    --m_diskBusy;
    if (!written) {
        qWarning() << "Sermon copy not saved to" << path << ":" << reason;
        Dialogs::warning(this, tr("Sermon Not Saved"),
                         tr("Your version of the sermon could not be saved to %1: %2")
                             .arg(QDir::toNativeSeparators(path), reason));
        return {};
    }
    return path;
}

void SermonBuilder::offerConflictCopy()
{
    if (m_knownPath.isEmpty())
        return;
    // A copy the sync engine took away again needs no word.
    if (!m_copyBar->isHidden() && !QFileInfo::exists(m_shownCopy))
        m_copyBar->hide();
    if (!m_copyBar->isHidden())
        return;
    const QFileInfo open(m_knownPath);
    const QDir folder = open.absoluteDir();
    // A conflict copy itself says which sermon it is another version of, once.
    const QString original = SyncConflicts::originalName(open.fileName());
    if (!original.isEmpty()) {
        if (m_offeredCopies.contains(open.fileName()))
            return;
        m_offeredCopies << open.fileName();
        m_copyBar->showMessage(tr("This is another version of \"%1\", made by a sync program on "
                                  "%2. It is saved under its own name, apart from the sermon.")
                                   .arg(original, madeOnText(m_knownPath)),
                               {{QStringLiteral("openSermonButton"), tr("Open the sermon")}},
                               SermonDiskBar::Tone::Information, true);
        return;
    }
    const QStringList copies = SermonFileWatch::conflictCopies(
        folder.entryList(QDir::Files | QDir::Hidden), open.fileName());
    for (const QString &copy : copies) {
        if (m_offeredCopies.contains(copy))
            continue;
        m_offeredCopies << copy;
        m_shownCopy = folder.filePath(copy);
        m_copyBar->showMessage(tr("Another version of this sermon was found (made by a sync "
                                  "program on %1).")
                                   .arg(madeOnText(m_shownCopy)),
                               {{QStringLiteral("openConflictCopyButton"), tr("Open it")}},
                               SermonDiskBar::Tone::Information, true);
        return;
    }
}

void SermonBuilder::exportToPdf()
{
    const QString title = m_titleEdit->text();
    const QString proposed = documentsFolder() + QLatin1Char('/')
        + (title.isEmpty() ? QStringLiteral("Sermon") : title) + QStringLiteral(".pdf");
    const QString path =
        Dialogs::getSaveFileName(this, tr("Export PDF"), proposed, tr("PDF Files (*.pdf)"));
    if (path.isEmpty())
        return;

    // Printed in a work folder first, so a failed export leaves an older PDF as it was.
    SermonWorkFolder work;
    bool exported = false;
    QString reason;
    if (work.isValid()) {
        const QString printed = work.filePath(QStringLiteral("sermon.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        // The PDF's own title, shown by viewers and libraries.
        printer.setDocName(title.trimmed().isEmpty() ? tr("Sermon") : title.trimmed());
        printer.setCreator(QStringLiteral("Verantis"));
        QSettings settings = preferenceSettings();
        exported = printPulpit(&printer, Preferences::Pulpit::load(settings)) > 0
            && printer.printerState() != QPrinter::Error && QFileInfo(printed).size() > 0
            && replaceFileAtomically(printed, path, &reason);
    }
    if (exported)
        Dialogs::information(this, tr("Export"), tr("Sermon exported to PDF!"));
    else if (reason.isEmpty())
        Dialogs::warning(this, tr("Export"), tr("The sermon could not be exported to PDF."));
    else
        Dialogs::warning(this, tr("Export"),
                         tr("The sermon could not be exported to PDF: %1").arg(reason));
}

int SermonBuilder::printPulpit(QPagedPaintDevice *device, const Preferences::Pulpit &pulpit)
{
    // The editor's style sheet gives the manuscript the size the pulpit size is measured
    // from; a builder that was never shown has not taken it yet.
    m_editor->ensurePolished();
    return SermonPrint::print(m_editor->document(), {m_titleEdit->text(), m_passageEdit->text()},
                              pulpit, device);
}

void SermonBuilder::printSermon()
{
    QSettings settings = preferenceSettings();
    Preferences::Pulpit pulpit = Preferences::Pulpit::load(settings);

    QPrinter printer(QPrinter::HighResolution);
    const QString title = m_titleEdit->text().trimmed();
    printer.setDocName(title.isEmpty() ? tr("Sermon") : title);
    printer.setCreator(QStringLiteral("Verantis"));
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("pulpitPrintPreview"));
    preview.setWindowTitle(tr("Print Sermon"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this, &pulpit](QPrinter *target) { printPulpit(target, pulpit); });

    // Redrawn once typing in a box pauses, not at every digit.
    QTimer redraw;
    redraw.setSingleShot(true);
    redraw.setInterval(kRedrawDelayMs);
    connect(&redraw, &QTimer::timeout, &preview, [&preview] {
        if (auto *pages = preview.findChild<QPrintPreviewWidget *>())
            pages->updatePreview();
    });
    QWidget *options = pulpitOptionsBar(&preview, pulpit, [&](const Preferences::Pulpit &chosen) {
        pulpit = chosen;
        pulpit.save(settings);
        redraw.start();
    });
    // At the top of the preview, where the eye goes first.
    if (auto *layout = qobject_cast<QBoxLayout *>(preview.layout()))
        layout->insertWidget(0, options);
    else
        options->hide();
    addPreviewZoomKeys(&preview);
    preview.resize(1000, 800);
    Dialogs::execDialog(&preview);
}

void SermonBuilder::updateRecentFiles()
{
    QSettings settings(QStringLiteral("Verantis"), QStringLiteral("RecentSermons"));
    QStringList files = settings.value(recentSettingsKey()).toStringList();
    if (!m_currentFilePath.isEmpty()) {
        files = SermonFiles::addRecentFile(files, m_currentFilePath);
        settings.setValue(recentSettingsKey(), files);
    }

    // Not clear(): this may run from the triggered signal of one of these entries.
    const QList<QAction *> old = m_recentMenu->actions();
    for (QAction *action : old) {
        m_recentMenu->removeAction(action);
        action->deleteLater();
    }
    if (files.isEmpty()) {
        QAction *none = m_recentMenu->addAction(tr("No Recent Sermons"));
        none->setEnabled(false);
        return;
    }
    for (const QString &file : std::as_const(files)) {
        QAction *action = m_recentMenu->addAction(QFileInfo(file).fileName());
        action->setData(file);
        connect(action, &QAction::triggered, this, &SermonBuilder::openRecentFile);
    }
}

void SermonBuilder::openRecentFile()
{
    const auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const QString path = action->data().toString();
    if (QFileInfo::exists(path)) {
        loadSermon(path);
        return;
    }
    Dialogs::warning(this, tr("File Not Found"), tr("The recent file no longer exists."));
    updateRecentFiles();
}

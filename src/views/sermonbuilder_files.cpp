#include "views/sermonbuilder.h"

#include "data/atomicfile.h"
#include "data/notesfolder.h"
#include "sermon/odtfile.h"
#include "sermon/sermonfiles.h"
#include "sermon/sermonpackage.h"
#include "sermon/sermonprint.h"
#include "sermon/sermonworkfolder.h"
#include "ui/dialogs.h"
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
#include <QLabel>
#include <QLineEdit>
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
    QString reason;
    if (!writeSermonFile(path, &reason)) {
        qWarning() << "Sermon not saved to" << path << ":" << reason;
        Dialogs::warning(this, tr("Sermon Not Saved"),
                         tr("The sermon could not be saved to %1: %2")
                             .arg(QDir::toNativeSeparators(path), reason));
        return false;
    }
    m_modified = false;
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

void SermonBuilder::loadSermon(const QString &path)
{
    const SermonFiles::Format format = SermonFiles::formatForPath(path);
    std::optional<SermonFiles::Metadata> record;
    if (format == SermonFiles::Format::OpenDocument) {
        if (!importOdt(path, &record))
            return;
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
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
    updateRecentFiles();
}

bool SermonBuilder::importOdt(const QString &path, std::optional<SermonFiles::Metadata> *record)
{
    return OdtFile::read(path, m_editor->document(), record);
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

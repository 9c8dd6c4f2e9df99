/*
 * A preparation form widget whose constructor builds its interface through setupUI. Both of its
 * outputs, the manuscript HTML and the summary text, come from the same map of field values. That
 * map is handed to static converters, which work on the map and not on the widget.
 */
#include "sermon/sermonprep.h"

#include <QLineEdit>
#include <QTextEdit>

SermonPrep::SermonPrep(QWidget *parent)
    : QWidget(parent)
{
    setupUI();
}

QString SermonPrep::generateManuscript() const { return manuscriptHtml(fieldValues()); }

QString SermonPrep::currentText() const { return summaryText(fieldValues()); }

QMap<QString, QString> SermonPrep::fieldValues() const { return {}; }

QStringList SermonPrep::fieldKeys() { return {}; }

QString SermonPrep::manuscriptHtml(const QMap<QString, QString> &values)
{
    Q_UNUSED(values);
    return QString();
}

QString SermonPrep::summaryText(const QMap<QString, QString> &values)
{
    Q_UNUSED(values);
    return QString();
}

void SermonPrep::updateFields(const QMap<QString, QString> &fields) { Q_UNUSED(fields); }

void SermonPrep::setupUI() {}

// The edit is parented to this form, so Qt deletes it with the form; the placeholder shows only
// while the edit is empty.
QLineEdit *SermonPrep::createField(const QString &placeholder)
{
    auto *edit = new QLineEdit(this);
    edit->setPlaceholderText(placeholder);
    return edit;
}

QTextEdit *SermonPrep::createArea(const QString &placeholder)
{
    auto *edit = new QTextEdit(this);
    edit->setPlaceholderText(placeholder);
    return edit;
}

QWidget *SermonPrep::fieldForKey(const QString &key) const
{
    Q_UNUSED(key);
    return nullptr;
}

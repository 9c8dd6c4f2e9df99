/*
 * Builds the sermon preparation sheet as a scrolling form of line and text fields, gives each
 * field a string key, and turns the values into manuscript HTML or a plain-text summary.
 * fieldKeys() and fieldsInKeyOrder() pair keys and widgets by index, so every lookup, save,
 * restore and change hookup depends on the two lists keeping the same order. A fill from an AI
 * reply becomes one FillCommand on m_fillHistory. m_fromReply records which keys hold reply text
 * so that manuscriptHtml escapes them, and m_fillKeys records the fields touched by undoable fills
 * so that typing over one of them drops the history. The event filter and two shortcuts send
 * Ctrl+Z and redo either to a field's own undo or to the fill history.
 */
#include "views/sermonprep.h"

#include "style/palette.h"
#include "ui/safetextedit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTextEdit>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {

// ---- style sheets ----
const char kScrollAreaStyle[] = "QScrollArea { border: none; background-color: " THEME_BASE "; }";
// Given to the scrolled content widget; the QWidget selector also matches its descendants, so
// every child gets this background and text colour unless its own sheet sets them.
const char kContentStyle[] = "QWidget { background-color: " THEME_BASE "; color: " THEME_TEXT "; }";
const char kHeadingStyle[] =
    "font-size: 28px; font-weight: bold; color: " THEME_LINK "; margin-bottom: 20px;";
const char kCaptionStyle[] = "font-weight: bold; color: " THEME_CAPTION "; font-size: 14px;";
// The bottom border draws a rule under the OUTLINE caption; the top margin separates it from the
// link row above.
const char kOutlineLabelStyle[] =
    "font-size: 20px; font-weight: bold; margin-top: 20px; border-bottom: 2px solid " THEME_DIVIDER
    ";";
// The title sub-control is placed in the box's margin. margin-top and padding-top leave room for
// it above the border and the first field.
const char kPointBoxStyle[] = "QGroupBox { font-weight: bold; border: 1px solid " THEME_DIVIDER
                              "; margin-top: 10px; padding-top: 20px; } "
                              "QGroupBox::title { subcontrol-origin: margin; left: 10px; }";
const char kSectionBoxStyle[] =
    "QGroupBox { font-weight: bold; border: 1px solid " THEME_DIVIDER "; padding-top: 15px; }";
// Same colours, border and padding as kTextAreaStyle, so one-line and multi-line fields look
// alike.
const char kLineFieldStyle[] = "QLineEdit { background-color: " THEME_RAISED
                               "; color: " THEME_TEXT_BRIGHT "; border: 1px solid " THEME_EDGE "; "
                               "padding: 5px; border-radius: 4px; }";
const char kTextAreaStyle[] = "QTextEdit { background-color: " THEME_RAISED
                              "; color: " THEME_TEXT_BRIGHT "; border: 1px solid " THEME_EDGE "; "
                              "padding: 5px; border-radius: 4px; }";
// Only the send button uses this; the hover rule swaps the accent colour while the pointer is over
// it.
const char kSendButtonStyle[] = "QPushButton { background-color: " THEME_ACCENT
                                "; color: " THEME_TEXT_BRIGHT "; padding: 15px; font-size: 16px; "
                                "font-weight: bold; border-radius: 5px; margin-top: 20px; } "
                                "QPushButton:hover { background-color: " THEME_ACCENT_HOVER "; }";

// ---- manuscript templates ----
// %1 topic (upper case), %2 scripture, %3 date, %4 ETS, %5 ESS, %6-%8 introduction,
// %9 transitional sentence, %10 unifying word.
const char kManuscriptHeadTemplate[] =
    "<div style='font-family: serif; line-height: 1.6;'>"
    "<h1 style='color: " THEME_DOC_TITLE "; border-bottom: 2px solid " THEME_DOC_RULE
    "; padding-bottom: 10px;'>%1</h1>"
    "<p style='font-size: 14px; color: " THEME_DOC_NOTE
    ";'><b>Passage:</b> %2 | <b>Date:</b> %3</p>"
    "<p style='margin-top: 20px;'><b>ETS (Exegetical Theme):</b> %4</p>"
    "<p><b>ESS (Sermonic Summary):</b> %5</p>"
    "<hr style='border: 0; border-top: 1px solid " THEME_DOC_RULE "; margin: 30px 0;'/>"
    "<h2 style='color: " THEME_DOC_HEADING ";'>INTRODUCTION</h2>"
    "<p><b>[Attention]</b> %6</p>"
    "<p><b>[Textual]</b> %7</p>"
    "<p><b>[Relational]</b> %8</p>"
    "<p style='text-align: center; font-style: italic; margin: 20px 0;'>\"%9\"</p>"
    "<h2 style='color: " THEME_DOC_HEADING ";'>OUTLINE (%10)</h2>";
// %1 point number, %2 main statement.
const char kPointOpenTemplate[] =
    "<div style='margin-bottom: 25px;'><h3 style='margin-bottom: 10px;'>%1. %2</h3>";
// Appended only when sub-point A has text, so an empty sub-point leaves no line in the manuscript.
const char kSubPointATemplate[] = "<p style='margin-left: 25px;'><b>A.</b> %1</p>";
const char kSubPointBTemplate[] = "<p style='margin-left: 25px;'><b>B.</b> %1</p>";
// Appended only when the point's transition has text; it is indented to line up with the
// sub-points.
const char kPointTransitionTemplate[] = "<p style='margin-left: 25px; color: " THEME_DOC_NOTE
                                        "; font-style: italic;'>[Transition: %1]</p>";
// Closes the div opened by kPointOpenTemplate; each point written to the manuscript gets exactly
// one.
const char kPointClose[] = "</div>";
// %1 reproduction, %2 application, %3 invitation.
const char kManuscriptTailTemplate[] = "<h2 style='color: " THEME_DOC_HEADING ";'>CONCLUSION</h2>"
                                       "<p><b>[Reproduction]</b> %1</p>"
                                       "<p><b>[Application]</b> %2</p>"
                                       "<p><b>[Invitation]</b> %3</p>"
                                       "</div>";

// %1 scripture, %2 topic, %3 ETS, %4 ESS, %5 objective.
const char kSummaryTemplate[] = "SERMON PREP SHEET\n\n"
                                "Scripture: %1 | Topic: %2\n"
                                "ETS: %3\n"
                                "ESS: %4\n"
                                "Objective: %5\n";

// Base key of an outline point: 2 gives "point2". Sub-field keys add "a", "b" or "trans" to it, so
// fieldKeys, fieldLabel, manuscriptHtml and setupUI must all build them the same way.
QString pointKey(int number)
{
    return QStringLiteral("point%1").arg(number);
}

// One fill of the sheet, taken back and done again as a whole.
class FillCommand : public QUndoCommand
{
public:
    // Holds the two closures only. QUndoStack::push calls redo() straight away, so the constructor
    // itself must not change any field.
    FillCommand(std::function<void()> apply, std::function<void()> revert)
        : m_apply(std::move(apply)), m_revert(std::move(revert))
    { }
    void redo() override { m_apply(); }
    void undo() override { m_revert(); }

private:
    // Captures whatever the caller gave it. In updateFields that is this plus by-value snapshots,
    // so each command carries its own copy of the texts.
    std::function<void()> m_apply;
    std::function<void()> m_revert;
};

// Decides whether Ctrl+Z belongs to the field itself. A null pointer or any other widget type
// counts as having nothing to undo, so the key falls through to the fill history.
bool canUndoIn(const QWidget *field)
{
    if (auto *line = qobject_cast<const QLineEdit *>(field))
        return line->isUndoAvailable();
    if (auto *area = qobject_cast<const QTextEdit *>(field))
        return area->document()->isUndoAvailable();
    return false;
}

// Mirror of canUndoIn for redo, checked against the same two widget types.
bool canRedoIn(const QWidget *field)
{
    if (auto *line = qobject_cast<const QLineEdit *>(field))
        return line->isRedoAvailable();
    if (auto *area = qobject_cast<const QTextEdit *>(field))
        return area->document()->isRedoAvailable();
    return false;
}

} // namespace

// The undo stack is a child of this widget, so it is destroyed together with it, and so are the
// commands whose closures capture this.
SermonPrep::SermonPrep(QWidget *parent) : QWidget(parent), m_fillHistory(new QUndoStack(this))
{
    setupUI();
}

// Builds the nine fixed keys, then four per outline point, then the six introduction and
// conclusion keys. With PointCount 4 that gives 9 + 16 + 6 = 31 keys.
QStringList SermonPrep::fieldKeys()
{
    QStringList keys = {
        QStringLiteral("scripture"), QStringLiteral("topic"),    QStringLiteral("date"),
        QStringLiteral("ets"),       QStringLiteral("ess"),      QStringLiteral("objective"),
        QStringLiteral("probing"),   QStringLiteral("unifying"), QStringLiteral("transitional")};
    for (int n = 1; n <= PointCount; ++n) {
        const QString key = pointKey(n);
        keys << key << key + QLatin1Char('a') << key + QLatin1Char('b')
             << key + QStringLiteral("trans");
    }
    keys << QStringLiteral("introattention") << QStringLiteral("introtextual")
         << QStringLiteral("introrelational") << QStringLiteral("conclrepro")
         << QStringLiteral("conclapp") << QStringLiteral("conclinvit");
    return keys;
}

// Same order as fieldKeys().
QList<QWidget *> SermonPrep::fieldsInKeyOrder() const
{
    // Must match fieldKeys() position by position: index 0 is "scripture" and m_scriptureEdit,
    // index 9 is "point1" and m_points[0].mainEdit. A new field must go in at the same place in
    // both lists.
    QList<QWidget *> fields = {m_scriptureEdit, m_topicEdit,    m_sheetDateEdit,
                               m_etsEdit,       m_essEdit,      m_objectiveEdit,
                               m_probingEdit,   m_unifyingEdit, m_transitionalEdit};
    // m_points is walked in index order, so point n's four widgets line up with "pointn",
    // "pointna", "pointnb" and "pointntrans".
    for (const OutlinePoint &point : m_points)
        fields << point.mainEdit << point.subAEdit << point.subBEdit << point.transitionEdit;
    fields << m_introAttentionEdit << m_introTextualEdit << m_introRelationalEdit
           << m_conclReproEdit << m_conclAppEdit << m_conclInvitEdit;
    return fields;
}

QWidget *SermonPrep::fieldForKey(const QString &key) const
{
    // Rebuilds both lists on every call and searches by exact, case-sensitive match. An unknown
    // key gives index -1.
    const int index = fieldKeys().indexOf(key);
    // QList::value returns null for an index out of range, so an unknown key yields null and
    // setFieldText and fieldText then do nothing.
    return index < 0 ? nullptr : fieldsInKeyOrder().value(index);
}

void SermonPrep::setFieldText(QWidget *field, const QString &text)
{
    // Both setters emit textChanged, so onFieldChanged runs for each field set here. That is why
    // applyFill raises m_applyingFill around its calls.
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->setText(text);
    else if (auto *area = qobject_cast<QTextEdit *>(field))
        area->setPlainText(text); // markup in a value stays literal text
}

QString SermonPrep::fieldText(const QWidget *field)
{
    // A text area gives its plain text, so manuscriptHtml sees the characters as typed, including
    // any tags written out literally.
    if (auto *line = qobject_cast<const QLineEdit *>(field))
        return line->text();
    if (auto *area = qobject_cast<const QTextEdit *>(field))
        return area->toPlainText();
    return QString();
}

QMap<QString, QString> SermonPrep::fieldValues() const
{
    // Every key gets an entry, empty for an empty field. The loop stops at the shorter list, so a
    // length mismatch drops trailing keys rather than reading past the end.
    QMap<QString, QString> values;
    const QStringList keys = fieldKeys();
    const QList<QWidget *> fields = fieldsInKeyOrder();
    for (int i = 0; i < keys.size() && i < fields.size(); ++i)
        values.insert(keys.at(i), fieldText(fields.at(i)));
    return values;
}

QStringList SermonPrep::fieldsFromReply() const
{
    // Walks fieldKeys() instead of the set, so the result comes out in form order and not in the
    // set's unordered iteration.
    QStringList keys;
    for (const QString &key : fieldKeys()) {
        if (m_fromReply.contains(key))
            keys << key;
    }
    return keys;
}

void SermonPrep::updateFields(const QMap<QString, QString> &fields)
{
    // Only known keys, in form order. If the map has none, nothing is pushed and no empty undo
    // step is made.
    const QStringList keys = filledKeys(fields);
    if (keys.isEmpty())
        return;
    // before snapshots each filled field's current text and after holds the new values. For
    // {"topic":"Grace","foo":"x"} only topic is snapshotted, and "foo" is ignored.
    QMap<QString, QString> before;
    QMap<QString, QString> after;
    // Starts from the current record; a key is added only when its new value is non-empty.
    QSet<QString> fromReplyAfter = m_fromReply;
    for (const QString &key : keys) {
        before.insert(key, fieldText(fieldForKey(key)));
        after.insert(key, fields.value(key));
        // A reply is outside text: it must never turn into markup in the manuscript.
        if (!fields.value(key).isEmpty())
            fromReplyAfter.insert(key);
    }
    // Snapshot of the record before this fill, so undo puts it back exactly as it was.
    const QSet<QString> fromReplyBefore = m_fromReply;
    // Accumulates over every fill still on the stack, so editing a field touched by any of them
    // clears the whole history.
    m_fillKeys.unite(QSet<QString>(keys.cbegin(), keys.cend()));
    // push() applies the fill.
    m_fillHistory->push(
        new FillCommand([this, after, fromReplyAfter] { applyFill(after, fromReplyAfter); },
                        [this, before, fromReplyBefore] { applyFill(before, fromReplyBefore); }));
}

void SermonPrep::undoFill()
{
    // QUndoStack::undo does nothing when there is nothing left to undo, so this is harmless with
    // no fill on record.
    m_fillHistory->undo();
}

bool SermonPrep::canUndoFill() const
{
    return m_fillHistory->canUndo();
}

void SermonPrep::applyFill(const QMap<QString, QString> &values, const QSet<QString> &fromReply)
{
    // Raised so that the onFieldChanged calls triggered by each setFieldText neither drop reply
    // keys nor clear the history this command is running from. contentChanged is still emitted for
    // every field.
    m_applyingFill = true;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        setFieldText(fieldForKey(it.key()), it.value());
    // Replaced as a whole after the texts are set, so the record matches the snapshot taken when
    // the command was built.
    m_fromReply = fromReply;
    m_applyingFill = false;
}

// Blank text does not count, and neither does identical text. If topic is "  " and the fill gives
// "Grace", the result is false; if topic is "Hope", it is true.
bool SermonPrep::fillReplacesText(const QMap<QString, QString> &fields) const
{
    for (const QString &key : filledKeys(fields)) {
        const QString now = fieldText(fieldForKey(key));
        if (!now.trimmed().isEmpty() && now != fields.value(key))
            return true;
    }
    return false;
}

// Driven by fieldKeys(), so the order is the form's and matching is exact: "Topic" with a capital
// letter is left out.
QStringList SermonPrep::filledKeys(const QMap<QString, QString> &fields)
{
    QStringList keys;
    for (const QString &key : fieldKeys()) {
        if (fields.contains(key))
            keys << key;
    }
    return keys;
}

QString SermonPrep::fieldLabel(const QString &key)
{
    // Built once on the first call. Fixed keys are looked up here; point keys are matched below by
    // building each of their four forms.
    static const QMap<QString, QString> fixed = {
        {QStringLiteral("scripture"), tr("Scripture")},
        {QStringLiteral("topic"), tr("Topic")},
        {QStringLiteral("date"), tr("Date")},
        {QStringLiteral("ets"), tr("ETS")},
        {QStringLiteral("ess"), tr("ESS")},
        {QStringLiteral("objective"), tr("Objective")},
        {QStringLiteral("probing"), tr("Probing Question")},
        {QStringLiteral("unifying"), tr("Unifying Word")},
        {QStringLiteral("transitional"), tr("Transitional")},
        {QStringLiteral("introattention"), tr("Attention")},
        {QStringLiteral("introtextual"), tr("Textual")},
        {QStringLiteral("introrelational"), tr("Relational")},
        {QStringLiteral("conclrepro"), tr("Reproduction")},
        {QStringLiteral("conclapp"), tr("Application")},
        {QStringLiteral("conclinvit"), tr("Invitation")},
    };
    if (fixed.contains(key))
        return fixed.value(key);
    // Tries every point in turn: "point3trans" misses points 1 and 2 and returns "Point 3
    // Transition".
    for (int n = 1; n <= PointCount; ++n) {
        const QString point = pointKey(n);
        if (key == point)
            return tr("Main Point %1").arg(n);
        if (key == point + QLatin1Char('a'))
            return tr("Point %1 A").arg(n);
        if (key == point + QLatin1Char('b'))
            return tr("Point %1 B").arg(n);
        if (key == point + QStringLiteral("trans"))
            return tr("Point %1 Transition").arg(n);
    }
    // A key that is neither fixed nor a point key comes back unchanged as its own label.
    return key;
}

// No keys give an empty string and one key gives just its label. For three keys, takeLast removes
// "ESS" and the rest are joined with commas: "Topic, ETS and ESS".
QString SermonPrep::fieldList(const QStringList &keys)
{
    QStringList names;
    for (const QString &key : keys)
        names << fieldLabel(key);
    if (names.size() < 2)
        return names.join(QString());
    const QString last = names.takeLast();
    return tr("%1 and %2").arg(names.join(QStringLiteral(", ")), last);
}

QString SermonPrep::fillQuestion(const QString &sermonName, const QStringList &keys)
{
    // The multi-argument arg fills %1 and %2 in one pass, so a sermon name containing "%2" stays
    // literal.
    return tr("Fill the prep sheet of '%1' from the AI's answer? This replaces %2.")
        .arg(sermonName, fieldList(keys));
}

QString SermonPrep::fillNotice(const QString &sermonName, const QStringList &keys)
{
    // Here the field list is %1 and the sermon name is %2, the reverse of fillQuestion.
    return tr("Filled %1 in the prep sheet of '%2' from the AI's answer (Ctrl+Z in the sheet "
              "takes it back).")
        .arg(fieldList(keys), sermonName);
}

// Installed on every field in setupUI. QLineEdit::setText and QTextEdit::setPlainText clear a
// field's own undo history, so right after a fill the filled fields have nothing of their own to
// undo.
bool SermonPrep::eventFilter(QObject *watched, QEvent *event)
{
    // A field's own typing is undone first; once it has nothing left, Ctrl+Z takes back the
    // last fill, which spans several fields.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *field = qobject_cast<QWidget *>(watched);
        // In a field typed into after a fill, the first Ctrl+Z presses undo that typing. Once the
        // field reports nothing left, the next press takes back the fill.
        if (key->matches(QKeySequence::Undo) && !canUndoIn(field) && m_fillHistory->canUndo()) {
            m_fillHistory->undo();
            // Returning true consumes the key press, so the field does not also act on it.
            return true;
        }
        if (key->matches(QKeySequence::Redo) && !canRedoIn(field) && m_fillHistory->canRedo()) {
            m_fillHistory->redo();
            return true;
        }
    }
    // Every other event, and any undo or redo the field can handle itself, passes on unchanged.
    return QWidget::eventFilter(watched, event);
}

// Every known field is set, and a key missing from values becomes empty. These sets run through
// onFieldChanged with m_applyingFill false, which is harmless because the record and history are
// reset just below.
void SermonPrep::restoreFields(const QMap<QString, QString> &values, const QStringList &fromReply)
{
    const QStringList keys = fieldKeys();
    const QList<QWidget *> fields = fieldsInKeyOrder();
    for (int i = 0; i < keys.size() && i < fields.size(); ++i)
        setFieldText(fields.at(i), values.value(keys.at(i)));
    m_fromReply.clear();
    // Another sermon's sheet: the fills of the one before cannot be taken back into it.
    m_fillHistory->clear();
    m_fillKeys.clear();
    // Keeps a reply key only if it is known and its restored text is non-empty, the same rule
    // fieldsFromReply reports on.
    for (const QString &key : fromReply) {
        if (!values.value(key).isEmpty() && keys.contains(key))
            m_fromReply.insert(key);
    }
}

// Called for every field change, typed or programmatic, with the key bound when setupUI connected
// the field.
void SermonPrep::onFieldChanged(const QString &key)
{
    // Once emptied, whatever is typed there is the pastor's own.
    if (!m_applyingFill) {
        // The key is dropped only when the field is fully empty; editing reply text without
        // emptying the field keeps it escaped.
        if (fieldText(fieldForKey(key)).isEmpty())
            m_fromReply.remove(key);
        // Taking back a fill now would throw away what was just typed over it.
        if (m_fillKeys.contains(key)) {
            m_fillHistory->clear();
            m_fillKeys.clear();
        }
    }
    // Emitted during fills and restores too, so listeners see every change to the sheet.
    emit contentChanged();
}

QString SermonPrep::generateManuscript() const
{
    // Reply text is escaped using the current record, while typed text goes in as markup.
    return manuscriptHtml(fieldValues(), m_fromReply);
}

QString SermonPrep::currentText() const
{
    // Built from the same field values as the manuscript, but with no HTML and no escaping.
    return summaryText(fieldValues());
}

QString SermonPrep::manuscriptHtml(const QMap<QString, QString> &values,
                                   const QSet<QString> &escapedKeys)
{
    // Escapes only keys in escapedKeys. toHtmlEscaped turns characters such as < and & into
    // entities.
    const auto html = [&escapedKeys](const QString &key, const QString &value) {
        return escapedKeys.contains(key) ? value.toHtmlEscaped() : value;
    };
    const auto v = [&values, &html](const QString &key) {
        return html(key, values.value(key));
    };
    // The topic is upper-cased before escaping, so "a&b" from a reply becomes "A&amp;B". The
    // multi-argument arg substitutes all ten values in one pass, so a value containing "%3" stays
    // literal.
    const QString topic = QStringLiteral("topic");

    // Values the pastor typed go in as written: they may carry markup on purpose.
    QString out =
        QString::fromLatin1(kManuscriptHeadTemplate)
            .arg(html(topic, values.value(topic).toUpper()), v(QStringLiteral("scripture")),
                 v(QStringLiteral("date")), v(QStringLiteral("ets")), v(QStringLiteral("ess")),
                 v(QStringLiteral("introattention")), v(QStringLiteral("introtextual")),
                 v(QStringLiteral("introrelational")), v(QStringLiteral("transitional")),
                 v(QStringLiteral("unifying")));

    for (int n = 1; n <= PointCount; ++n) {
        const QString key = pointKey(n);
        const QString main = v(key);
        if (main.isEmpty())
            continue; // keep the pastor's numbering: a skipped point leaves a gap
        out += QString::fromLatin1(kPointOpenTemplate).arg(QString::number(n), main);
        // Reached only when the main statement has text, so sub-points and a transition under an
        // empty main statement never reach the manuscript.
        const QString subA = v(key + QLatin1Char('a'));
        if (!subA.isEmpty())
            out += QString::fromLatin1(kSubPointATemplate).arg(subA);
        const QString subB = v(key + QLatin1Char('b'));
        if (!subB.isEmpty())
            out += QString::fromLatin1(kSubPointBTemplate).arg(subB);
        const QString transition = v(key + QStringLiteral("trans"));
        if (!transition.isEmpty())
            out += QString::fromLatin1(kPointTransitionTemplate).arg(transition);
        out += QLatin1String(kPointClose);
    }

    // The tail also closes the outer serif div that the head template opened.
    out += QString::fromLatin1(kManuscriptTailTemplate)
               .arg(v(QStringLiteral("conclrepro")), v(QStringLiteral("conclapp")),
                    v(QStringLiteral("conclinvit")));
    return out;
}

QString SermonPrep::summaryText(const QMap<QString, QString> &values)
{
    // Missing keys give empty text. No escaping is applied, since the result is plain text.
    return QString::fromLatin1(kSummaryTemplate)
        .arg(values.value(QStringLiteral("scripture")), values.value(QStringLiteral("topic")),
             values.value(QStringLiteral("ets")), values.value(QStringLiteral("ess")),
             values.value(QStringLiteral("objective")));
}

QLineEdit *SermonPrep::createField(const QString &placeholder)
{
    // Parented to the sheet at creation; adding it to a layout later moves it under the layout's
    // widget.
    auto *edit = new QLineEdit(this);
    edit->setPlaceholderText(placeholder);
    edit->setStyleSheet(QString::fromLatin1(kLineFieldStyle));
    return edit;
}

QTextEdit *SermonPrep::createArea(const QString &placeholder)
{
    auto *edit = new SafeTextEdit(this);
    edit->setPlaceholderText(placeholder);
    edit->setStyleSheet(QString::fromLatin1(kTextAreaStyle));
    return edit;
}

void SermonPrep::setupUI()
{
    // Setup the scrolling frame
    auto *outerLayout = new QVBoxLayout(this);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    auto *scrollArea = new QScrollArea(this);
    // Lets the content widget stretch to the viewport's width instead of keeping its size hint.
    scrollArea->setWidgetResizable(true);
    scrollArea->setStyleSheet(QString::fromLatin1(kScrollAreaStyle));
    outerLayout->addWidget(scrollArea);

    // Created without a parent; setWidget at the end hands it to the scroll area, which then owns
    // it.
    auto *content = new QWidget;
    content->setStyleSheet(QString::fromLatin1(kContentStyle));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(20);

    // Setup the heading and the passage row
    auto *heading = new QLabel(tr("SERMON PREPARATION SHEET"), content);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QString::fromLatin1(kHeadingStyle));
    layout->addWidget(heading);

    // One row of three label-field pairs, in columns 0 to 5.
    auto *headerGrid = new QGridLayout;
    m_scriptureEdit = createField(tr("e.g. John 3:1-16"));
    m_scriptureEdit->setObjectName(QStringLiteral("scriptureEdit"));
    m_topicEdit = createField(tr("e.g. Salvation"));
    m_topicEdit->setObjectName(QStringLiteral("topicEdit"));
    m_sheetDateEdit = createField(tr("e.g. May 2026"));
    m_sheetDateEdit->setObjectName(QStringLiteral("sheetDateEdit"));
    headerGrid->addWidget(new QLabel(tr("Scripture:"), content), 0, 0);
    headerGrid->addWidget(m_scriptureEdit, 0, 1);
    headerGrid->addWidget(new QLabel(tr("Topic:"), content), 0, 2);
    headerGrid->addWidget(m_topicEdit, 0, 3);
    headerGrid->addWidget(new QLabel(tr("Date:"), content), 0, 4);
    headerGrid->addWidget(m_sheetDateEdit, 0, 5);
    layout->addLayout(headerGrid);

    // Setup the four statements, each under its caption
    const auto addLabelledArea = [&](const QString &caption, QTextEdit *&target,
                                     const QString &placeholder, const QString &objectName) {
        auto *box = new QVBoxLayout;
        auto *label = new QLabel(caption, content);
        label->setStyleSheet(QString::fromLatin1(kCaptionStyle));
        target = createArea(placeholder);
        target->setObjectName(objectName);
        box->addWidget(label);
        box->addWidget(target);
        layout->addLayout(box);
    };
    addLabelledArea(tr("ETS (Essence of the Text in a Sentence)"), m_etsEdit,
                    tr("Summarize the text in 15 words or less (past tense)..."),
                    QStringLiteral("etsEdit"));
    addLabelledArea(tr("ESS (Essence of the Sermon in a Sentence)"), m_essEdit,
                    tr("The proposition - the sermon in a nutshell (present/future tense)..."),
                    QStringLiteral("essEdit"));
    addLabelledArea(tr("OBJECTIVE"), m_objectiveEdit,
                    tr("Why am I preparing this sermon? (Action oriented)..."),
                    QStringLiteral("objectiveEdit"));
    addLabelledArea(tr("PROBING QUESTION"), m_probingEdit,
                    tr("What do I want to accomplish? (What, Why, How?)..."),
                    QStringLiteral("probingEdit"));

    // Setup the unifying word and the transitional sentence
    auto *linkRow = new QHBoxLayout;
    m_unifyingEdit = createField(tr("Plural noun"));
    m_unifyingEdit->setObjectName(QStringLiteral("unifyingEdit"));
    m_transitionalEdit = createField(tr("Links intro to outline"));
    m_transitionalEdit->setObjectName(QStringLiteral("transitionalEdit"));
    linkRow->addWidget(new QLabel(tr("Unifying Word:"), content));
    linkRow->addWidget(m_unifyingEdit);
    linkRow->addWidget(new QLabel(tr("Transitional:"), content));
    linkRow->addWidget(m_transitionalEdit);
    layout->addLayout(linkRow);

    // Setup the outline
    auto *outlineLabel = new QLabel(tr("OUTLINE"), content);
    outlineLabel->setAlignment(Qt::AlignCenter);
    outlineLabel->setStyleSheet(QString::fromLatin1(kOutlineLabelStyle));
    layout->addWidget(outlineLabel);

    // i is the zero-based index into m_points, while keys, titles and object names use the point
    // number i + 1.
    for (int i = 0; i < PointCount; ++i) {
        const QString prefix = pointKey(i + 1);
        auto *group = new QGroupBox(tr("Main Point %1").arg(i + 1), content);
        group->setStyleSheet(QString::fromLatin1(kPointBoxStyle));
        auto *box = new QVBoxLayout(group);
        OutlinePoint &point = m_points[i];
        point.mainEdit = createArea(tr("Main Point Statement..."));
        point.mainEdit->setMaximumHeight(80);
        point.mainEdit->setObjectName(prefix + QStringLiteral("MainEdit"));
        point.subAEdit = createArea(tr("Sub-point A..."));
        point.subAEdit->setMaximumHeight(60);
        point.subAEdit->setObjectName(prefix + QStringLiteral("SubAEdit"));
        point.subBEdit = createArea(tr("Sub-point B..."));
        point.subBEdit->setMaximumHeight(60);
        point.subBEdit->setObjectName(prefix + QStringLiteral("SubBEdit"));
        point.transitionEdit = createField(tr("Links to next point..."));
        point.transitionEdit->setObjectName(prefix + QStringLiteral("TransitionEdit"));
        box->addWidget(point.mainEdit);
        box->addWidget(new QLabel(tr("  A."), group));
        box->addWidget(point.subAEdit);
        box->addWidget(new QLabel(tr("  B."), group));
        box->addWidget(point.subBEdit);
        box->addWidget(new QLabel(tr("Transition:"), group));
        box->addWidget(point.transitionEdit);
        layout->addWidget(group);
    }

    // Setup introduction and conclusion side by side
    const auto createSection = [&](const QString &title) {
        auto *group = new QGroupBox(title, content);
        group->setStyleSheet(QString::fromLatin1(kSectionBoxStyle));
        new QVBoxLayout(group);
        return group;
    };
    const auto addSegment = [&](QGroupBox *group, const QString &caption, QTextEdit *&target,
                                const QString &placeholder, const QString &objectName) {
        target = createArea(placeholder);
        target->setObjectName(objectName);
        group->layout()->addWidget(new QLabel(caption, group));
        group->layout()->addWidget(target);
    };
    auto *sectionGrid = new QGridLayout;
    QGroupBox *intro = createSection(tr("INTRODUCTION"));
    addSegment(intro, tr("I. Attention"), m_introAttentionEdit, tr("Attention Getting..."),
               QStringLiteral("introAttentionEdit"));
    addSegment(intro, tr("II. Textual"), m_introTextualEdit, tr("Textual Segment..."),
               QStringLiteral("introTextualEdit"));
    addSegment(intro, tr("III. Relational"), m_introRelationalEdit, tr("Relational Segment..."),
               QStringLiteral("introRelationalEdit"));
    QGroupBox *conclusion = createSection(tr("CONCLUSION"));
    addSegment(conclusion, tr("I. Reproduction"), m_conclReproEdit, tr("Reproduction..."),
               QStringLiteral("conclReproEdit"));
    addSegment(conclusion, tr("II. Application"), m_conclAppEdit, tr("Application..."),
               QStringLiteral("conclAppEdit"));
    addSegment(conclusion, tr("III. Invitation"), m_conclInvitEdit, tr("Invitation..."),
               QStringLiteral("conclInvitEdit"));
    sectionGrid->addWidget(intro, 0, 0);
    sectionGrid->addWidget(conclusion, 0, 1);
    layout->addLayout(sectionGrid);

    // Setup the send button
    auto *sendButton = new QPushButton(tr("SEND TO SERMON BUILDER (Manuscript)"), content);
    sendButton->setObjectName(QStringLiteral("sendToManuscriptButton"));
    sendButton->setStyleSheet(QString::fromLatin1(kSendButtonStyle));
    // The manuscript is generated at click time, so it reflects the fields as they are then.
    connect(sendButton, &QPushButton::clicked, this,
            [this] { emit sendToManuscriptRequested(generateManuscript()); });
    layout->addWidget(sendButton);

    scrollArea->setWidget(content);

    // Setup change tracking: the sheet is part of the sermon
    const QStringList keys = fieldKeys();
    const QList<QWidget *> fields = fieldsInKeyOrder();
    for (int i = 0; i < keys.size() && i < fields.size(); ++i) {
        const QString key = keys.at(i);
        fields.at(i)->installEventFilter(this);
        if (auto *line = qobject_cast<QLineEdit *>(fields.at(i)))
            connect(line, &QLineEdit::textChanged, this, [this, key] { onFieldChanged(key); });
        else if (auto *area = qobject_cast<QTextEdit *>(fields.at(i)))
            connect(area, &QTextEdit::textChanged, this, [this, key] { onFieldChanged(key); });
    }

    // Setup undo of a fill while no field has the keyboard
    auto *undo = new QShortcut(QKeySequence::Undo, this, this, &SermonPrep::undoFill);
    // Active only while focus is on the sheet or one of its children, so Ctrl+Z elsewhere in the
    // window does not take back a fill.
    undo->setContext(Qt::WidgetWithChildrenShortcut);
    // There is no redo slot, so the lambda calls the stack directly; like undo, it does nothing
    // when there is nothing to redo.
    auto *redo = new QShortcut(QKeySequence::Redo, this, this, [this] { m_fillHistory->redo(); });
    redo->setContext(Qt::WidgetWithChildrenShortcut);
}

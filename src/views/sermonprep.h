#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>

class QLineEdit;
class QTextEdit;
class QUndoStack;
class QVBoxLayout;
class QGroupBox;

// The sermon preparation sheet: a fixed homiletic form (passage, ETS/ESS, outline of four
// points, introduction and conclusion) that turns into manuscript HTML for the builder.
// It is saved with the sermon, in the sermon file's metadata.
class SermonPrep : public QWidget
{
    Q_OBJECT

public:
    static constexpr int PointCount = 4;

    explicit SermonPrep(QWidget *parent = nullptr);

    // Manuscript HTML of the current content.
    QString generateManuscript() const;
    // Plain-text summary for the AI assistant's context.
    QString currentText() const;
    // Current text of every field, under the keys of fieldKeys().
    QMap<QString, QString> fieldValues() const;
    // Keys of the fields whose text came from an AI reply (updateFields) and that still
    // hold text; their text goes into the manuscript escaped, never as markup.
    QStringList fieldsFromReply() const;
    // Sets every field from a saved sheet: keys not in values become empty, and the keys
    // in fromReply keep counting as text from a reply.
    void restoreFields(const QMap<QString, QString> &values, const QStringList &fromReply);

    // ---- rules without a widget ----
    // Every key updateFields understands, in form order ("scripture", ..., "point1",
    // "point1a", "point1b", "point1trans", ..., "conclinvit"). Exact lower case.
    static QStringList fieldKeys();
    // The manuscript built from field values keyed as in fieldKeys(); absent keys are empty.
    // Values are taken as HTML, except those under escapedKeys, which show as written.
    static QString manuscriptHtml(const QMap<QString, QString> &values,
                                  const QSet<QString> &escapedKeys = {});
    // The plain-text summary built from the same kind of map.
    static QString summaryText(const QMap<QString, QString> &values);
    // The keys of fields that reply fills, in form order; unknown keys are left out.
    static QStringList filledKeys(const QMap<QString, QString> &fields);
    // The field's name as the sheet shows it ("Topic", "ETS", "Main Point 2").
    static QString fieldLabel(const QString &key);
    // The fields' names as an English list: "Topic, ETS and ESS".
    static QString fieldList(const QStringList &keys);
    // Asked before a reply fills a sheet that holds text; sermonName as the user knows it.
    static QString fillQuestion(const QString &sermonName, const QStringList &keys);
    // Said once a reply has filled the sheet.
    static QString fillNotice(const QString &sermonName, const QStringList &keys);

    // True when filling from the reply would change text the sheet holds now.
    bool fillReplacesText(const QMap<QString, QString> &fields) const;
    // Whether Ctrl+Z in the sheet can bring back what a fill replaced.
    bool canUndoFill() const;

public slots:
    // Fills fields from an AI reply: replaces the content of every field whose key is in
    // the map (case-sensitive); other fields keep their content and unknown keys are
    // ignored. The whole fill is one undo step: Ctrl+Z in the sheet brings every replaced
    // field back, until one of the filled fields is edited.
    void updateFields(const QMap<QString, QString> &fields);
    // Takes back the last fill, as Ctrl+Z does.
    void undoFill();

signals:
    // Emitted with generateManuscript() when the send button is clicked.
    void sendToManuscriptRequested(const QString &text);
    // Any field changed: typed, filled from a reply or restored.
    void contentChanged();

private:
    struct OutlinePoint
    {
        QTextEdit *mainEdit = nullptr;
        QTextEdit *subAEdit = nullptr;
        QTextEdit *subBEdit = nullptr;
        QLineEdit *transitionEdit = nullptr;
    };

    void setupUI();
    QLineEdit *createField(const QString &placeholder);
    QTextEdit *createArea(const QString &placeholder);
    // The widgets in the order of fieldKeys().
    QList<QWidget *> fieldsInKeyOrder() const;
    // The widget behind a field key, or null for an unknown key.
    QWidget *fieldForKey(const QString &key) const;
    static void setFieldText(QWidget *field, const QString &text);
    static QString fieldText(const QWidget *field);
    void onFieldChanged(const QString &key);
    // Sets the fields in values and the record of reply text, as one change of the sheet.
    void applyFill(const QMap<QString, QString> &values, const QSet<QString> &fromReply);
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Header fields
    QLineEdit *m_scriptureEdit = nullptr;
    QLineEdit *m_topicEdit = nullptr;
    QLineEdit *m_sheetDateEdit = nullptr;
    // Statements
    QTextEdit *m_etsEdit = nullptr;
    QTextEdit *m_essEdit = nullptr;
    QTextEdit *m_objectiveEdit = nullptr;
    QTextEdit *m_probingEdit = nullptr;
    QLineEdit *m_unifyingEdit = nullptr;
    QLineEdit *m_transitionalEdit = nullptr;
    // Outline, index 0 to 3 for points 1 to 4
    std::array<OutlinePoint, PointCount> m_points {};
    // Introduction and conclusion
    QTextEdit *m_introAttentionEdit = nullptr;
    QTextEdit *m_introTextualEdit = nullptr;
    QTextEdit *m_introRelationalEdit = nullptr;
    QTextEdit *m_conclReproEdit = nullptr;
    QTextEdit *m_conclAppEdit = nullptr;
    QTextEdit *m_conclInvitEdit = nullptr;
    // Keys of fields holding text from an AI reply
    QSet<QString> m_fromReply;
    // Fills that Ctrl+Z can take back, and the keys they touched
    QUndoStack *m_fillHistory = nullptr;
    QSet<QString> m_fillKeys;
    bool m_applyingFill = false;
};

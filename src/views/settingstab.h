#pragma once

#include "ai/settingshardware.h"
#include "data/notesfoldermove.h"
#include "data/preferences.h"

#include <QString>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

// The settings tab: reading font, AI font size, the notes folder, engine mode (local server
// with its model, cloud key and model, or the user's own server), answer length and the
// low-RAM flag. It stores nothing itself; "Save Changes" hands the whole value to the owner
// through settingsSaved. The notes folder changes at once, through the owner's change function.
class SettingsTab : public QWidget
{
    Q_OBJECT

public:
    using HardwareSpecs = SettingsHardware::Specs;

    // translations: the installed ones, offered for quotations and previews.
    explicit SettingsTab(const Preferences &preferences, const QStringList &translations = {},
                         QWidget *parent = nullptr);
    ~SettingsTab() override = default;

    // Shows the one-line notice that the API key cannot be kept in a system keychain and
    // lives only as long as this run of the program.
    void setKeyStorageNotice(bool sessionOnly);

    HardwareSpecs hardwareSpecs() const { return m_specs; }
    // Replaces the detected figures and refreshes the hardware line and the advice; lets
    // tests stand in for machines with other amounts of memory.
    void setHardwareSpecs(const HardwareSpecs &specs);

    // Carries out a change of notes folder once the user has chosen (the owner of the notes
    // store and of the folder's lock does it). Without one the folder is shown, not changed.
    using NotesFolderChange = std::function<NotesFolderMove::Outcome(
        const QString &folder, NotesFolderMove::Choice choice)>;
    void setNotesFolderChange(NotesFolderChange change);

signals:
    void settingsSaved(const Preferences &preferences);
    // After the notes folder changed; everything that keeps files there follows it.
    void notesFolderChanged(const QString &folder);

private slots:
    void onSaveClicked();
    void updateAiModeVisibility();
    void onChangeNotesFolder();
    void onUseDefaultNotesFolder();

private:
    void buildNotesFolderBox(QVBoxLayout *layout);
    void changeNotesFolderTo(const QString &folder);
    void updateNotesFolderField();
    void detectHardware();
    void buildLocalBox(const Preferences &preferences);
    void buildOwnServerBox(const Preferences &preferences);
    void updateRecommendation();
    void updateKeyDestination();
    void updateUnencryptedWarning();
    // The own server's address the user agrees to reach without encryption, asked when the
    // address being saved is one; the one agreed to before otherwise.
    QString confirmedUnencryptedServer();

    HardwareSpecs m_specs;

    // Bible text appearance
    QComboBox *m_fontCombo = nullptr;
    QSpinBox *m_fontSizeSpin = nullptr;
    QSpinBox *m_aiFontSizeSpin = nullptr;
    QComboBox *m_quotationCombo = nullptr;
    QCheckBox *m_nameTranslationCheck = nullptr;
    // What the preferences held, kept when the combo is left as it opened: a choice that is
    // not installed right now is not forgotten by saving other settings.
    QString m_openedQuotation;
    int m_openedQuotationIndex = -1;

    // Notes folder
    QLabel *m_notesFolderLabel = nullptr;
    QLabel *m_notesFolderStatus = nullptr;
    QPushButton *m_changeFolderButton = nullptr;
    QPushButton *m_defaultFolderButton = nullptr;
    NotesFolderChange m_notesFolderChange;

    // AI engine
    QComboBox *m_aiModeCombo = nullptr;
    QWidget *m_localBox = nullptr;
    QComboBox *m_localModelCombo = nullptr;
    QLabel *m_localSetupLabel = nullptr;
    QString m_openedLocalModel;
    int m_openedLocalModelIndex = -1;
    QWidget *m_onlineBox = nullptr;
    QLineEdit *m_apiKeyEdit = nullptr;
    QLineEdit *m_modelEdit = nullptr;
    QLabel *m_keyDestinationLabel = nullptr;
    QLabel *m_keyStorageNotice = nullptr;
    QWidget *m_ownServerBox = nullptr;
    QLineEdit *m_serverAddressEdit = nullptr;
    QLineEdit *m_serverModelEdit = nullptr;
    QLineEdit *m_serverKeyEdit = nullptr;
    QLabel *m_unencryptedWarning = nullptr;
    QString m_unencryptedServer;

    // Local AI performance
    QButtonGroup *m_lengthGroup = nullptr;
    QLabel *m_hardwareLabel = nullptr;
    QLabel *m_recommendLabel = nullptr;
    QLabel *m_warningLabel = nullptr;
    QCheckBox *m_lowRamCheck = nullptr;

    QPushButton *m_saveButton = nullptr;
};

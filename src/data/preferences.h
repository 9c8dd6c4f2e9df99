#pragma once

#include <QString>
#include <QStringList>

class QSettings;
class SecretStore;

// The user's preferences, read from and written to the settings store as one value. The
// cloud API key is part of the value but never of the settings file: it lives in the
// secret store. The low-RAM choice lasts for the run only.
struct Preferences
{
    // Stored as its number; a number the program does not know reads as Local.
    enum class AiMode { Local = 0, Online = 1, OwnServer = 2 };

    static constexpr char kDefaultFontFamily[] = "Segoe UI";
    static constexpr char kDefaultOnlineModel[] = "llama-3.3-70b-versatile";

    QString fontFamily = QString::fromLatin1(kDefaultFontFamily);
    int fontSize = 18;
    int aiFontSize = 14;
    int aiMaxTokens = 1024;
    bool lowRam = false;
    AiMode aiMode = AiMode::Local;
    QString apiKey;
    QString onlineModel = QString::fromLatin1(kDefaultOnlineModel);
    // "My own server": an OpenAI-compatible address the user runs, the model asked for there
    // and an optional key for it (kept like the cloud key, in the secret store).
    QString serverAddress;
    QString serverModel;
    QString serverKey;
    // The own server's chat address the user agreed to send questions and key to without
    // encryption (plain http:// to another computer); empty when none.
    QString unencryptedServer;
    // The .gguf file in the AI folder the local server loads; empty: the first one found.
    QString localModel;
    // The translation that typed references, previews and quotations are taken from; empty
    // means the preferred installed one.
    QString quotationTranslation;
    // Quotations end with the translation's short name: "(John 3:16, KJV)".
    bool nameTranslationInQuotations = false;
    // The commentary chosen last; a new commentary view opens with it while it is installed.
    QString commentary;
    // The folder the user chose for notes, sermons and library; empty: the default one. Read
    // with the rest by load(), but written only by saveNotesFolder() when the folder changes:
    // the window's copy of the preferences, written at quit, would put back the old folder.
    QString notesFolder;
    static void saveNotesFolder(QSettings &settings, const QString &folder);

    // The English Standard Version when installed, else the first installed translation, else
    // none: what a new workspace opens with and what quotations use by default.
    static QString preferredTranslation(const QStringList &installed);
    // The chosen quotation translation when it is still installed, else the preferred one.
    QString quotationTranslationIn(const QStringList &installed) const;
    // The short name a quotation gives a translation: the usual abbreviation of a known
    // translation ("King James Version" -> "KJV"), a one-word name as it is ("WEB"), else the
    // initials of its capitalised words with any year kept ("Reina-Valera 1909" -> "RV1909").
    static QString translationShortName(const QString &translation);
    // What a quotation names in its brackets: the reference, with the translation's short
    // name after it when one is given ("John 3:16, KJV").
    static QString quotationCitation(const QString &reference, const QString &shortName);

    bool operator==(const Preferences &other) const;
    bool operator!=(const Preferences &other) const { return !(*this == other); }

    // Reads the "Workspace" group; missing keys take the defaults above. The API key is not
    // read here (see loadApiKey).
    static Preferences load(QSettings &settings);
    // Writes the "Workspace" group, without the API key and without the pulpit options.
    void save(QSettings &settings) const;

    // The API key from the secret store. Older versions kept it in the settings file as
    // "Workspace/apiKey": it is moved to the secret store, and the clear-text copy removed
    // once the store holds it (without a store it stays rather than being lost).
    static QString loadApiKey(QSettings &settings, SecretStore &secrets);
    // Keeps the key (an empty key removes it). False when it could only be kept for this run.
    static bool storeApiKey(SecretStore &secrets, const QString &apiKey);
    // The same for the key of the user's own server.
    static QString loadServerKey(SecretStore &secrets);
    static bool storeServerKey(SecretStore &secrets, const QString &serverKey);

    // The mode a stored number stands for.
    static AiMode aiModeFromNumber(int number);

    // How a sermon is laid out on paper for the pulpit (printing and the PDF export).
    struct Pulpit
    {
        // Larger than the manuscript's 14 pt on screen: read at arm's length, standing.
        static constexpr double kDefaultTextSize = 16;
        static constexpr double kMinTextSize = 8;
        static constexpr double kMaxTextSize = 48;
        static constexpr double kMinLineSpacing = 1.0;
        static constexpr double kMaxLineSpacing = 3.0;
        static constexpr double kMaxMarginMm = 50;

        double textSize = kDefaultTextSize; // points, for text in the manuscript's own size
        double lineSpacing = 1.5; // times the normal line height
        double marginMm = 20; // on all four sides
        bool pageNumbers = true;
        bool heading = true; // the sermon's title and passage at the head of every page

        // The same options with hand-edited or odd values brought into range.
        Pulpit bounded() const;
        bool operator==(const Pulpit &other) const;
        bool operator!=(const Pulpit &other) const { return !(*this == other); }

        // The "Pulpit" group; missing or unreadable keys take the defaults.
        static Pulpit load(QSettings &settings);
        void save(QSettings &settings) const;
    };
    // How large the reading text of every page is shown, in percent of its set size. Read
    // with the rest by load(), but written only by saveReadingZoom() when it changes, for the
    // same reason as the pulpit options below.
    static constexpr int kDefaultReadingZoom = 100;
    static constexpr int kMinReadingZoom = 50;
    static constexpr int kMaxReadingZoom = 300;
    int readingZoom = kDefaultReadingZoom;
    // The next step up or down from a zoom (steps as a web browser takes them); at the ends
    // the zoom stays. A zoom between steps goes to the next step in that direction.
    static int zoomedIn(int percent);
    static int zoomedOut(int percent);
    // A stored zoom brought into range; one that is not a number reads as the default.
    static int boundedZoom(int percent);
    // A text size at that zoom, never below 1.
    static int zoomedSize(int size, int percent);
    static void saveReadingZoom(QSettings &settings, int percent);

    // The Strong's numbers shown under the words of the Bible pages. Read with the rest by
    // load(), but written only by saveShowStrongsNumbers() when a page turns them on or off,
    // for the same reason as the reading zoom.
    bool showStrongsNumbers = false;
    static void saveShowStrongsNumbers(QSettings &settings, bool show);

    // "Use my shelf": questions to the AI go with the passages of the shelf that match them.
    // Read with the rest by load(), but written only by saveUseShelf() when the AI panel's box
    // changes, for the same reason as the reading zoom.
    bool useShelf = true;
    static void saveUseShelf(QSettings &settings, bool use);

    // Read with the rest by load(), but written only by Pulpit::save() when the print
    // options change: the window writes its copy of the preferences at quit, and that copy
    // would put back the options it was started with.
    Pulpit pulpit;
};

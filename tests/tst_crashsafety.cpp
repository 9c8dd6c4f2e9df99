/*
 * Runs a separate writer process 250 times in one shared folder, kills each one at a random
 * moment, and checks that the notes file and the sermon left behind are each either absent or one
 * complete save. Notes are read with an XML reader, and each note's text must name its own verse.
 * The sermon is loaded through SermonBuilder and must be 200 identical "version N" lines. The
 * writer's standard output is counted as finished rounds for the closing log line.
 */
#include "views/sermonbuilder.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Every note read back must be one that was written whole: "version N verse V" for its verse.
QString checkNotes(const QString &path)
{
    // A missing file passes, because a writer killed before its first save leaves nothing behind,
    // and that is the old content.
    QFile file(path);
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("notes file cannot be opened");
    static const QRegularExpression text(QStringLiteral("^version \\d+ verse (\\d+)$"));
    QXmlStreamReader xml(&file);
    int notes = 0;
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"note")
            continue;
        const QString verse = xml.attributes().value(QLatin1String("verse")).toString();
        // The whole text must match, and the captured verse must equal the note's verse attribute.
        // A note cut short or holding another verse's text therefore fails, and the message names
        // the first such verse.
        const QRegularExpressionMatch match = text.match(xml.readElementText());
        if (!match.hasMatch() || match.captured(1) != verse)
            return QStringLiteral("note for verse %1 is not a whole save").arg(verse);
        ++notes;
    }
    if (xml.hasError())
        return QStringLiteral("notes file does not parse: ") + xml.errorString();
    // A file that parses but holds no note element counts as damaged.
    return notes > 0 ? QString() : QStringLiteral("notes file holds no notes");
}

QString checkSermon(const QString &path)
{
    if (!QFile::exists(path))
        return QString();
    SermonBuilder builder;
    builder.loadSermon(path);
    const QString text =
        builder.findChild<QTextEdit *>(QStringLiteral("sermonEditor"))->toPlainText();
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    static const QRegularExpression line(QStringLiteral("^version \\d+$"));
    // Lines from two different saves differ in their version number. So there must be exactly 200
    // non-empty lines, the first must match the pattern, and all 200 must equal the first.
    if (lines.size() != 200 || !line.match(lines.first()).hasMatch()
        || lines.count(lines.first()) != 200)
        return QStringLiteral("sermon is not a whole save (%1 lines)").arg(lines.size());
    return QString();
}

} // namespace

class TestCrashSafety : public QObject
{
    Q_OBJECT

private slots:
    void killedWriter_leavesOldOrNewContent();
};

void TestCrashSafety::killedWriter_leavesOldOrNewContent()
{
    QTemporaryDir dir;
    // The seed is logged so that a failing sequence of kill times can be replayed by seeding the
    // generator with it.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo("seed %u", seed);

    int wholeRounds = 0;
    for (int run = 0; run < 250; ++run) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The second argument grows by 1000 per run; for example, run 3 passes 3000.
        writer.start(QStringLiteral(VERANTIS_CRASH_WRITER),
                     {dir.path(), QString::number(run * 1000)});
        QVERIFY(writer.waitForStarted());
        // Anywhere from start-up to the middle of a later round.
        QThread::msleep(random.bounded(20, 700));
        writer.kill();
        QVERIFY(writer.waitForFinished(5000));
        // Each newline on the writer's standard output counts as one round it reported finished
        // before the kill.
        wholeRounds += writer.readAllStandardOutput().count('\n');

        const QString notes = checkNotes(dir.filePath(QStringLiteral("user_notes.xml")));
        QVERIFY2(notes.isEmpty(), qPrintable(QStringLiteral("run %1: %2").arg(run).arg(notes)));
        const QString sermon = checkSermon(dir.filePath(QStringLiteral("Sermon.odt")));
        QVERIFY2(sermon.isEmpty(), qPrintable(QStringLiteral("run %1: %2").arg(run).arg(sermon)));
    }
    // At least one run must have left a sermon behind; otherwise every check above could have
    // passed on missing files.
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("Sermon.odt"))));
    qInfo("%d rounds saved whole before their writer was killed", wholeRounds);
}

QTEST_MAIN(TestCrashSafety)
#include "tst_crashsafety.moc"

#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void memoryStatus_reportsPhysicalMemory();
    void adapterQuery_finishes();
    void leftoverServer_onlyOurServerIsEnded();
};

void TestPlatform::memoryStatus_reportsPhysicalMemory()
{
    quint64 total = 0;
    quint64 available = 0;
    QVERIFY(Platform::globalMemoryStatus(&total, &available));
    QVERIFY(total > 64ull * 1024 * 1024);
    QVERIFY(available > 0 && available <= total);
}

void TestPlatform::adapterQuery_finishes()
{
    const std::optional<QString> text = Platform::graphicsAdapterText(30000);
    QVERIFY(text.has_value()); // may be empty on a machine without a display adapter
    QVERIFY(!text->contains("controller:"));
}

void TestPlatform::leftoverServer_onlyOurServerIsEnded()
{
    QTemporaryDir ai;
    const QString server = ai.filePath("llama-server");
    QVERIFY(QFile::copy("/bin/sleep", server));

    QProcess ours;
    ours.start(server, {"60"});
    QVERIFY(ours.waitForStarted());
    QProcess stranger; // same pid file, but not a server: must survive
    stranger.start("/bin/sleep", {"60"});
    QVERIFY(stranger.waitForStarted());

    Platform::recordServerProcess(ai.path(), stranger.processId());
    Platform::endLeftoverServer(ai.path());
    QVERIFY(!stranger.waitForFinished(200));
    QVERIFY(!QFile::exists(ai.filePath("llama-server.pid")));

    Platform::recordServerProcess(ai.path(), ours.processId());
    Platform::endLeftoverServer(ai.path());
    QVERIFY(ours.waitForFinished(3000));

    Platform::endLeftoverServer(ai.path()); // nothing recorded: nothing happens
    QVERIFY(QFile::exists(server));
    stranger.kill();
    stranger.waitForFinished();
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"

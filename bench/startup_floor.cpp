// Qt's own floor for a start-up: the least a Widgets program of this shape does before the
// user sees it. A main window with a menu bar, a tab widget holding a text browser with a
// chapter's worth of text, shown; after its first paint it prints the same figures as the
// start-up benchmark's child, closes the window and reports when it did.
// Links Qt Widgets only, so the difference to the real start-up is ours.
#include "procmemory.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

qint64 monotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QWidget *window) : m_window(window) { }
    std::function<void()> onPainted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window) {
            m_seen = true;
            QTimer::singleShot(0, this, [this] { onPainted(); });
        }
        return false;
    }

private:
    QWidget *m_window;
    bool m_seen = false;
};

QString chapterText()
{
    QString html = QStringLiteral("<h2>Chapter 1</h2>");
    for (int verse = 1; verse <= 40; ++verse)
        html += QStringLiteral("<p><b>%1</b> And the words of this verse stand here as a "
                               "verse of a chapter does, long enough to wrap once or twice in "
                               "a window of the usual width.</p>")
                    .arg(verse);
    return html;
}

} // namespace

int main(int argc, char *argv[])
{
    const qint64 entered = monotonicNs();
    QApplication app(argc, argv);
    const qint64 appMade = monotonicNs();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Floor"));
    QMenu *file = window.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&New Tab"));
    file->addAction(QStringLiteral("&Quit"), &window, &QWidget::close);
    window.menuBar()->addMenu(QStringLiteral("&View"))->addAction(QStringLiteral("Zoom &In"));
    window.menuBar()->addMenu(QStringLiteral("&Help"))->addAction(QStringLiteral("&About"));
    auto *tabs = new QTabWidget(&window);
    auto *browser = new QTextBrowser(tabs);
    browser->setHtml(chapterText());
    tabs->addTab(browser, QStringLiteral("Genesis 1"));
    window.setCentralWidget(tabs);
    window.resize(1200, 800);
    const qint64 windowMade = monotonicNs();

    FirstPaint watch(&window);
    watch.onPainted = [&] {
        const qint64 painted = monotonicNs();
        const ProcMemory memory = readProcMemory();
        std::printf("@child platform %s\n", qPrintable(QGuiApplication::platformName()));
        std::printf("@child entered_ns %lld\n", static_cast<long long>(entered));
        std::printf("@child app_ns %lld\n", static_cast<long long>(appMade));
        std::printf("@child window_ns %lld\n", static_cast<long long>(windowMade));
        std::printf("@child painted_ns %lld\n", static_cast<long long>(painted));
        std::printf("@child rss_kb %lld\n", static_cast<long long>(memory.rssKb));
        std::printf("@child hwm_kb %lld\n", static_cast<long long>(memory.hwmKb));
        std::printf("@child closing_ns %lld\n", static_cast<long long>(monotonicNs()));
        std::fflush(stdout);
        window.close();
    };
    app.installEventFilter(&watch);
    window.show();
    return app.exec();
}

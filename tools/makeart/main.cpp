// Draws every compiled-in image of the program into the given resources folder.
#include "art.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QTextStream>

namespace {

// Reports a failed write on stderr and returns false. On success it prints the path, the pixel
// size and the file's size on disk.
bool save(const QImage &image, const QString &path)
{
    // Quality 0 asks the PNG writer for its strongest compression.
    if (!image.save(path, "PNG", 0)) {
        QTextStream(stderr) << "cannot write " << path << '\n';
        return false;
    }
    QTextStream(stdout) << path << "  " << image.width() << "x" << image.height() << "  "
                        << QFileInfo(path).size() << " bytes\n";
    return true;
}

// The sidebar's book on the program's dark tile, so it reads on light and dark menus alike.
QImage appIcon(int size)
{
    // For size 256, the tile is inset 10.24 px and has a 7.68 px border and a 46 px corner radius.
    // The Bible glyph is 174 px wide, centred and moved 5.12 px down.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal edge = size * 0.04;
    const QRectF tile(edge, edge, size - 2 * edge, size - 2 * edge);
    p.setPen(QPen(QColor(0x00, 0x7a, 0xcc), size * 0.03));
    p.setBrush(QColor(0x25, 0x25, 0x26));
    p.drawRoundedRect(tile, size * 0.18, size * 0.18);
    const int inner = int(size * 0.68);
    p.drawImage(QPointF((size - inner) / 2.0, (size - inner) / 2.0 + size * 0.02),
                art::renderIcon(art::Icon::Bible, inner));
    p.end();
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    // Font and text rendering through QPainter need a QGuiApplication to exist, even though no
    // window is shown.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: makeart <resources-folder>\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath creates the output folder and its welcome subfolder in one step.
    if (!out.mkpath(QStringLiteral("welcome"))) {
        QTextStream(stderr) << "cannot create " << out.filePath("welcome") << '\n';
        return 1;
    }

    // Each later save is written as save(...) && ok, so it runs even after an earlier failure. The
    // exit code is 1 if any image failed.
    bool ok = save(art::makeSplash(), out.filePath("splash.png"));

    const struct
    {
        art::Icon kind;
        const char *name;
    } icons[] = {
        {art::Icon::Bible, "bible.png"},
        {art::Icon::Library, "library.png"},
        {art::Icon::Search, "search.png"},
        {art::Icon::Sermon, "sermon.png"},
        {art::Icon::Ai, "ai.png"},
        {art::Icon::Setting, "setting.png"},
        {art::Icon::Dictionary, "dictionary.png"},
    };
    for (const auto &icon : icons)
        ok = save(art::renderIcon(icon.kind, 1024), out.filePath(icon.name)) && ok;

    // The program's icon in the desktop's application menu.
    ok = save(appIcon(256), out.filePath("verantis.png")) && ok;

    // Slides 1 to 4 become welcome/welcome_1.png to welcome_4.png.
    for (int i = 1; i <= 4; ++i)
        ok = save(art::makeSlide(i), out.filePath(QStringLiteral("welcome/welcome_%1.png").arg(i)))
            && ok;

    return ok ? 0 : 1;
}

// Paints the bundled pictures: score images from Bravura, icons, flags, preset
// and source pictures, the piano picture and the start picture; and the
// program's desktop icon for packaging/.
// Usage: asset_painter [--assets DIR] [--packaging DIR] [score|icons|pictures|appicon|preview=OUT.png ...]
#include "painting.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    // Switches to the offscreen platform so the tool runs without a display; a platform the caller
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object must exist before the font database or any painter is used.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Paints the picture assets of the program.");
    parser.addHelpOption();
    QCommandLineOption assets("assets", "The assets folder to write into.", "DIR", "assets");
    parser.addOption(assets);
    QCommandLineOption packaging("packaging", "The packaging folder the desktop icon goes into.", "DIR", "packaging");
    parser.addOption(packaging);
    parser.addPositionalArgument("groups",
                                 "score, icons, pictures, appicon (default: all), or preview=OUT.png for a contact sheet");
    parser.process(app);

    // A relative folder is resolved against the working directory; without the option it is
    // "assets" there.
    const QString dir = QDir(parser.value(assets)).absolutePath();
    QStringList groups = parser.positionalArguments();
    // With no groups given, all four asset groups run; a preview sheet is only made on request.
    if (groups.isEmpty())
        groups = {"score", "icons", "pictures", "appicon"};
    try {
        // Fonts are loaded once before any group, so a missing font stops the run before anything
        // is written.
        const PainterFonts fonts = loadFonts(dir);
        // Groups run in command-line order, and a repeated name paints again; an unknown name
        // throws only after the groups before it have already written their files.
        for (const QString &g : groups) {
            if (g == "score")
                paintScoreImages(fonts, dir);
            else if (g == "icons")
                paintIcons(fonts, dir);
            else if (g == "pictures")
                paintPictures(fonts, dir);
            else if (g == "appicon")
                paintAppIcon(fonts, QDir(parser.value(packaging)).absolutePath() + "/icons",
                             "org.example.choirtrainer");
            else if (g.startsWith("preview="))
                paintPreview(dir, g.mid(8));
            else
                throw std::runtime_error("unknown group: " + g.toStdString());
        }
    } catch (const std::exception &e) {
        // Every failure, including those from the painting helpers, ends the program with exit
        // status 1.
        std::fprintf(stderr, "asset_painter: %s\n", e.what());
        return 1;
    }
    return 0;
}

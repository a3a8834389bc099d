// Choir Trainer: the command line first, then the window.
#include "cli/command_line.h"
#include "app/my_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <cstdio>
#include <cstring>

namespace {

// Converts the argv entries from index first onward into QStrings with the local 8-bit encoding;
// the list is empty when first is at or past argc.
QStringList argsAfter(int argc, char **argv, int first)
{
    QStringList out;
    for (int i = first; i < argc; ++i) {
        out << QString::fromLocal8Bit(argv[i]);
    }
    return out;
}

// Builds the Qt application object that the command needs and runs the command with the words
// after the command word (argv[2] on). offscreenGui commands get a QGuiApplication so they can
// draw without a display; the others get a plain QCoreApplication.
int runCommand(const Command &command, int argc, char **argv)
{
    if (command.app == CommandApp::offscreenGui) {
        // The offscreen platform is set only when the user has not picked one, so an explicit
        // QT_QPA_PLATFORM still wins. It has to be set before the QGuiApplication is constructed.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        QGuiApplication app(argc, argv);
        QCoreApplication::setApplicationName("choir-trainer");
        return command.run(argsAfter(argc, argv, 2));
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("choir-trainer");
    return command.run(argsAfter(argc, argv, 2));
}

} // namespace

int main(int argc, char **argv)
{
    // With no arguments mode is "", which matches no option and no command, so control falls
    // through to the window.
    const char *mode = argc > 1 ? argv[1] : "";
    if (!std::strcmp(mode, "--help") || !std::strcmp(mode, "-h")) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (!std::strcmp(mode, "--version")) {
        std::printf("choir-trainer %s\n", CHOIR_TRAINER_VERSION);
        return 0;
    }
    if (const Command *command = findCommand(mode)) {
        return runCommand(*command, argc, argv);
    }
    // Any other word starting with '-' is refused with exit code 2, except --autoplay, which the
    // window's own parser takes. A word without '-', such as a file or address, goes to the
    // window.
    if (mode[0] == '-' && std::strcmp(mode, "--autoplay") != 0) {
        std::fprintf(stderr, "choir-trainer: unknown option %s\n\n%s", mode, usageText().c_str());
        return 2;
    }
    QApplication app(argc, argv);
    // The installed menu entry's name: Wayland and KDE desktops match the
    // window to its entry and icon by it; X11 window managers take the icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.choirtrainer"));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.example.choirtrainer")));
    // Arguments are passed from argv[1] on because here the first word already belongs to the
    // window's command line rather than naming a command.
    return runApp(app, argsAfter(argc, argv, 1));
}

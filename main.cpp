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

const char *usage =
    "Usage: choir-trainer [FILE-OR-URL]\n"
    "       choir-trainer --autoplay [--quit-at-end] FILE\n"
    "       choir-trainer --info FILE...\n"
    "       choir-trainer --dump FILE\n"
    "       choir-trainer --render-png FILE OUT.png [--width W] [--from-measure N]\n"
    "       choir-trainer --render-wav FILE OUT.wav [--preset N] [--speed P] [--volume V] [--events OUT.json] [--transpose N]\n"
    "                     [--straight]\n"
    "       choir-trainer --practice-tracks FILE OUTDIR [--format mp3|ogg|wav] [--others P] [--minus] [--speed P]\n"
    "                     [--transpose N] [--volume V] [--straight]\n"
    "       choir-trainer --grade SCORE TAKE.wav --part NAME [--offset-ms N] [--speed P]\n"
    "                     [--from-measure M]\n"
    "       choir-trainer --make-folder-index DIR\n"
    "       choir-trainer --help | --version\n"
    "\n"
    "Opens a choral score (MusicXML .xml, .musicxml or compressed .mxl) and plays\n"
    "the sung parts from piano samples while a line moves through the music.\n";

QStringList argsAfter(int argc, char **argv, int first)
{
    QStringList out;
    for (int i = first; i < argc; ++i) {
        out << QString::fromLocal8Bit(argv[i]);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    const char *mode = argc > 1 ? argv[1] : "";
    if (!std::strcmp(mode, "--help") || !std::strcmp(mode, "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (!std::strcmp(mode, "--version")) {
        std::printf("choir-trainer %s\n", CHOIR_TRAINER_VERSION);
        return 0;
    }
    if (!std::strcmp(mode, "--grade") || !std::strcmp(mode, "--practice-tracks")) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName("choir-trainer");
        const QStringList rest = argsAfter(argc, argv, 2);
        return !std::strcmp(mode, "--grade") ? runGrade(rest) : runPracticeTracks(rest);
    }
    if (!std::strcmp(mode, "--info") || !std::strcmp(mode, "--dump") || !std::strcmp(mode, "--render-wav")) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName("choir-trainer");
        const QStringList rest = argsAfter(argc, argv, 2);
        if (!std::strcmp(mode, "--info")) {
            return runInfo(rest);
        }
        if (rest.isEmpty()) {
            std::fputs(usage, stderr);
            return 2;
        }
        return !std::strcmp(mode, "--dump") ? runDump(rest.first()) : runRenderWav(rest);
    }
    if (!std::strcmp(mode, "--render-png") || !std::strcmp(mode, "--make-folder-index")) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        QGuiApplication app(argc, argv);
        QCoreApplication::setApplicationName("choir-trainer");
        const QStringList rest = argsAfter(argc, argv, 2);
        return !std::strcmp(mode, "--render-png") ? runRenderPng(rest) : runMakeFolderIndex(rest);
    }
    if (mode[0] == '-' && std::strcmp(mode, "--autoplay") != 0) {
        std::fprintf(stderr, "choir-trainer: unknown option %s\n\n%s", mode, usage);
        return 2;
    }
    QApplication app(argc, argv);
    // The installed menu entry's name: Wayland and KDE desktops match the
    // window to its entry and icon by it; X11 window managers take the icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.choirtrainer"));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.example.choirtrainer")));
    return runApp(app, argsAfter(argc, argv, 1));
}

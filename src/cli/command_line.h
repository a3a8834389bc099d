#pragma once
// The headless commands of the program. Each returns the process exit code.
#include <QStringList>
#include <span>
#include <string>

// --info FILE...: one JSON line per score; 0 when all loaded, 1 otherwise.
int runInfo(const QStringList &files);
// --dump FILE: the score's logging text form; 1 with the error on stderr when it fails, 2 without FILE.
int runDump(const QStringList &args);
// --render-png FILE OUT.png [--width W] [--from-measure N]: draws the score view offscreen; 1 on failure.
int runRenderPng(const QStringList &args);
// --render-wav FILE OUT.wav [...]: plays the score offline into a WAV; 1 on failure, 2 on bad arguments.
int runRenderWav(const QStringList &args);
// --practice-tracks FILE OUTDIR [...]: one track per sung part, one of all parts (and each part left out);
// 1 when a track could not be written, 2 on bad arguments.
int runPracticeTracks(const QStringList &args);
// --make-folder-index DIR: info.json, missing img.png pictures and index.html pages for a
// static web host; 1 when DIR is no folder, its info.json is unusable or a file could not be written.
int runMakeFolderIndex(const QStringList &args);
// --grade SCORE TAKE.wav --part NAME [...] [--save]: grades a sung take (and keeps it in the practice
// journal); 1 on failure, 2 on bad arguments.
int runGrade(const QStringList &args);
// --progress SCORE --part NAME: the part's runs in the practice journal and its weakest measures;
// 1 on failure, 2 on bad arguments.
int runProgress(const QStringList &args);
// --progress-csv OUT.csv [SCORE] [--part NAME]: the practice journal as CSV ("-": standard output);
// 1 on failure, 2 on bad arguments.
int runProgressCsv(const QStringList &args);

// The Qt application a command runs in: the core only, or images drawn without a screen.
enum class CommandApp { core, offscreenGui };

struct Command {
    const char *name;                    // "--render-wav"
    int (*run)(const QStringList &args); // given the arguments after the name
    const char *usage;                   // the arguments, "FILE OUT.wav [--preset N] ..."
    CommandApp app;
};

// The headless commands, in the order --help lists them.
std::span<const Command> commands();
// The command called name; nullptr when there is none.
const Command *findCommand(const char *name);
// The text of --help: the window's ways to start, every command's usage line and what the program does.
std::string usageText();

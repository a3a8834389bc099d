#pragma once
// The application object: the toolkit set up with the program's names, fonts
// and light theme, and the one window showing the home page.
#include <QApplication>
#include <QStringList>
#include <memory>

class MyHomePage;

class MyApp {
public:
    // Sets up the toolkit (names, bundled fonts, theme) and makes the home page, not yet shown.
    explicit MyApp(QApplication &app);
    ~MyApp();

    MyHomePage *home() const { return _home.get(); }

private:
    std::unique_ptr<MyHomePage> _home;
};

// Starts the window (optionally opening a score given on the command line) and
// runs the event loop; returns the exit code.
int runApp(QApplication &app, const QStringList &args);

// The window's part of the command line, "[--autoplay] [--quit-at-end] [FILE-OR-URL]":
// opens the score on the note sheet of home; --autoplay then presses play once the
// samples are loaded, and --quit-at-end ends the program after the last measure (exit
// code 1 when the score cannot be read). False, with the reason in *error, for a
// command line it does not understand.
bool startFromCommandLine(MyHomePage &home, const QStringList &args, QString *error = nullptr);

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

#pragma once
// The program's window for the widget tests: a home page shown as the active
// window and waited for until it has read the settings and shows a page,
// started with a command line as the program starts or without one.
#include "app/my_app.h"
#include "app/my_home_page.h"
#include "dialog_helpers.h"

#include <QSize>
#include <QStringList>
#include <QtTest>

#include <memory>

namespace homes {

// Shows home as the active window and waits until it has left the loading state.
inline void showAndWait(MyHomePage &home)
{
    dialogs::showActive(&home);
    if (!QTest::qWaitFor([&] { return !home.isLoading && home.contentPage(); }, 10000)) {
        qWarning("the home page never left the loading state");
    }
}

// A home page of the given size, without a command line.
inline std::unique_ptr<MyHomePage> shownHome(QSize size = {1000, 700})
{
    auto home = std::make_unique<MyHomePage>();
    home->resize(size);
    showAndWait(*home);
    return home;
}

// A home page started with args as the program is (an empty command line puts the
// bundled example on the note sheet of a first start).
inline std::unique_ptr<MyHomePage> startedHome(const QStringList &args = {}, QSize size = {1000, 700})
{
    auto home = std::make_unique<MyHomePage>();
    home->resize(size);
    QString error;
    if (!startFromCommandLine(*home, args, &error)) {
        qWarning("command line refused: %s", qPrintable(error));
    }
    showAndWait(*home);
    return home;
}

} // namespace homes

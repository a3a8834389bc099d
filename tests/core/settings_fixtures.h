#pragma once
// What the tests of the stored settings share: waiting for the settings' work on the event
// loop, and the stored documents of tests/data/settings.
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QString>

#include <gtest/gtest.h>

namespace settingsfixtures {

// Runs the event loop until future is done (ten seconds at most, then the test fails).
inline void waitFor(QFuture<void> future)
{
    testsupport::coreApp();
    QElapsedTimer timer;
    timer.start();
    while (!future.isFinished() && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(future.isFinished()) << "the settings work never ran on the event loop";
}

// The text of tests/data/settings/<name>.
inline QString fixture(const QString &name)
{
    QFile file(testsupport::dataPath("settings/" + name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

} // namespace settingsfixtures

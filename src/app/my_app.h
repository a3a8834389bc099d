#pragma once
#include <QApplication>
#include <QStringList>

// Starts the window (optionally opening a score given on the command line) and
// runs the event loop; returns the exit code.
int runApp(QApplication &app, const QStringList &args);

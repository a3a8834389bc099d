#pragma once
// The program's debug log: plain text lines without levels or timestamps, all
// through one logging category ("choir") so tests can capture them.
#include <QLoggingCategory>
#include <QString>
#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcChoir)

// Writes one line to the debug log.
void logLine(const QString &line);

// Installs a sink that receives every log line (tests); an empty function removes it.
void setLogSink(std::function<void(const QString &)> sink);

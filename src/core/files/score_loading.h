#pragma once
// Loading a score from a file or a web address: the text comes from the file
// layer (fetchXmlContent: local file, web address, .mxl unpacked), and the
// score reader reads it into the score. Runs on the calling thread's event loop.
#include <QFuture>
#include <QString>

class Score;

// Loads location into score; an empty text (nothing to read there) leaves the
// score as it was. Fails with std::runtime_error "Feil ved innlesing av XML-fil: <error>".
QFuture<void> loadScore(Score &score, const QString &location);

// Loads location as loadScore does and waits for it on this thread's event
// loop. Gives the text the user sees when it fails ("Feil ved innlesing av
// XML-fil: ..."), "" when the score was read.
QString loadScoreNow(Score &score, const QString &location);

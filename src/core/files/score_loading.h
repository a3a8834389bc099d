#pragma once
// The one way a score is loaded, for the window, the music store and the
// command line alike: the text comes from the file layer (fetchXmlContent:
// local file, web address, .mxl unpacked), the reader makes a new score of it,
// the layout places it and works out its order of play. The new score is read
// aside and swapped in only when all of that went well, so a file that cannot
// be read never leaves a half-read score behind, and each load parses once.
// The asynchronous calls run on the calling thread's event loop.
#include <QFuture>
#include <QByteArray>
#include <QString>

#include <memory>

class Score;

// A new score from a document text, read, laid out and with its order of play;
// raises std::runtime_error "Feil ved innlesing av XML-fil: <error>".
std::unique_ptr<Score> scoreFromText(const QString &text);
// The same from UTF-8 bytes (parsed in place, without a copy).
std::unique_ptr<Score> scoreFromUtf8(QByteArray utf8);

// Reads text aside as scoreFromText does and swaps the result into score; an
// empty text changes nothing. Raises as scoreFromText, score left as it was.
void readScoreText(Score &score, const QString &text);

// A new score read from a file or web address; null when there was nothing to
// read there. Fails with "Feil ved innlesing av XML-fil: <error>".
QFuture<std::shared_ptr<Score>> readScoreFrom(const QString &location);

// Reads location aside and swaps it into score; nothing to read there leaves
// the score as it was. Fails as readScoreFrom does, score left as it was.
QFuture<void> loadScore(Score &score, const QString &location);

// Loads location as loadScore does and waits for it on this thread's event
// loop. Gives the one sentence the singer is told when it fails, in the language
// shown (English on the command line), the loader's own text going to the log;
// "" when the score was read.
QString loadScoreNow(Score &score, const QString &location);

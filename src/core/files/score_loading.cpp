#include "core/files/score_loading.h"

#include "core/base/logging.h"
#include "core/files/file_handling.h"
#include "core/files/future_wait.h"
#include "core/layout/play_order.h"
#include "core/layout/score_layout.h"
#include "core/model/music_model.h"
#include "core/reading/score_reader.h"

#include <stdexcept>

namespace {

[[noreturn]] void raise(const QString &text) { throw std::runtime_error(text.toStdString()); }

QString withPrefix(const std::exception &e)
{
    const QString text = QString::fromUtf8(e.what());
    return text.startsWith(readErrorPrefix) ? text : readErrorPrefix + text;
}

} // namespace

std::unique_ptr<Score> scoreFromText(const QString &text)
{
    std::unique_ptr<Score> score;
    try {
        score = readScore(text);
        try {
            layOutScore(*score);
            score->playOrder = playOrderOf(*score);
        } catch (const std::exception &e) {
            // Told as the reading's own error: to the singer the file could not be read.
            const QString message = QStringLiteral("Score.parseXml: ") + QString::fromUtf8(e.what());
            logLine(message);
            raise(message);
        }
    } catch (const std::exception &e) {
        raise(withPrefix(e));
    }
    return score;
}

void readScoreText(Score &score, const QString &text)
{
    if (text.isEmpty()) {
        return;
    }
    std::unique_ptr<Score> fresh = scoreFromText(text);
    score.adopt(std::move(*fresh));
}

QFuture<std::shared_ptr<Score>> readScoreFrom(const QString &location)
{
    return fetchXmlContent(location)
        .then(QtFuture::Launch::Sync,
              [](const QString &text) {
                  return text.isEmpty() ? std::shared_ptr<Score>() : std::shared_ptr<Score>(scoreFromText(text));
              })
        .onFailed([](const std::exception &e) -> std::shared_ptr<Score> { raise(withPrefix(e)); });
}

QFuture<void> loadScore(Score &score, const QString &location)
{
    return readScoreFrom(location).then(QtFuture::Launch::Sync, [&score](const std::shared_ptr<Score> &fresh) {
        if (fresh) {
            score.adopt(std::move(*fresh));
        }
    });
}

QString loadScoreNow(Score &score, const QString &location)
{
    std::shared_ptr<Score> fresh;
    try {
        const QFuture<std::shared_ptr<Score>> reading = readScoreFrom(location);
        waitOnEventLoop(reading);
        fresh = reading.result(); // rethrows a failure
    } catch (const std::exception &e) {
        return withPrefix(e);
    }
    if (!fresh) {
        return readErrorPrefix + QStringLiteral("nothing could be read from ") + location;
    }
    score.adopt(std::move(*fresh));
    return {};
}

#include "core/files/score_loading.h"

#include "core/base/logging.h"
#include "core/base/read_problem.h"
#include "core/dictionary/dictionary.h"
#include "core/files/failure_words.h"
#include "core/files/file_handling.h"
#include "core/files/future_wait.h"
#include "core/layout/play_order.h"
#include "core/layout/score_layout.h"
#include "core/model/music_model.h"
#include "core/reading/score_reader.h"

#include <stdexcept>

namespace {

[[noreturn]] void raiseLoadError(const QString &text) { throw std::runtime_error(text.toStdString()); }

QString withPrefix(const std::exception &e)
{
    const QString text = QString::fromUtf8(e.what());
    return text.startsWith(readErrorPrefix) ? text : readErrorPrefix + text;
}

// Rethrows a failure of the reading or the layout as the one sentence the
// singer is told (in English; the window tells it in the chosen language);
// the reader's own account goes to the log.
[[noreturn]] void raiseReadProblem(const std::exception &e)
{
    const auto *p = dynamic_cast<const ReadProblemError *>(&e);
    const ReadProblem problem = p ? p->problem : ReadProblem::unreadable;
    const QString measure = p ? p->measure : QString();
    const QString part = p ? p->part : QString();
    // The reader logged its own errors at each level; the layout's are logged here.
    const QString detail = QString::fromUtf8(e.what());
    if (!detail.startsWith(QLatin1String("Score.parseXml: "))) {
        logLine(QStringLiteral("Score.parseXml: ") + detail);
    }
    throw ReadProblemError(problem, Dictionary().readProblem(problem, measure, part), measure, part);
}

} // namespace

namespace {

// Reading, layout and order of play of a score read by read; its errors as the singer is told them.
template <typename Read>
std::unique_ptr<Score> _builtScore(Read read)
{
    std::unique_ptr<Score> score;
    try {
        score = read();
        layOutScore(*score);
        score->playOrder = playOrderOf(*score);
    } catch (const std::exception &e) {
        raiseReadProblem(e);
    }
    return score;
}

} // namespace

std::unique_ptr<Score> scoreFromUtf8(QByteArray utf8)
{
    return _builtScore([&utf8] { return readScore(std::move(utf8)); });
}

std::unique_ptr<Score> scoreFromText(const QString &text)
{
    // Encoded once: the hash and the parse read the same bytes.
    return scoreFromUtf8(text.toUtf8());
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
    // A plain local file, the large case, is read at once and its bytes parsed in place,
    // never held by a future beside the parsed document.
    QFuture<std::shared_ptr<Score>> read =
        isPlainLocalScore(location)
            ? QtFuture::makeReadyFuture().then(QtFuture::Launch::Sync,
                                                [location] {
                                                    QByteArray utf8 = readLocalScoreUtf8(location);
                                                    return utf8.isEmpty() ? std::shared_ptr<Score>()
                                                                          : std::shared_ptr<Score>(
                                                                                scoreFromUtf8(std::move(utf8)));
                                                })
            : fetchScoreText(location).then(QtFuture::Launch::Sync, [](const QString &text) {
                  return text.isEmpty() ? std::shared_ptr<Score>() : std::shared_ptr<Score>(scoreFromText(text));
              });
    return read
        .onFailed([](const std::exception &e) -> std::shared_ptr<Score> {
            // A problem of the score itself is told as it is; a file that cannot be fetched with the prefix.
            if (const auto *p = dynamic_cast<const ReadProblemError *>(&e)) {
                throw *p;
            }
            raiseLoadError(withPrefix(e));
        });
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
    } catch (const ReadProblemError &e) {
        return QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        // The singer's sentence, as the window's alert gives it; the loader's own text to the log.
        const QString detail = withPrefix(e);
        logLine(detail);
        return scoreFailureSentence(detail);
    }
    if (!fresh) {
        const QString detail = readErrorPrefix + QStringLiteral("nothing could be read from ") + location;
        logLine(detail);
        return scoreFailureSentence(detail);
    }
    score.adopt(std::move(*fresh));
    return {};
}

#include "core/files/score_loading.h"

#include "core/files/file_handling.h"
#include "core/files/future_wait.h"
#include "core/model/music_model.h"
#include "core/reading/score_reader.h"

#include <stdexcept>

namespace {
[[noreturn]] void raise(const QString &text) { throw std::runtime_error(text.toStdString()); }
} // namespace

QFuture<void> loadScore(Score &score, const QString &location)
{
    return fetchXmlContent(location)
        .then(QtFuture::Launch::Sync,
              [&score](const QString &text) {
                  if (!text.isEmpty()) {
                      readScoreDocument(score, text);
                  }
              })
        .onFailed([](const std::exception &e) { raise(readErrorPrefix + QString::fromUtf8(e.what())); });
}

QString loadScoreNow(Score &score, const QString &location)
{
    QString text;
    try {
        const QFuture<QString> fetching = fetchXmlContent(location);
        waitOnEventLoop(fetching);
        text = fetching.result(); // rethrows a failure
    } catch (const std::exception &e) {
        return readErrorPrefix + QString::fromUtf8(e.what());
    }
    if (text.isEmpty()) {
        return readErrorPrefix + QStringLiteral("nothing could be read from ") + location;
    }
    try {
        readScoreText(score, text);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

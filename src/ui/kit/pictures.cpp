/*
 * Builds 50-pixel square picture labels from one of three sources, chosen by the path: a resource
 * under "assets" read from the Qt resource system, a web address fetched through httpGet, or a
 * local file. fetchImage creates and sizes the label and passes it to loadImageInto, which picks
 * the source and sends each outcome through _show. _show falls back to the bundled fallback
 * picture when nothing could be decoded. Web pictures arrive later, so the label is held through a
 * QPointer and is left alone if it was deleted in the meantime.
 */
#include "ui/kit/pictures.h"

#include "core/files/file_handling.h"
#include "core/files/web_address.h"
#include "core/base/logging.h"

#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QPointer>

#include <stdexcept>

namespace {

constexpr int pictureSize = 50;

QPixmap _cover(const QPixmap &source)
{
    // KeepAspectRatioByExpanding makes the shorter side 50, so the picture covers the square; a
    // 200x100 source becomes 100x50.
    const QPixmap scaled = source.scaled(pictureSize, pictureSize, Qt::KeepAspectRatioByExpanding,
                                         Qt::SmoothTransformation);
    // Crops the centre: for 100x50 the copy starts at x = 25, y = 0 and takes 50x50.
    return scaled.copy((scaled.width() - pictureSize) / 2, (scaled.height() - pictureSize) / 2, pictureSize,
                       pictureSize);
}

void _showFallback(QLabel *label, const QString &path)
{
    const QPixmap fallback(":/" + fallbackPicture);
    if (fallback.isNull()) {
        logLine("fetchImage - " + path + " - no fallback picture " + fallbackPicture);
        // With no fallback in the resources, the label is emptied rather than left with an earlier
        // picture.
        label->clear();
        return;
    }
    label->setPixmap(_cover(fallback));
}

void _show(QLabel *label, const QPixmap &picture, const QString &path)
{
    if (picture.isNull()) {
        _showFallback(label, path);
    } else {
        label->setPixmap(_cover(picture));
    }
}

} // namespace

QLabel *fetchImage(const QString &path, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(pictureSize, pictureSize);
    label->setAlignment(Qt::AlignCenter);
    if (!path.startsWith(QLatin1String("assets"))) {
        label->setToolTip(path); // the singer's file or address; the program's own pictures need no tip
    }
    loadImageInto(label, path);
    return label;
}

QFuture<void> loadImageInto(QLabel *label, const QString &path)
{
    try {
        if (path.startsWith(QLatin1String("assets"))) {
            const QPixmap picture(":/" + path);
            if (picture.isNull()) {
                // Thrown so the catch below logs the path and shows the fallback.
                throw std::runtime_error("no such asset picture");
            }
            _show(label, picture, path);
        } else if (isWebAddress(path)) {
            // Through the program's one web client: the same time-out and size
            // limit as scores, so a picture can neither hang nor fill memory.
            QPointer<QLabel> target(label);
            return httpGet(path).then([target, path](const WebAnswer &answer) {
                if (!target) {
                    return;
                }
                QPixmap picture;
                // A non-200 answer leaves picture null, so the fallback shows with no log line;
                // only requests that got no answer are logged.
                if (answer.answered() && answer.status == 200) {
                    picture.loadFromData(answer.body);
                } else if (!answer.answered()) {
                    logLine("fetchImage - " + path + " - " + answer.errorText);
                }
                _show(target, picture, path);
            });
        } else if (QFileInfo::exists(path)) {
            _show(label, QPixmap(path), path);
        } else {
            _showFallback(label, path);
        }
    } catch (const std::exception &e) {
        logLine("fetchImage - " + path + " - " + QString::fromUtf8(e.what()));
        _showFallback(label, path);
    }
    // Assets, files and fallbacks have already been shown synchronously at this point, so the
    // returned future is already finished.
    return QtFuture::makeReadyFuture();
}

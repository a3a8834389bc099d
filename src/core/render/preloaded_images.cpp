/*
 * Loads the score's picture elements (bracket, clefs, accidentals, rests, dot, repeat, unknown)
 * from the bundled resources into this object's image fields. `_slot` maps a running index to a
 * field and its resource path, and its end marks the end of loading for both loaders.
 * `initPreloadedCanvasElements` loads one image per event-loop turn, emitting `imageLoaded` per
 * image and `loadingFinished` at the end or at the first failure. `loadNow` loads everything at
 * once and keeps going past failures. Both skip images already loaded.
 */
#include "core/render/preloaded_images.h"

#include "core/base/logging.h"

#include <QFile>
#include <QImageReader>
#include <QTimer>
#include <stdexcept>

// With startLoading the loading is only queued, so no image is there until the event loop has run.
PreloadedCanvasElements::PreloadedCanvasElements(bool startLoading, QObject *parent) : QObject(parent)
{
    if (startLoading) {
        initPreloadedCanvasElements();
    }
}

// The table order is the load order; an index past its 19 entries gives null, which both loaders
// take as the end. Index 4, for example, gives imgFlat and ":/assets/images/score/flat.png".
QImage *PreloadedCanvasElements::_slot(int index, QString *path)
{
    struct Entry {
        QImage PreloadedCanvasElements::*field;
        const char *name;
    };
    static const Entry table[] = {
        {&PreloadedCanvasElements::imgGrandstaff, "grandstaff"},
        {&PreloadedCanvasElements::imgCombinedStaff, "combinedstaff"},
        {&PreloadedCanvasElements::imgTrebleclef, "trebleclef"},
        {&PreloadedCanvasElements::imgBaseclef, "baseclef"},
        {&PreloadedCanvasElements::imgFlat, "flat"},
        {&PreloadedCanvasElements::imgSharp, "sharp"},
        {&PreloadedCanvasElements::imgFlat2, "flat2"},
        {&PreloadedCanvasElements::imgSharp2, "sharp2"},
        {&PreloadedCanvasElements::imgNatural, "natural"},
        {&PreloadedCanvasElements::imgRest1, "rest1"},
        {&PreloadedCanvasElements::imgRest2, "rest2"},
        {&PreloadedCanvasElements::imgRest4, "rest4"},
        {&PreloadedCanvasElements::imgRest8, "rest8"},
        {&PreloadedCanvasElements::imgRest16, "rest16"},
        {&PreloadedCanvasElements::imgRest32, "rest32"},
        {&PreloadedCanvasElements::imgRest64, "rest64"},
        {&PreloadedCanvasElements::imgDot, "dot"},
        {&PreloadedCanvasElements::imgRepeat, "repeat"},
        {&PreloadedCanvasElements::imgUnknown, "unknown"},
    };
    if (index < 0 || index >= int(std::size(table))) {
        return nullptr;
    }
    if (path) {
        *path = QStringLiteral(":/assets/images/score/%1.png").arg(QLatin1String(table[index].name));
    }
    return &(this->*(table[index].field));
}

// Throws on an unopenable or undecodable file, with the path and the reason in the message; both
// callers catch it.
QImage PreloadedCanvasElements::_loadImage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(QStringLiteral("_loadImage: %1 : %2").arg(path, file.errorString()).toStdString());
    }
    QImageReader reader(&file);
    QImage image = reader.read(); // the first frame
    if (image.isNull()) {
        throw std::runtime_error(
            QStringLiteral("_loadImage: %1 : %2").arg(path, reader.errorString()).toStdString());
    }
    return image;
}

void PreloadedCanvasElements::initPreloadedCanvasElements()
{
    // A call while a chain is running is ignored, so only one chain of steps runs at a time.
    if (loading) {
        return;
    }
    loading = true;
    finished = false;
    // A zero-delay timer lets each image load in its own event-loop turn, so the window stays
    // responsive between images.
    QTimer::singleShot(0, this, [this] { _loadStep(0); });
}

void PreloadedCanvasElements::_loadStep(int index)
{
    QString path;
    QImage *slot = _slot(index, &path);
    if (!slot) {
        loading = false;
        finished = true;
        emit loadingFinished(true);
        return;
    }
    // A slot already filled (by loadNow, say) is skipped without emitting `imageLoaded`.
    if (slot->isNull()) {
        try {
            *slot = _loadImage(path);
            emit imageLoaded();
        } catch (const std::exception &e) {
            // The images after a failed one stay absent; they are simply not drawn.
            logLine(QStringLiteral("initPreloadedCanvasElements : ") + QString::fromUtf8(e.what()));
            loading = false;
            finished = true;
            emit loadingFinished(false);
            return;
        }
    }
    QTimer::singleShot(0, this, [this, index] { _loadStep(index + 1); });
}

// Does not touch `loading` or `finished`; returns false if any image failed, with the failed ones
// left null.
bool PreloadedCanvasElements::loadNow()
{
    bool ok = true;
    QString path;
    for (int i = 0; QImage *slot = _slot(i, &path); ++i) {
        if (!slot->isNull()) {
            continue;
        }
        try {
            *slot = _loadImage(path);
        } catch (const std::exception &e) {
            logLine(QStringLiteral("initPreloadedCanvasElements : ") + QString::fromUtf8(e.what()));
            ok = false;
        }
    }
    return ok;
}

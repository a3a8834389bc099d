// --render-png FILE OUT.png [--width W]: the score view as it first appears,
// drawn offscreen from measure 1.
#include "command_line.h"

#include "music_model.h"
#include "score_canvas.h"
#include "score_view.h"

#include <QImage>
#include <QPixmap>
#include <cstdio>

namespace {

void fail(const QString &text)
{
    std::fprintf(stderr, "choir-trainer: %s\n", text.toLocal8Bit().constData());
}

} // namespace

int runRenderPng(const QStringList &args)
{
    QString file, out;
    double width = 1600;
    // Arguments parse in any order. --width takes the next word, the first other word is the score
    // file, the second is the PNG path, and a third word fails with exit code 2.
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--width")) {
            bool ok = false;
            // When --width is the last word, width becomes 0 and ok stays false, so it fails the
            // range check.
            width = i + 1 < args.size() ? args[i + 1].toDouble(&ok) : 0;
            if (!ok || width < 100 || width > 20000) {
                fail(QStringLiteral("--width wants a number of pixels from 100 to 20000"));
                return 2;
            }
            ++i;
        } else if (file.isEmpty()) {
            file = a;
        } else if (out.isEmpty()) {
            out = a;
        } else {
            fail(QStringLiteral("unexpected argument ") + a);
            return 2;
        }
    }
    if (file.isEmpty() || out.isEmpty()) {
        fail(QStringLiteral("usage: --render-png FILE OUT.png [--width W]"));
        return 2;
    }

    // A missing font is only reported and drawing goes on; the same holds for missing images
    // below.
    if (!ensureScoreFont()) {
        fail(QStringLiteral("the score font could not be registered; texts use the default font"));
    }

    Score score;
    if (const QString error = score.loadNow(file); !error.isEmpty()) {
        fail(error);
        return 1;
    }
    if (score.parts.empty()) {
        fail(QStringLiteral("%1: the score has no sung parts to draw").arg(file));
        return 1;
    }

    PreloadedCanvasElements images(false);
    if (!images.loadNow()) {
        fail(QStringLiteral("some score images are missing; they are left out of the drawing"));
    }

    // The parameters are reset as for a newly opened score, and the view range is set to measures
    // 0 through 8 before the ScoreView is built, so the image shows the opening measures.
    score.parameters().initNewScore();
    score.parameters().viewStartMeasureIndex = 0;
    score.parameters().viewEndMeasureIndex = 8;
    ScoreView view(score, images, width);
    view.movePositionsToMeasure(0);
    const QImage image = view.grab().toImage();
    // Exit code 1 covers both an empty grab and a failed write.
    if (image.isNull() || !image.save(out, "PNG")) {
        fail(QStringLiteral("cannot write %1").arg(out));
        return 1;
    }
    return 0;
}

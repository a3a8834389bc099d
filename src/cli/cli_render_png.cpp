// --render-png FILE OUT.png [--width W] [--from-measure N]: the score view as
// it stands with the line at the start of measure N (1 when not given), drawn
// through the painters into an image; no widget is made.
#include "cli/command_line.h"

#include "cli/cli_preamble.h"
#include "core/model/music_model.h"
#include "core/render/score_image.h"
#include "core/files/score_loading.h"

#include <QImage>
#include <cstdio>

namespace {

// Prints with the program prefix only. Each caller picks its own exit code: 2 for argument
// mistakes, 1 for failures.
void fail(const QString &text)
{
    std::fprintf(stderr, "choir-trainer: %s\n", text.toLocal8Bit().constData());
}

} // namespace

int runRenderPng(const QStringList &args)
{
    QString file, out;
    double width = 1600;
    int fromMeasure = 1;
    // Options may stand anywhere. The first two other arguments are taken as the score and then
    // the output; a third is refused.
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--width")) {
            bool ok = false;
            // A missing value leaves ok false, so a trailing --width is refused like a bad number.
            width = i + 1 < args.size() ? args[i + 1].toDouble(&ok) : 0;
            if (!ok || width < 100 || width > 20000) {
                fail(QStringLiteral("--width wants a number of pixels from 100 to 20000"));
                return 2;
            }
            ++i;
        } else if (a == QLatin1String("--from-measure")) {
            bool ok = false;
            fromMeasure = i + 1 < args.size() ? args[i + 1].toInt(&ok) : 0;
            if (!ok || fromMeasure < 1) {
                fail(QStringLiteral("--from-measure wants a measure number from 1"));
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
        // The usage text is read from the command table, so it matches what --help prints.
        fail(QStringLiteral("usage: --render-png ") + QLatin1String(findCommand("--render-png")->usage));
        return 2;
    }

    // A font that fails to register only warns; drawing still goes on.
    if (!ensureScoreFont()) {
        fail(QStringLiteral("the score font could not be registered; texts use the default font"));
    }

    Score score;
    if (const QString error = cli::loadSungScore(score, file); !error.isEmpty()) {
        fail(error);
        return 1;
    }
    // Measures are counted on the first part.
    if (score.parts.front()->measures.empty()) {
        fail(QStringLiteral("%1: the score has no measures to draw").arg(file));
        return 1;
    }
    const int measures = int(score.parts.front()->measures.size());
    // A measure number past the end is an argument mistake, so the exit code is 2, not 1.
    if (fromMeasure > measures) {
        fail(QStringLiteral("--from-measure %1: the score has %2 measures").arg(fromMeasure).arg(measures));
        return 2;
    }

    PreloadedCanvasElements images(false);
    if (!images.loadNow()) {
        fail(QStringLiteral("some score images are missing; they are left out of the drawing"));
    }

    // --from-measure counts from 1, but the renderer takes an index: --from-measure 3 becomes
    // index 2.
    const QImage image = renderScoreImage(score, images, width, fromMeasure - 1);
    // A null image is reported as a write failure too.
    if (image.isNull() || !image.save(out, "PNG")) {
        fail(QStringLiteral("cannot write %1").arg(out));
        return 1;
    }
    return 0;
}

// Drawing speed: painting the whole window of measures of the largest shared
// score at 1600 x 900, and one frame of the moving play line.
#include "bench_support.h"
#include "core/model/music_model.h"
#include "core/render/score_canvas.h"
#include "ui/view/score_view.h"
#include "core/audio/singing/singalong.h"
#include "core/audio/singing/singalong_run.h"
#include "core/files/score_loading.h"
#include "core/layout/timing.h"
#include "core/layout/viewport.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

QString sharedScoresDir()
{
    const char *dir = std::getenv("CHOIR_TRAINER_SHARED_SCORES");
    const QString path = QString::fromUtf8(dir ? dir : "../shared/scores");
    return QDir(path).exists() ? QDir(path).absolutePath() : QString();
}

int noteCount(const Score &score)
{
    int n = 0;
    for (const auto &p : score.parts) {
        for (const auto &m : p->measures) {
            n += int(m->notes.size());
        }
    }
    return n;
}

bool load(Score &score, const QString &file)
{
    return loadScoreNow(score, file).isEmpty() && !score.parts.empty();
}

// The shared score with the most notes among its sung parts.
struct Largest {
    std::unique_ptr<Score> score = std::make_unique<Score>();
    QString file;
};

Largest &largest()
{
    static Largest l = [] {
        Largest best;
        int most = -1;
        const QString dir = sharedScoresDir();
        for (const QString &f : QDir(dir).entryList({"*.xml", "*.mxl", "*.musicxml"}, QDir::Files)) {
            Score s;
            if (load(s, dir + "/" + f) && noteCount(s) > most) {
                most = noteCount(s);
                best.file = dir + "/" + f;
            }
        }
        if (!best.file.isEmpty()) {
            load(*best.score, best.file);
        }
        return best;
    }();
    return l;
}

PreloadedCanvasElements &images()
{
    static PreloadedCanvasElements e(false);
    static const bool loaded = e.loadNow();
    (void)loaded;
    return e;
}

void BM_PaintWindowOfMeasures(benchmark::State &state)
{
    Largest &l = largest();
    if (l.file.isEmpty()) {
        state.SkipWithError("the shared scores are not here");
        return;
    }
    Score &score = *l.score;
    Viewport par(score);
    par.initViewPortParameters(1600 - widthClefAndSignatures(score));
    par.viewRebuildNeeded(0, 0);
    const double vs = par.currentViewStartPosition();
    const double end = score.parts.front()->measureEndPos(par.viewEndMeasureIndex) - vs;
    // The image the view keeps: as wide as the window of measures, 900 high.
    QImage image(int(end) + 80, 900, QImage::Format_ARGB32_Premultiplied);
    ensureScoreFont();
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        QPainterCanvas canvas(p);
        ScoreScrollPartPainter painter(score, images());
        painter.paint(canvas, QSizeF(image.width(), image.height()));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["measures"] = par.viewEndMeasureIndex - par.viewStartMeasureIndex + 1;
    state.counters["parts"] = double(score.parts.size());
    state.counters["imageWidth"] = image.width();
    state.SetLabel(QFileInfo(l.file).fileName().toStdString());
}
BENCHMARK(BM_PaintWindowOfMeasures)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FixedColumn(benchmark::State &state)
{
    Largest &l = largest();
    if (l.file.isEmpty()) {
        state.SkipWithError("the shared scores are not here");
        return;
    }
    QImage image(int(widthClefAndSignatures(*l.score)), 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        QPainterCanvas canvas(p);
        ScoreNoScrollPartPainter painter(*l.score, images());
        painter.paint(canvas, QSizeF(image.width(), image.height()));
    }
}
BENCHMARK(BM_FixedColumn)->Unit(benchmark::kMicrosecond);

// One frame while the line moves inside the window: the line is placed anew
// and the window repaints what changed. The score itself must not be painted.
void BM_LineFrame(benchmark::State &state)
{
    Largest &l = largest();
    if (l.file.isEmpty()) {
        state.SkipWithError("the shared scores are not here");
        return;
    }
    Score &score = *l.score;
    ScoreView view(score, images(), 1600);
    view.show();
    view.showMeasure(0);
    QApplication::processEvents();
    view.repaint();
    // Both moves once, so that the window already covers them.
    view._moveCurrentPositionToMeasure(1, 0);
    view._moveCurrentPositionToMeasure(0, 0);
    QApplication::processEvents();
    const int paintsBefore = view.scorePaintCount();
    int step = 0;
    for (auto _ : state) {
        // Alternate between the first two measures, jumping (a frame's worth of move).
        view._moveCurrentPositionToMeasure((step++ % 2) ? 0 : 1, 0);
        view.currPar.currentMeasureIndex = (step % 2) ? 1 : 0;
        QApplication::processEvents(); // paints what the move left to update
    }
    state.counters["scorePaints"] = view.scorePaintCount() - paintsBefore;
}
BENCHMARK(BM_LineFrame)->Unit(benchmark::kMicrosecond);

// The generated 2,000-measure SATB score, with 4 divisions a quarter (a window
// of about a hundred measures) or 480 (the window is the whole score).
Score &generatedScore(int divisions)
{
    static std::map<int, std::unique_ptr<Score>> scores;
    auto &slot = scores[divisions];
    if (!slot) {
        slot = std::make_unique<Score>();
        readScoreText(*slot, generatedSatbXml(2000, divisions));
    }
    return *slot;
}

// Scrolling to a measure anywhere in the 2,000-measure score and painting the
// view there: the jump of line and scroll position, and a synchronous paint of
// everything that becomes visible (new tiles included). Measures are visited in
// a stride that lands far from the last one each time.
void BM_ScrollToMeasureAndPaint(benchmark::State &state)
{
    Score &score = generatedScore(int(state.range(0)));
    ScoreView view(score, images(), 1600);
    view.show();
    QApplication::processEvents();
    view.repaint();
    const int measures = int(score.parts.front()->measures.size());
    int m = 0;
    const int tilesBefore = view.scoreTilesPainted();
    qint64 mostBytes = 0;
    for (auto _ : state) {
        m = (m + 677) % measures;
        view._moveCurrentPositionToMeasure(m, 0);
        view.currPar.currentMeasureIndex = m;
        view.repaint();
        mostBytes = std::max(mostBytes, view.scoreTileBytes());
    }
    state.counters["tilesPerJump"] =
        benchmark::Counter(double(view.scoreTilesPainted() - tilesBefore) / double(state.iterations()));
    state.counters["mostTileMiB"] = double(mostBytes) / (1 << 20);
    state.counters["scoreWidth"] = score.width;
    state.counters["windowMeasures"] =
        view.currPar.viewEndMeasureIndex - view.currPar.viewStartMeasureIndex + 1;
}
BENCHMARK(BM_ScrollToMeasureAndPaint)->Arg(4)->Arg(480)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One frame while the line moves inside the window of the 2,000-measure score
// (whole-score window): the line moves by a few pixels; the score is not painted.
void BM_LineFrameGenerated(benchmark::State &state)
{
    Score &score = generatedScore(480);
    ScoreView view(score, images(), 1600);
    view.show();
    QApplication::processEvents();
    view._moveCurrentPositionToMeasure(1000, 0);
    view.currPar.currentMeasureIndex = 1000;
    view.repaint();
    QApplication::processEvents(); // the tiles beside the view are made while idle
    const int paintsBefore = view.scorePaintCount();
    const double x0 = view.currPar.currentLinePosition();
    int step = 0;
    for (auto _ : state) {
        view.currPar.setCurrentLinePosition(x0 + (step++ % 40));
        view.resetViewPosition();
        view.lineWidget()->move(int(std::lround(view.currPar.currentLinePosition())), 0);
        QApplication::processEvents();
    }
    state.counters["scorePaints"] = view.scorePaintCount() - paintsBefore;
}
BENCHMARK(BM_LineFrameGenerated)->Unit(benchmark::kMicrosecond);

// From a pitch reaching the program to its stroke on screen: the session places
// 10 ms of estimates (what one poll of the microphone brings), the view takes
// the points, and the event loop runs until the scrolling area has painted
// them. The poll itself waits at most SingAlongRun::pollMs before this starts.
void BM_SungPitchToScreen(benchmark::State &state)
{
    Score score;
    loadScoreNow(score, ":/assets/scores/joyful-joyful.musicxml");
    int alto = 0;
    for (std::size_t i = 0; i < score.parts.size(); ++i) {
        if (score.parts[i]->instrument == Instrument::alt) {
            alto = int(i);
        }
    }
    ScoreView view(score, images(), 1600);
    view.show();
    view.showMeasure(0);
    QApplication::processEvents();
    view.repaint();
    const Part &part = *score.parts[std::size_t(alto)];
    const AudioFrame rate = 44100;
    const AudioFrame measure = AudioFrame(measureMilliseconds(*part.measures[0], 100) * rate / 1000);
    std::int64_t frame = 0;
    SingAlongSession session(part, 100);
    for (int m = 0; m < 4; ++m) {
        session.measureScheduled(m, m * measure, measure);
    }
    for (auto _ : state) {
        if (frame + 441 >= 4 * measure) {
            frame = 0;
            session.clear();
            for (int m = 0; m < 4; ++m) {
                session.measureScheduled(m, m * measure, measure);
            }
        }
        const int before = view.sungPaintCount();
        const std::vector<SungPoint> points = session.add({{frame, 62.1, true}});
        frame += 441;
        view.addSungPoints(alto, points);
        while (view.sungPaintCount() == before) {
            QApplication::processEvents();
        }
    }
    state.counters["pollMs"] = SingAlongRun::pollMs;
}
BENCHMARK(BM_SungPitchToScreen)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

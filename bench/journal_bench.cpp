// The practice journal as a singer feels it:
//  - what keeping a run adds when it ends (a run of 400 notes of a 100-measure score, into a
//    journal already holding 1,000 runs), the journal opened as the microphone opens it;
//  - opening the progress panel of that score's part with its 1,000 runs: from the click to
//    the panel painted, the journal opened on the way.
//
// Run from the build folder: ./journal_bench
#include "bench_support.h"
#include "core/audio/engine/soundplayer.h"
#include "core/audio/playback/playback.h"
#include "core/files/score_loading.h"
#include "core/journal/practice_journal.h"
#include "core/journal/progress.h"
#include "core/model/music_model.h"
#include "core/render/material_icons.h"
#include "core/render/score_canvas.h"
#include "ui/notesheet/notesheet_page.h"
#include "ui/notesheet/progress_panel.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QListWidget>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int benchMeasures = 100;
constexpr int benchRuns = 1000;

double journalPercentile(std::vector<double> v, double p)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

void journalReport(benchmark::State &state, const std::vector<double> &times)
{
    state.counters["first_ms"] = times.empty() ? 0 : times.front();
    state.counters["median_ms"] = journalPercentile(times, 0.5);
    state.counters["p90_ms"] = journalPercentile(times, 0.9);
    state.counters["max_ms"] = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
}

// Four notes a measure over the measures, every third one flat, a few of them not sung.
Grading benchGrading(int measures, int seed)
{
    Grading g;
    for (int m = 0; m < measures; ++m) {
        for (int k = 0; k < 4; ++k) {
            NoteGrade n;
            n.note.measureIndex = m;
            n.note.measureNumber = QString::number(m + 1);
            n.note.midi = 60 + (m + k) % 12;
            n.note.startMs = (m * 4 + k) * 500.0;
            n.note.endMs = n.note.startMs + 500;
            const int r = (m * 7 + k * 3 + seed) % 10;
            if (r != 9) {
                n.sungMidi = n.note.midi + (r < 6 ? 0.1 : -0.8);
                n.centsOff = (*n.sungMidi - n.note.midi) * 100;
                n.onsetErrorMs = r * 10.0 - 40;
            }
            n.inTune = r < 6;
            g.notes.push_back(n);
            ++g.summary.notes;
            g.summary.inTune += n.inTune ? 1 : 0;
        }
    }
    g.summary.inTunePercent = 100.0 * g.summary.inTune / g.summary.notes;
    return g;
}

RunRecord benchRun(const QString &hash, const QString &partId, int seed)
{
    RunRecord r;
    r.score = {hash, QStringLiteral("Bench chorale"), QStringLiteral("bench.musicxml")};
    r.partId = partId;
    r.partName = QStringLiteral("Soprano");
    r.when = QDateTime::currentDateTimeUtc().addSecs(-60L * (benchRuns - seed));
    r.speedPercent = 80 + seed % 3 * 10;
    r.grading = benchGrading(benchMeasures, seed);
    return r;
}

// A data folder whose journal holds 1,000 runs of the score's first part.
struct FilledJournal {
    QTemporaryDir home;
    Score score;
    bool ok = false;

    FilledJournal()
    {
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
        qputenv("HOME", home.path().toUtf8());
        try {
            readScoreText(score, generatedSatbXml(benchMeasures));
        } catch (const std::exception &) {
            return;
        }
        PracticeJournal journal;
        for (int i = 0; i < benchRuns && journal.isOpen(); ++i) {
            if (!journal.record(benchRun(score.textHash, score.parts.front()->id, i)).isEmpty()) {
                return;
            }
        }
        ok = journal.runCount() == benchRuns;
    }
};

FilledJournal &filled()
{
    static FilledJournal f;
    return f;
}

// Keeping one run of 400 notes at the end of a sing-along run.
void BM_RecordRun(benchmark::State &state)
{
    FilledJournal &f = filled();
    if (!f.ok) {
        state.SkipWithError("the journal could not be filled");
        return;
    }
    const std::int64_t opening = nowNs();
    PracticeJournal journal;
    // What the note sheet does when the microphone is switched on.
    journal.prepareToRecord();
    state.counters["open_ms"] = double(nowNs() - opening) / 1e6;
    std::vector<double> times;
    int seed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const RunRecord run = benchRun(f.score.textHash, f.score.parts.front()->id, seed++);
        state.ResumeTiming();
        const std::int64_t t0 = nowNs();
        const QString why = journal.record(run);
        times.push_back(double(nowNs() - t0) / 1e6);
        if (!why.isEmpty()) {
            state.SkipWithError(qPrintable(why));
            return;
        }
    }
    journalReport(state, times);
}
BENCHMARK(BM_RecordRun)->Iterations(100)->Unit(benchmark::kMillisecond);

// What the panel reads: the journal opened, the part's runs and the latest runs' measures.
void BM_ReadProgress(benchmark::State &state)
{
    FilledJournal &f = filled();
    if (!f.ok) {
        state.SkipWithError("the journal could not be filled");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        const std::int64_t t0 = nowNs();
        PracticeJournal journal;
        const std::vector<RunSummary> runs = journal.runs(f.score.textHash, f.score.parts.front()->id);
        const std::vector<MeasureProgress> progress =
            measureProgress(journal.tallies(f.score.textHash, f.score.parts.front()->id, recentRuns), benchMeasures);
        times.push_back(double(nowNs() - t0) / 1e6);
        if (runs.size() < std::size_t(benchRuns) || progress.size() != std::size_t(benchMeasures)) {
            state.SkipWithError("the runs were not read");
            return;
        }
    }
    journalReport(state, times);
}
BENCHMARK(BM_ReadProgress)->Iterations(20)->Unit(benchmark::kMillisecond);

// The progress panel of the part with its 1,000 (and more) runs: from the click on the
// progress button of a new note sheet (its journal not opened yet) to the panel painted.
void BM_OpenProgressPanel(benchmark::State &state)
{
    FilledJournal &f = filled();
    if (!f.ok) {
        state.SkipWithError("the journal could not be filled");
        return;
    }
    UserSettings settings;
    SoundPlayer player;
    Playback playback(f.score, player);
    PreloadedCanvasElements images;
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<NoteSheetPage>(700, 1000, settings, f.score, playback, images);
        page->resize(1000, 700);
        page->show();
        spin(50);
        page->chooseProgressPart(0);
        state.ResumeTiming();
        const std::int64_t t0 = nowNs();
        page->showProgress();
        page->progressPanel()->repaint(); // painted now, children and all
        times.push_back(double(nowNs() - t0) / 1e6);
        state.PauseTiming();
        if (page->progressPanel()->runList()->count() < benchRuns) {
            state.SkipWithError("the panel does not show the runs");
            return;
        }
        page.reset();
        state.ResumeTiming();
    }
    journalReport(state, times);
}
BENCHMARK(BM_OpenProgressPanel)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) {
        qputenv("SDL_AUDIODRIVER", "dummy");
    }
    QApplication app(argc, argv);
    registerBundledFonts(); // as the program does: the icons in their font
    QLoggingCategory::setFilterRules(QStringLiteral("choir.debug=false"));
    return runBenchmarks(argc, argv);
}

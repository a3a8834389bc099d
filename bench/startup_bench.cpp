// Starting the program with a chorale: from starting `choir-trainer FILE` to the
// note sheet's first painted frame, the whole process each time (the program
// ends itself after that frame when CHOIR_TRAINER_EXIT_AFTER_FIRST_PAINT=1).
// And the 72 samples loading in the background: how long until they are all
// there, and the longest time the event loop was held up meanwhile.
//
// The same whole-process figure with hyperfine, from the project folder (one line):
//   CHOIR_TRAINER_EXIT_AFTER_FIRST_PAINT=1 QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
//   hyperfine -w 3 'build/choir-trainer ../shared/scores/bach-bwv259.mxl'
#include "bench_support.h"
#include "core/audio/engine/audio_engine.h"
#include "core/audio/engine/sound.h"
#include "core/audio/engine/soundplayer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

namespace {

QString sharedScoresDir()
{
    const char *env = std::getenv("CHOIR_TRAINER_SHARED_SCORES");
    for (const QString &candidate :
         {QString::fromUtf8(env ? env : ""), QStringLiteral("../shared/scores"), QStringLiteral("../../shared/scores"),
          QCoreApplication::applicationDirPath() + QStringLiteral("/../../shared/scores")}) {
        if (!candidate.isEmpty() && QDir(candidate).exists()) {
            return QDir(candidate).absolutePath();
        }
    }
    return {};
}

QString program()
{
    const char *env = std::getenv("CHOIR_TRAINER_BINARY");
    return env ? QString::fromUtf8(env) : QCoreApplication::applicationDirPath() + QStringLiteral("/choir-trainer");
}

void BM_StartToFirstPaintedNoteSheet(benchmark::State &state)
{
    const QString chorale = sharedScoresDir() + QStringLiteral("/bach-bwv259.mxl");
    if (!QFileInfo::exists(chorale) || !QFileInfo::exists(program())) {
        state.SkipWithError("needs the built program and ../shared/scores/bach-bwv259.mxl");
        return;
    }
    // Every run starts like a fresh installation: no stored settings.
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CHOIR_TRAINER_EXIT_AFTER_FIRST_PAINT"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("choir.debug=false"));
    for (auto _ : state) {
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(program(), {chorale});
        if (!run.waitForFinished(30000) || run.exitCode() != 0) {
            state.SkipWithError("the program did not end after its first frame");
            return;
        }
    }
}
BENCHMARK(BM_StartToFirstPaintedNoteSheet)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(21)
    ->ReportAggregatesOnly(true);

void BM_SamplesLoadInTheBackground(benchmark::State &state)
{
    SoundPlayer player;
    double longestStall = 0;
    double longestStart = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QElapsedTimer sinceTick;
        double stall = 0;
        // A timer as the window would have one: the gaps between its ticks are what the window waits.
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            stall = std::max(stall, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        // Starting the engine is done at once (before the window shows); the samples follow in the background.
        QElapsedTimer starting;
        starting.start();
        QFuture<void> loaded = player.initSoundPlayer().then(&loop, [&loop] { loop.quit(); });
        longestStart = std::max(longestStart, starting.nsecsElapsed() / 1e6);
        sinceTick.start();
        ticker.start();
        loop.exec();
        ticker.stop();
        longestStall = std::max(longestStall, stall);
        if (soundCacheKeys().size() < 72) {
            state.SkipWithError("the samples did not all load");
            return;
        }
    }
    state.counters["engine_start_ms"] = longestStart;
    state.counters["longest_stall_ms"] = longestStall;
    state.counters["samples"] = double(soundCacheKeys().size());
}
BENCHMARK(BM_SamplesLoadInTheBackground)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) {
        qputenv("SDL_AUDIODRIVER", "dummy");
    }
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("choir.debug=false"));
    return runBenchmarks(argc, argv);
}

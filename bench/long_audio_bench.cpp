// Long audio through the whole program: the peak memory (resident set) and
// the wall time of `choir-trainer --grade` on a take of one hour, and of
// `--practice-tracks` on a score of thirty minutes (goal: under 400 MB each,
// and no slower than reading the whole audio into memory was). The inputs are
// made in a temporary folder at the start: nothing large is kept in the tree.
//
// The program measured is the one built beside this benchmark, or the one
// named by CHOIR_TRAINER_BINARY (to compare with another build).
#include "bench_support.h"
#include "../tests/core/sung_take.h"
#include "core/audio/grading.h"
#include "core/audio/wav.h"
#include "core/model/music_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace {

const QString hymn = QStringLiteral(":/assets/scores/joyful-joyful.musicxml");

QString program()
{
    const QString named = qEnvironmentVariable("CHOIR_TRAINER_BINARY");
    return named.isEmpty() ? QCoreApplication::applicationDirPath() + "/choir-trainer" : named;
}

struct Inputs {
    QTemporaryDir dir;
    QString hymnPath;
    QString hourTake;
    QString longScore;
};

Inputs &inputs()
{
    static Inputs in;
    if (!in.hymnPath.isEmpty()) {
        return in;
    }
    in.hymnPath = in.dir.filePath("hymn.musicxml");
    QFile::copy(hymn, in.hymnPath);
    // The alto of the hymn sung by the synthetic voice, again and again for an hour.
    Score score;
    score.loadNow(hymn);
    std::vector<WrittenNote> notes;
    for (const auto &p : score.parts) {
        if (p->instrument == Instrument::alt) {
            notes = writtenNotes(*p);
        }
    }
    const std::vector<float> once = sungtake::voice(notes);
    in.hourTake = in.dir.filePath("hour.wav");
    WavWriter writer(in.hourTake, 1, sungtake::rate);
    const std::int64_t hour = std::int64_t(3600) * sungtake::rate;
    for (std::int64_t written = 0; written < hour;) {
        const std::int64_t n = std::min<std::int64_t>(std::int64_t(once.size()), hour - written);
        writer.write(once.data(), n);
        written += n;
    }
    writer.finish();
    // Four voices, 600 measures of 4/4 at 80 a minute: thirty minutes.
    in.longScore = in.dir.filePath("long.musicxml");
    QFile out(in.longScore);
    out.open(QIODevice::WriteOnly);
    out.write(generatedSatbXml(600).toUtf8());
    return in;
}

struct Run {
    int status = -1;
    double seconds = 0;
    double peakMb = 0;
};

// Runs the program with args, its output thrown away; its own peak resident set.
Run runProgram(const QStringList &args)
{
    std::vector<std::string> texts{program().toStdString()};
    for (const QString &a : args) {
        texts.push_back(a.toStdString());
    }
    std::vector<char *> argv;
    for (std::string &t : texts) {
        argv.push_back(t.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    Run r;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return r;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.peakMb = double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    return r;
}

void report(benchmark::State &state, const Run &r, double &peak)
{
    if (r.status != 0) {
        state.SkipWithError("the program failed");
        return;
    }
    state.SetIterationTime(r.seconds);
    peak = std::max(peak, r.peakMb);
    state.counters["peak_rss_MB"] = peak;
}

// --grade of the hymn's alto against a take of one hour (44.1 kHz mono).
void BM_GradeOneHourTake(benchmark::State &state)
{
    Inputs &in = inputs();
    double peak = 0;
    for (auto _ : state) {
        report(state, runProgram({"--grade", in.hymnPath, in.hourTake, "--part", "Alto"}), peak);
    }
}
BENCHMARK(BM_GradeOneHourTake)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1)->Repetitions(2);

// --practice-tracks of a four-part score of thirty minutes: five tracks, as WAV.
void BM_PracticeTracksThirtyMinutes(benchmark::State &state)
{
    Inputs &in = inputs();
    double peak = 0;
    for (auto _ : state) {
        QTemporaryDir out;
        report(state, runProgram({"--practice-tracks", in.longScore, out.path(), "--format", "wav"}), peak);
    }
}
BENCHMARK(BM_PracticeTracksThirtyMinutes)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1)->Repetitions(2);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

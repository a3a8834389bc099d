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
#include "core/audio/singing/grading.h"
#include "core/audio/singing/pitch_tracker.h"
#include "core/audio/export/practice_tracks.h"
#include "core/audio/engine/soundplayer.h"
#include "core/audio/singing/take_reading.h"
#include "core/audio/export/track_export.h"
#include "core/audio/engine/wav.h"
#include "core/model/music_model.h"
#include "core/files/score_loading.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QThread>
#include <chrono>
#include <deque>
#include <future>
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
    loadScoreNow(score, hymn);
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

// --info of the generated 2,000-measure SATB score (about 15 MB): the peak resident set of the
// whole program, and that peak as a multiple of the file's size.
void BM_InfoOfALargeScore(benchmark::State &state)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath("large.musicxml");
    if (!QFileInfo::exists(path)) {
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(generatedSatbXml(2000).toUtf8());
    }
    const double fileMb = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    double peak = 0;
    for (auto _ : state) {
        report(state, runProgram({"--info", path}), peak);
    }
    state.counters["file_MB"] = fileMb;
    state.counters["peak_per_file_size"] = peak / fileMb;
}
BENCHMARK(BM_InfoOfALargeScore)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(2);

// The time of the two ways of reading a take, in this process: arg 0 the whole take read into memory
// and tracked at once (as --grade did), arg 1 read block by block (as it does now).
void BM_ReadAndTrackHourTake(benchmark::State &state)
{
    Inputs &in = inputs();
    for (auto _ : state) {
        std::size_t estimates = 0;
        if (state.range(0) == 0) {
            const DecodedTrack take = readTrack(in.hourTake);
            estimates = trackPitch(take.samples, take.sampleRate).size(); // mono already
        } else {
            estimates = trackTakeFile(in.hourTake).estimates.size();
        }
        benchmark::DoNotOptimize(estimates);
    }
}
BENCHMARK(BM_ReadAndTrackHourTake)->ArgName("blocks")->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

// The writing of practice tracks as it was before tracks streamed to their encoder: each track
// mixed into memory whole, then encoded while the next is mixed. Kept here as the baseline only.
constexpr std::int64_t encodeBlockFrames = 8192;
constexpr std::size_t longTrackValues = std::size_t(5) * 60 * 44100 * 2;
bool isSung(const Part &part) { return part.instrument != Instrument::instrumental; }

PracticeTracksResult wholeInMemoryPracticeTracks(Score &score, SdlAudioEngine &engine, SoundPlayer &player,
                                         const QString &outDir, const PracticeTrackOptions &options,
                                         const std::function<bool(int, int, double)> &progress)
{
    PracticeTracksResult result;
    const std::vector<PracticeTrackPlan> plans = planPracticeTracks(score, options);
    if (plans.empty()) {
        result.errors << QStringLiteral("the score has no sung part to write a track of");
        return result;
    }
    // Every sung part sounds in every track (the level factors shape them), whatever the note sheet's icons say.
    for (auto &part : score.parts) {
        if (part) {
            part->soundIconColumn.flags = isSung(*part) ? std::array<bool, 3>{true, true, true}
                                                        : std::array<bool, 3>{false, false, false};
        }
    }
    const QDir dir(outDir);
    const int count = int(plans.size());
    // Encoding (MP3 above all) costs far more than mixing: each track is mixed into memory and
    // encoded on a thread of its own while the next one is mixed. A long score keeps fewer in memory.
    struct Encoding {
        QString path;
        std::future<void> done;
    };
    std::deque<Encoding> encoding;
    const auto settle = [&](std::size_t keep) {
        while (encoding.size() > keep) {
            Encoding e = std::move(encoding.front());
            encoding.pop_front();
            try {
                e.done.get();
                result.written << e.path;
            } catch (const std::exception &error) {
                result.errors << QString::fromUtf8(error.what());
            }
        }
    };
    const int threads = std::max(1, QThread::idealThreadCount());
    for (int t = 0; t < count; ++t) {
        const PracticeTrackPlan &plan = plans[std::size_t(t)];
        const QString path = dir.filePath(plan.fileName);
        try {
            TrackTags tags;
            tags.title = plan.name;
            tags.album = score.title;
            tags.artist = QStringLiteral("Choir Trainer");
            auto writer = std::make_shared<TrackWriter>(path, options.format, SdlAudioEngine::channels,
                                                        engine.sampleRate(), tags);
            OfflineRenderRequest request;
            request.preset = options.preset;
            request.asWritten = options.asWritten;
            request.partLevels = plan.partLevels;
            request.transpose = options.transpose;
            const auto step = [&](double share) { return !progress || progress(t, count, share); };
            auto pcm = std::make_shared<std::vector<float>>();
            const OfflineRenderResult r = renderScoreOffline(
                score, engine, player, request, [&](const float *s, int n) { pcm->insert(pcm->end(), s, s + 2 * n); },
                step);
            if (!r.completed) {
                // The track under way is dropped unfinished: its hidden file goes with it. Those
                // already mixed in full are finished.
                writer.reset();
                settle(0);
                result.cancelled = true;
                return result;
            }
            const std::size_t inFlight = pcm->size() > longTrackValues ? 0 : std::size_t(threads) - 1;
            settle(inFlight);
            encoding.push_back({path, std::async(std::launch::async, [writer, pcm] {
                                    const std::int64_t frames = std::int64_t(pcm->size() / 2);
                                    for (std::int64_t at = 0; at < frames; at += encodeBlockFrames) {
                                        writer->write(pcm->data() + at * 2, std::min(encodeBlockFrames, frames - at));
                                    }
                                    writer->finish();
                                })});
        } catch (const std::exception &e) {
            result.errors << QString::fromUtf8(e.what());
        }
    }
    settle(0);
    return result;
}

// The practice tracks of the thirty-minute score in this process, the baseline way (arg 0) and as
// the program writes them now (arg 1); the peak memory of each is in BM_PracticeTracksThirtyMinutes
// for the program, and grows with the length here for the baseline.
void BM_PracticeTracksThirtyMinutesInProcess(benchmark::State &state)
{
    Inputs &in = inputs();
    Score score;
    loadScoreNow(score, in.longScore);
    SdlAudioEngine engine(SdlAudioEngine::Output::offline, 4096);
    SoundPlayer player(engine);
    player.loadOwnSamples();
    PracticeTrackOptions options;
    options.format = TrackFormat::wav;
    options.preset = choirPreset();
    for (auto _ : state) {
        QTemporaryDir out;
        const PracticeTracksResult r =
            state.range(0) == 0 ? wholeInMemoryPracticeTracks(score, engine, player, out.path(), options, {})
                                : writePracticeTracks(score, engine, player, out.path(), options);
        if (!r.errors.isEmpty() || r.written.size() != 5) {
            state.SkipWithError("the tracks were not written");
            return;
        }
    }
}
BENCHMARK(BM_PracticeTracksThirtyMinutesInProcess)
    ->ArgName("streamed")
    ->Arg(0)
    ->Arg(1)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// The practice tracks of a score just under two minutes (mixed into memory whole, as before) and of
// one just over (streamed to the encoder), in this process: the time per minute of audio of each way.
void BM_PracticeTracksPerAudioMinute(benchmark::State &state)
{
    const int measures = int(state.range(0)); // 3 s each
    Score score;
    QTemporaryDir dir;
    const QString path = dir.filePath("score.musicxml");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(generatedSatbXml(measures).toUtf8());
    file.close();
    loadScoreNow(score, path);
    SdlAudioEngine engine(SdlAudioEngine::Output::offline, 4096);
    SoundPlayer player(engine);
    player.loadOwnSamples();
    PracticeTrackOptions options;
    options.format = TrackFormat::wav;
    options.preset = choirPreset();
    double seconds = 0;
    for (auto _ : state) {
        QTemporaryDir out;
        const auto start = std::chrono::steady_clock::now();
        const PracticeTracksResult r = writePracticeTracks(score, engine, player, out.path(), options);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!r.errors.isEmpty() || r.written.size() != 5) {
            state.SkipWithError("the tracks were not written");
            return;
        }
    }
    const double audioMinutes = measures * 3.0 / 60.0 * 5; // five tracks
    state.counters["ms_per_audio_minute"] = 1000 * seconds / double(state.iterations()) / audioMinutes;
}
BENCHMARK(BM_PracticeTracksPerAudioMinute)->ArgName("measures")->Arg(38)->Arg(42)->Unit(benchmark::kSecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

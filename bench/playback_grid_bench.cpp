// Playback on the device clock through SDL's disk driver (the file it writes is
// the device's output), on a shared chorale (bach-bwv144.3):
//  - grid: how far each measure starts from the grid the offline render gives
//    (first start + the lengths of the measures before), with the UI thread
//    free and with it held up now and then as a busy window may hold it; and
//    how far the onsets heard in the file are from the frames the notes were
//    placed on;
//  - speed change: the speed raised from 100 to 200 % 1.5 s after play, as ten
//    presses of Up do: how far a note of one measure sounds on past the start of
//    the next, and how far a measure starts from where the one before ends.
#include "bench_support.h"
#include "core/audio/engine/audio_engine.h"
#include "core/audio/engine/sound.h"
#include "core/audio/engine/soundplayer.h"
#include "core/audio/engine/wav.h"
#include "core/audio/playback/playback.h"
#include "core/files/future_wait.h"
#include "core/files/score_loading.h"
#include "core/model/music_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace {

// Steps played of the chorale (the pickup and five measures).
constexpr int gridSteps = 6;

QString chorale()
{
    const char *dir = std::getenv("CHOIR_TRAINER_SHARED_SCORES");
    const QString folder = dir ? QString::fromUtf8(dir) : QStringLiteral("../shared/scores");
    const QString path = QDir(folder).filePath("bach-bwv144.3.mxl");
    return QFile::exists(path) ? path : QString();
}

struct Run {
    std::vector<std::pair<AudioFrame, AudioFrame>> measures; // start, length
    std::vector<VoiceRecord> voices;
    std::vector<AudioFrame> heard;
    AudioFrame deviceStart = -1;
};

// Plays the first gridSteps steps on engine; holdMs > 0 holds the UI thread that long every 700 ms;
// speedAtMs >= 0 raises the speed to 200 % then.
Run play(Score &score, SdlAudioEngine &engine, SoundPlayer &player, int holdMs, int speedAtMs, const QString &raw)
{
    Run run;
    engine.setRecordVoices(true);
    Playback playback(score, player);
    QObject::connect(&playback, &Playback::measureStarted, [&](int, int, int, qint64 start, qint64 length) {
        run.measures.emplace_back(start, length);
        if (int(run.measures.size()) == gridSteps) {
            // Let this one sound to its end and stop there.
            QTimer::singleShot(0, &playback, [&] { playback.pauseMusic(); });
        }
    });
    if (engine.output() == SdlAudioEngine::Output::offline) {
        playback.playMusic(choirPreset());
        for (int guard = 0; guard < 1000000 && (playback.isPlaying() || engine.activeVoices() > 0); ++guard) {
            engine.renderOffline(engine.currentFrame() + 512, {});
            QCoreApplication::processEvents();
        }
    } else {
        run.deviceStart = engine.deviceStartFrame();
        QTimer busy;
        QObject::connect(&busy, &QTimer::timeout, [holdMs] { std::this_thread::sleep_for(std::chrono::milliseconds(holdMs)); });
        if (holdMs > 0) {
            busy.start(700);
        }
        if (speedAtMs >= 0) {
            QTimer::singleShot(speedAtMs, &playback, [&] { playback.setSpeedPercent(200); });
        }
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!playback.isPlaying() && engine.activeVoices() == 0) {
                loop.quit();
            }
        });
        poll.start(50);
        playback.playMusic(choirPreset());
        loop.exec();
    }
    for (const VoiceRecord &r : engine.voiceRecords()) {
        if (r.stopFrame < 0 || r.stopFrame >= r.startFrame) {
            run.voices.push_back(r);
        }
    }
    if (!raw.isEmpty()) {
        QFile f(raw);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        const auto *samples = reinterpret_cast<const float *>(bytes.constData());
        const std::size_t frames = std::size_t(bytes.size()) / (2 * sizeof(float));
        for (std::size_t i = 1; i < frames; ++i) {
            if (std::fabs(samples[2 * i]) > 0.05f && std::fabs(samples[2 * (i - 1)]) <= 0.05f) {
                run.heard.push_back(run.deviceStart + AudioFrame(i));
            }
        }
    }
    return run;
}

bool loadChorale(Score &score, benchmark::State &state)
{
    const QString file = chorale();
    if (file.isEmpty()) {
        state.SkipWithError("bach-bwv144.3.mxl is not here; set CHOIR_TRAINER_SHARED_SCORES");
        return false;
    }
    if (!loadScoreNow(score, file).isEmpty() || score.parts.empty()) {
        state.SkipWithError("the chorale did not read");
        return false;
    }
    for (auto &part : score.parts) {
        part->soundIconColumn.flags = {true, true, true};
    }
    return true;
}

void writeClicks(const QTemporaryDir &dir)
{
    std::vector<float> click(1500, 0.0f);
    click[0] = 0.9f;
    for (const QString &id : sampleIdentities()) {
        writeWavFile(dir.filePath(id + ".wav"), click.data(), std::int64_t(click.size()), 1, 44100);
    }
}

double msOf(AudioFrame frames) { return double(frames) * 1000.0 / SdlAudioEngine::rate; }

// state.range(0): how long the UI thread is held every 700 ms (0: never).
void BM_MeasureStartsOnTheGrid(benchmark::State &state)
{
    Score score;
    if (!loadChorale(score, state)) {
        return;
    }
    QTemporaryDir dir;
    writeClicks(dir);
    const QString raw = dir.filePath("device.raw");
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", raw.toUtf8());

    Run reference;
    {
        SdlAudioEngine offline(SdlAudioEngine::Output::offline);
        SoundPlayer player(offline);
        waitOnEventLoop(player.initSoundPlayer(dir.path() + "/"));
        reference = play(score, offline, player, 0, -1, {});
    }
    for (auto _ : state) {
        Run run;
        {
            SdlAudioEngine engine(SdlAudioEngine::Output::device, 512);
            SoundPlayer player(engine);
            waitOnEventLoop(player.initSoundPlayer(dir.path() + "/"));
            if (engine.driverName() != "disk") {
                state.SkipWithError("SDL's disk driver is not available");
                return;
            }
            run = play(score, engine, player, int(state.range(0)), -1, raw);
        } // the device closes and the file is complete
        if (run.measures.size() != reference.measures.size() || run.measures.empty()) {
            state.SkipWithError("the run did not play the measures the render did");
            return;
        }
        // Each measure against the grid: the first start plus the rendered lengths before it.
        double worst = 0, last = 0;
        AudioFrame grid = run.measures.front().first;
        for (std::size_t m = 0; m < run.measures.size(); ++m) {
            last = msOf(run.measures[m].first - grid);
            worst = std::max(worst, std::fabs(last));
            grid += reference.measures[m].second;
        }
        // The notes against the render's, from the first measure's start.
        double worstNote = 0;
        const std::size_t n = std::min(run.voices.size(), reference.voices.size());
        for (std::size_t k = 0; k < n; ++k) {
            const AudioFrame got = run.voices[k].startFrame - run.measures.front().first;
            const AudioFrame want = reference.voices[k].startFrame - reference.measures.front().first;
            worstNote = std::max(worstNote, std::fabs(msOf(got - want)));
        }
        // Heard against placed.
        double worstHeard = 0;
        for (const VoiceRecord &v : run.voices) {
            AudioFrame best = -1;
            for (AudioFrame o : run.heard) {
                if (best < 0 || std::llabs(o - v.startFrame) < std::llabs(best - v.startFrame)) {
                    best = o;
                }
            }
            if (best >= 0) {
                worstHeard = std::max(worstHeard, std::fabs(msOf(best - v.startFrame)));
            }
        }
        state.counters["worst_measure_off_grid_ms"] = worst;
        state.counters["last_measure_off_grid_ms"] = last;
        state.counters["worst_note_off_render_ms"] = worstNote;
        state.counters["notes_placed"] = double(run.voices.size());
        state.counters["notes_rendered"] = double(reference.voices.size());
        state.counters["worst_heard_vs_placed_ms"] = worstHeard;
    }
}
BENCHMARK(BM_MeasureStartsOnTheGrid)->Arg(0)->Arg(120)->Arg(300)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_SpeedRaisedWhilePlaying(benchmark::State &state)
{
    Score score;
    if (!loadChorale(score, state)) {
        return;
    }
    QTemporaryDir dir;
    writeClicks(dir);
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", dir.filePath("device.raw").toUtf8());
    for (auto _ : state) {
        SdlAudioEngine engine(SdlAudioEngine::Output::device, 512);
        SoundPlayer player(engine);
        waitOnEventLoop(player.initSoundPlayer(dir.path() + "/"));
        if (engine.driverName() != "disk") {
            state.SkipWithError("SDL's disk driver is not available");
            return;
        }
        const Run run = play(score, engine, player, 0, 1500, {});
        double overlap = 0, gap = 0;
        for (std::size_t m = 0; m + 1 < run.measures.size(); ++m) {
            const AudioFrame end = run.measures[m].first + run.measures[m].second;
            gap = std::max(gap, std::fabs(msOf(run.measures[m + 1].first - end)));
            for (const VoiceRecord &v : run.voices) {
                if (v.startFrame >= run.measures[m].first && v.startFrame < end && v.stopFrame > run.measures[m + 1].first) {
                    overlap = std::max(overlap, msOf(v.stopFrame - run.measures[m + 1].first));
                }
            }
        }
        state.counters["worst_note_past_next_measure_ms"] = overlap;
        state.counters["worst_measure_start_off_end_ms"] = gap;
    }
}
BENCHMARK(BM_SpeedRaisedWhilePlaying)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

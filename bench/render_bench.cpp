// Offline rendering: a chorale played through the real playback path and
// mixed as fast as the machine allows (what --render-wav does, without the
// file). Reports how many times faster than real time it runs.
#include "core/audio/engine/audio_engine.h"
#include "bench_support.h"
#include "core/files/future_wait.h"
#include "core/model/music_model.h"
#include "core/audio/playback/playback.h"
#include "core/settings/settings.h"
#include "core/audio/engine/soundplayer.h"
#include "core/files/score_loading.h"

#include <QCoreApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>

namespace {

QString choraleFile()
{
    const char *dir = std::getenv("CHOIR_TRAINER_SHARED_SCORES");
    const QString folder = dir ? QString::fromUtf8(dir) : QStringLiteral("../shared/scores");
    const QString path = QDir(folder).filePath("bach-bwv259.mxl");
    return QFile::exists(path) ? path : QString();
}

// The timed loop below covers only the mixing. The score load and sample setup before it run once
// and are not timed.
void BM_RenderChoraleOffline(benchmark::State &state)
{
    const QString file = choraleFile();
    if (file.isEmpty()) {
        state.SkipWithError("the shared chorale (bach-bwv259.mxl) is not here; set CHOIR_TRAINER_SHARED_SCORES");
        return;
    }
    // loadScore runs in the background. waitOnEventLoop keeps the Qt event loop turning until the
    // score is complete, so playback never sees a half-filled score.
    Score score;
    QFuture<void> loading = loadScore(score, file);
    waitOnEventLoop(loading);
    for (auto &part : score.parts) {
        // Sets all three sound icon flags of every part to true before any playback starts.
        part->soundIconColumn.flags = {true, true, true};
    }
    SdlAudioEngine engine(SdlAudioEngine::Output::offline, 4096);
    SoundPlayer player(engine);
    waitOnEventLoop(player.initSoundPlayer());
    const Preset preset = choirPreset();

    // Holds two interleaved channels of 8192 frames. Each call asks for 8192 more frames, and the
    // callback writes 2*n values, so n up to 8192 fills indices 0 to 16383.
    std::vector<std::int16_t> pcm(8192 * 2);
    double audioSeconds = 0;
    double wallSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Playback playback(score, player);
        const AudioFrame begin = engine.currentFrame();
        playback.playMusic(preset);
        // Mixing goes on after playback stops until no voice is active, so the sound's tails count
        // in both the audio time and the wall time.
        while (playback.isPlaying() || engine.activeVoices() > 0) {
            engine.renderOffline(engine.currentFrame() + 8192, [&](const float *s, int n) {
                // The conversion a file writer does, so the figure covers it.
                for (int i = 0; i < 2 * n; ++i) {
                    // This truncates toward zero and does not clamp. For example, 0.5 becomes
                    // 16383, because 16383.5 is cut.
                    pcm[std::size_t(i)] = std::int16_t(s[i] * 32767.0f);
                }
                benchmark::DoNotOptimize(pcm.data());
            });
        }
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The audio length is the frames the engine advanced in this run divided by its rate.
        audioSeconds += double(engine.currentFrame() - begin) / SdlAudioEngine::rate;
    }
    state.counters["audio_s_per_run"] = audioSeconds / double(state.iterations());
    // Total audio over total wall time. For example, 60 s of audio mixed in 0.5 s reports 120.
    state.counters["times_real_time"] = audioSeconds / wallSeconds;
}
BENCHMARK(BM_RenderChoraleOffline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Created before any benchmark runs, because the loading waits turn this application's event
    // loop.
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

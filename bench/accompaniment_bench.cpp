// A song with piano rendered offline through the real playback path, with
// the piano part sounding under the voice and without it (what --render-wav
// --accompaniment does, without the file). Reports how many times faster than
// real time it runs, and how many sounds the piano adds.
#include "bench_support.h"
#include "core/audio/engine/audio_engine.h"
#include "core/audio/engine/soundplayer.h"
#include "core/audio/export/offline_render.h"
#include "core/files/future_wait.h"
#include "core/files/score_loading.h"
#include "core/model/music_model.h"

#include <QCoreApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>

namespace {

QString songWithPianoFile()
{
    const char *dir = std::getenv("CHOIR_TRAINER_SHARED_SCORES");
    const QString folder = dir ? QString::fromUtf8(dir) : QStringLiteral("../shared/scores");
    const QString path = QDir(folder).filePath("schubert-Lindenbaum.xml");
    return QFile::exists(path) ? path : QString();
}

// state.range(0): the accompaniment's level (0 leaves it out).
void BM_RenderSongWithPianoOffline(benchmark::State &state)
{
    const QString file = songWithPianoFile();
    if (file.isEmpty()) {
        state.SkipWithError("the shared song (schubert-Lindenbaum.xml) is not here; set CHOIR_TRAINER_SHARED_SCORES");
        return;
    }
    Score score;
    if (!loadScoreNow(score, file).isEmpty() || score.parts.empty() || score.accompaniment.empty()) {
        state.SkipWithError("the song did not read with a voice and a piano");
        return;
    }
    for (auto &part : score.parts) {
        part->soundIconColumn.flags = {true, true, true};
    }
    const double level = double(state.range(0));
    setAccompanimentSounding(score, level > 0);
    SdlAudioEngine engine(SdlAudioEngine::Output::offline, 4096);
    SoundPlayer player(engine);
    waitOnEventLoop(player.initSoundPlayer());

    OfflineRenderRequest request;
    request.preset = choirPreset();
    request.preset.accompaniment.piano = level > 0;
    request.preset.accompaniment.soundLevel = level;
    std::vector<std::int16_t> pcm(8192 * 2);
    double audioSeconds = 0;
    double wallSeconds = 0;
    engine.setRecordVoices(true);
    for (auto _ : state) {
        engine.setRecordVoices(true); // counts the sounds of this run only
        const auto t0 = std::chrono::steady_clock::now();
        const OfflineRenderResult r = renderScoreOffline(score, engine, player, request, [&](const float *s, int n) {
            // The conversion a file writer does, so the figure covers it.
            for (int i = 0; i < 2 * n; ++i) {
                pcm[std::size_t(i)] = std::int16_t(s[i] * 32767.0f);
            }
            benchmark::DoNotOptimize(pcm.data());
        });
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        audioSeconds += double(r.frames) / SdlAudioEngine::rate;
    }
    state.counters["audio_s_per_run"] = audioSeconds / double(state.iterations());
    state.counters["times_real_time"] = audioSeconds / wallSeconds;
    state.counters["sounds_per_run"] = double(engine.voiceRecords().size());
}
BENCHMARK(BM_RenderSongWithPianoOffline)->Arg(0)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

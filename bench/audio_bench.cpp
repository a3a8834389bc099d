// The audio engine's costs and timing:
//  - the mixer with 64 voices sounding, as a share of one core;
//  - playing in real time through SDL's disk driver, how far each onset in
//    the recorded output lies from its scheduled frame, while the UI thread
//    is kept busy now and then.
#include "core/audio/engine/audio_engine.h"
#include "bench_support.h"
#include "core/files/future_wait.h"
#include "core/model/music_model.h"
#include "core/audio/playback/playback.h"
#include "core/settings/settings.h"
#include "core/audio/engine/sound.h"
#include "core/audio/engine/soundplayer.h"
#include "core/audio/engine/wav.h"
#include "core/files/score_loading.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>
#include <thread>

namespace {

// 64 voices of the real piano samples, a third each at normal, half and double speed.
void BM_Mixer64Voices(benchmark::State &state)
{
    // The offline engine does not play on its own; only the render calls below advance it, 512
    // frames at a time, so the loop measures pure mixing.
    SdlAudioEngine engine(SdlAudioEngine::Output::offline, 512);
    engine.initialise();
    std::vector<AudioSample> samples;
    // The first 32 sample identities are loaded, and the 64 voices below cycle through them with v
    // % samples.size(), so each loaded sample sounds twice.
    for (const QString &id : sampleIdentities().mid(0, 32)) {
        samples.push_back(engine.loadSample("assets/sound/piano/" + id + ".wav"));
    }
    std::vector<float> block(512 * 2);
    // Integer division: at a rate of 44100 this gives 86 blocks, or 44032 frames, just under one
    // second.
    const int blocks = SdlAudioEngine::rate / 512; // about one second
    double cpu = 0;
    for (auto _ : state) {
        std::vector<VoiceHandle> voices;
        const AudioFrame start = engine.currentFrame();
        // Speeds split by v % 3: 22 voices (0, 3, …, 63) keep normal speed, 21 play at half speed
        // and 21 at double.
        for (int v = 0; v < 64; ++v) {
            const VoiceHandle h = engine.play(samples[std::size_t(v) % samples.size()], 0.4, start);
            if (v % 3) {
                engine.setRelativePlaySpeed(h, v % 3 == 1 ? 0.5 : 2.0);
            }
            voices.push_back(h);
        }
        // Only the rendering is timed; starting the 64 voices and stopping them afterwards are not
        // counted.
        const auto t0 = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b) {
            engine.render(block.data(), 512);
            benchmark::DoNotOptimize(block.data());
        }
        cpu += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // A voice that ends before the second is over (a short sample played at double speed, for
        // instance) would make the figure cover fewer voices, so the run is reported as an error
        // instead.
        if (engine.activeVoices() != 64) {
            state.SkipWithError("not all 64 voices sounded through the second");
            return;
        }
        for (VoiceHandle h : voices) {
            engine.stop(h);
        }
        // Two untimed blocks after stopping let the stopped voices fade before the next iteration
        // starts its 64.
        engine.render(block.data(), 512); // the fades
        engine.render(block.data(), 512);
    }
    const double audioSeconds = double(blocks) * 512 / SdlAudioEngine::rate;
    // Total CPU seconds over total audio seconds: with 86 blocks (about 0.998 s of audio), 0.1 s
    // of rendering per iteration reads as about 10%.
    state.counters["percent_of_one_core"] = 100.0 * cpu / (audioSeconds * double(state.iterations()));
}
BENCHMARK(BM_Mixer64Voices)->Unit(benchmark::kMillisecond)->UseRealTime();

// With two divisions a quarter, an eighth lasts 1 division and a quarter 2, so a 4/4 measure is 8
// divisions. At 150 quarters a minute a measure lasts 1.6 s and the eight measures 12.8 s.
QString steadyScore()
{
    // Soprano in eighths, the others in quarters, at 150 quarters a minute, eight measures.
    auto part = [](const QString &name, const QStringList &pitches, int perMeasure) {
        QString xml = QString("<part id=\"%1\">").arg(name);
        for (int m = 1; m <= 8; ++m) {
            xml += QString("<measure number=\"%1\">").arg(m);
            if (m == 1) {
                xml += "<attributes><divisions>2</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                       "<clef><sign>G</sign><line>2</line></clef></attributes><direction><direction-type><metronome>"
                       "<beat-unit>quarter</beat-unit><per-minute>150</per-minute></metronome></direction-type>"
                       "<sound tempo=\"150\"/></direction>";
            }
            for (int n = 0; n < perMeasure; ++n) {
                // The index starts at m * perMeasure, so the pitch list is cycled continuously
                // across measures. The first character is the step and the rest is the octave:
                // "C5" gives step C, octave 5.
                const QString p = pitches[(m * perMeasure + n) % pitches.size()];
                xml += QString("<note><pitch><step>%1</step><octave>%2</octave></pitch><duration>%3</duration>"
                               "<voice>1</voice><type>%4</type></note>")
                           .arg(p.left(1), p.mid(1), QString::number(8 / perMeasure),
                                perMeasure == 8 ? "eighth" : "quarter");
            }
            xml += "</measure>";
        }
        return xml + "</part>";
    };
    QString xml = "<?xml version=\"1.0\"?><score-partwise><part-list>";
    for (const char *n : {"Soprano", "Alto", "Tenor", "Bass"}) {
        xml += QString("<score-part id=\"%1\"><part-name>%1</part-name></score-part>").arg(n);
    }
    xml += "</part-list>";
    xml += part("Soprano", {"C5", "D5", "E5", "G5", "A5"}, 8);
    xml += part("Alto", {"A4", "G4", "F4"}, 4);
    xml += part("Tenor", {"C4", "E4", "D4"}, 4);
    xml += part("Bass", {"C3", "G2", "F3", "A2"}, 4);
    return xml + "</score-partwise>";
}

// Real time through SDL's disk driver: the recorded file is the device's output.
void BM_DiskDriverOnsets(benchmark::State &state)
{
    // The variables must be set before the engine below opens its device, so that SDL picks the
    // disk driver and writes into this file. They stay set for the rest of the process.
    QTemporaryDir dir;
    const QString raw = dir.filePath("device.raw");
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", raw.toUtf8());

    // Click samples: every onset shows in the output as one sharp edge.
    std::vector<float> click(1500, 0.0f);
    // A single 0.9 impulse followed by silence. The same click is written under every sample
    // identity, so whichever note plays, its onset is one rising edge.
    click[0] = 0.9f;
    for (const QString &id : sampleIdentities()) {
        writeWavFile(dir.filePath(id + ".wav"), click.data(), std::int64_t(click.size()), 1, 44100);
    }

    double worstMs = 0, meanMs = 0;
    std::size_t matched = 0, expected = 0;
    for (auto _ : state) {
        Score score;
        readScoreText(score, steadyScore());
        for (auto &part : score.parts) {
            part->soundIconColumn.flags = {true, true, true};
        }
        // deviceStart maps an index in the raw file to the engine's frame count.
        AudioFrame deviceStart = -1;
        std::vector<AudioFrame> scheduled;
        {
            SdlAudioEngine engine(SdlAudioEngine::Output::device, 512);
            SoundPlayer player(engine);
            waitOnEventLoop(player.initSoundPlayer(dir.path() + "/"));
            // SDL may fall back to another driver, in which case there is no file to measure.
            if (engine.driverName() != "disk") {
                state.SkipWithError("SDL's disk driver is not available");
                return;
            }
            // setRecordVoices comes after initialisation, so only playback's voices are recorded.
            deviceStart = engine.deviceStartFrame();
            engine.setRecordVoices(true);

            // The UI thread is held for 30 ms every 170 ms, as a busy window might.
            QTimer busy;
            // The sleep blocks the thread running this event loop, which is also the one
            // scheduling playback.
            QObject::connect(&busy, &QTimer::timeout, [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
            busy.start(170);

            Playback playback(score, player);
            QEventLoop loop;
            QTimer poll;
            // The loop ends only once playback has stopped and every voice has finished, so the
            // file holds the last click too.
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (!playback.isPlaying() && engine.activeVoices() == 0) {
                    loop.quit();
                }
            });
            poll.start(50);
            playback.playMusic(choirPreset());
            loop.exec();
            // Records are copied inside the block because the engine is destroyed at its end,
            // which closes the device and completes the file.
            for (const VoiceRecord &r : engine.voiceRecords()) {
                scheduled.push_back(r.startFrame);
            }
        } // the device closes and the file is complete

        std::sort(scheduled.begin(), scheduled.end());
        // Notes that start together in several parts produce one edge, so equal scheduled frames
        // are merged.
        scheduled.erase(std::unique(scheduled.begin(), scheduled.end()), scheduled.end());
        QFile f(raw);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        const auto *samples = reinterpret_cast<const float *>(bytes.constData());
        // The file holds interleaved stereo floats, 8 bytes a frame; only the left channel (even
        // indices) is examined.
        const std::size_t frames = std::size_t(bytes.size()) / (2 * sizeof(float));
        std::vector<AudioFrame> onsets;
        for (std::size_t i = 1; i < frames; ++i) {
            // An onset is the first frame above 0.05 after one at or below it. Because the scan
            // starts at i = 1, a click on the file's very first frame is not detected.
            if (std::fabs(samples[2 * i]) > 0.05f && std::fabs(samples[2 * (i - 1)]) <= 0.05f) {
                onsets.push_back(deviceStart + AudioFrame(i));
            }
        }
        expected += scheduled.size();
        double sum = 0;
        for (AudioFrame s : scheduled) {
            AudioFrame best = -1;
            for (AudioFrame o : onsets) {
                // Nearest onset by linear search; on a tie the earlier onset is kept.
                if (best < 0 || std::llabs(o - s) < std::llabs(best - s)) {
                    best = o;
                }
            }
            if (best < 0) {
                continue;
            }
            // Converts the frame distance to milliseconds: 441 frames at 44100 is 10 ms.
            const double ms = std::fabs(double(best - s)) * 1000.0 / SdlAudioEngine::rate;
            worstMs = std::max(worstMs, ms);
            sum += ms;
            ++matched;
        }
        meanMs = scheduled.empty() ? 0 : sum / double(scheduled.size());
        state.counters["onsets_heard"] = double(onsets.size());
    }
    state.counters["onsets_scheduled"] = double(expected) / double(state.iterations());
    state.counters["onsets_matched"] = double(matched) / double(state.iterations());
    state.counters["worst_error_ms"] = worstMs;
    state.counters["mean_error_ms"] = meanMs;
}
// A single iteration, since each one plays the whole 12.8 s score in real time.
BENCHMARK(BM_DiskDriverOnsets)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

// The piano page's two speeds that a player feels:
//  - from the mouse press on a key to the first non-zero frame of its note
//    that the engine mixes, in real time through SDL's disk driver (the file it
//    writes is the device's output; the mixer's clock tells when each block
//    was mixed);
//  - from choosing the page to its first painted frame.
//
// Run from the build folder: ./piano_bench  (the disk driver's file goes to a
// temporary folder). Under a real display: xvfb-run -a env QT_QPA_PLATFORM=xcb ./piano_bench
#include "bench_support.h"
#include "app/my_home_page.h"
#include "core/audio/engine/audio_engine.h"
#include "core/audio/engine/sound.h"
#include "core/files/future_wait.h"
#include "core/piano/note_range.h"
#include "core/render/material_icons.h"
#include "ui/kit/text_page.h"
#include "ui/pages/piano_page.h"
#include "ui/piano/interactive_piano.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A mouse button going down or up at a point of the widget, through its window as the
// window system delivers it: the toolkit finds the key under the pointer.
void mouse(QWidget *widget, QEvent::Type type, const QPoint &at)
{
    QWidget *top = widget->window();
    const QPointF inWindow = widget->mapTo(top, at);
    QMouseEvent event(type, inWindow, inWindow, top->mapToGlobal(inWindow), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(top->windowHandle(), &event);
}

QPoint touchPoint(const PianoKey *key)
{
    const QRectF s = key->surface();
    return QPointF(s.center().x(), key->position.isBlack() ? s.center().y() : s.bottom() - 20).toPoint();
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

struct Press {
    std::int64_t atNs = 0;     // the press event was sent
    AudioFrame frameAtPress = 0; // the frame the mixer would render next
    // When the mixer's clock moved on after the press: (time, frame it will render next).
    std::vector<std::pair<std::int64_t, AudioFrame>> clock;
};

// A disk driver's file, kept for the whole run: the program's engine is never closed.
QString diskFile(qint64 arg)
{
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("device-%1.raw").arg(arg));
}

// Mouse press to the first non-zero frame mixed. Argument 0: the program's own engine
// (AudioEngine::instance()); otherwise an engine with a device buffer of that many frames.
void BM_KeyPressToFirstSoundingFrame(benchmark::State &state)
{
    qputenv("SDL_AUDIODRIVER", "disk");
    const QString file = diskFile(state.range(0));
    qputenv("SDL_DISKAUDIOFILE", file.toUtf8());
    std::unique_ptr<SdlAudioEngine> own;
    SdlAudioEngine *engine = nullptr;
    if (state.range(0) == 0) {
        engine = dynamic_cast<SdlAudioEngine *>(&AudioEngine::instance());
    } else {
        own = std::make_unique<SdlAudioEngine>(SdlAudioEngine::Output::device, int(state.range(0)));
        engine = own.get();
    }
    if (!engine) {
        state.SkipWithError("the program's engine is not the SDL engine");
        return;
    }
    engine->initialise(); // opens the device anew: the file starts empty
    if (engine->driverName() != QLatin1String("disk")) {
        state.SkipWithError("SDL's disk driver is not available");
        return;
    }
    waitOnEventLoop(preloadSounds(*engine));
    const AudioFrame deviceStart = engine->deviceStartFrame();
    const int bufferFrames = engine->outputLatencyFrames();

    std::vector<Press> presses;
    {
        PianoPage page(*engine);
        page.resize(960, 614);
        page.show();
        spin(100);
        const QList<PianoKey *> keys = page.piano()->keys();
        engine->setRecordVoices(true);
        std::size_t n = 0;
        for (auto _ : state) {
            PianoKey *key = keys[qsizetype(n++ % std::size_t(keys.size()))];
            page.piano()->scrollArea()->ensureWidgetVisible(key);
            // Presses land anywhere in the mixer's period, as a player's do.
            spin(20 + int(QRandomGenerator::global()->bounded(12)));
            Press p;
            p.frameAtPress = engine->currentFrame();
            p.atNs = nowNs();
            mouse(key, QEvent::MouseButtonPress, touchPoint(key));
            // Watch the mixer's clock for 60 ms, looking every 50 µs: the audio thread keeps a core.
            AudioFrame last = engine->currentFrame();
            while (nowNs() - p.atNs < 60'000'000) {
                const AudioFrame f = engine->currentFrame();
                if (f != last) {
                    p.clock.emplace_back(nowNs(), f);
                    last = f;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            mouse(key, QEvent::MouseButtonRelease, touchPoint(key));
            // Silence again before the next press, so its first frame stands out.
            for (const VoiceRecord &r : engine->voiceRecords()) {
                engine->stop(r.handle);
            }
            engine->setRecordVoices(true);
            spin(30);
            presses.push_back(std::move(p));
        }
        engine->setRecordVoices(false);
    }
    // The driver writes through a small buffer: a little more output and all the presses are in the file.
    spin(150);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the disk driver wrote no file");
        return;
    }
    const QByteArray bytes = f.readAll();
    const auto *samples = reinterpret_cast<const float *>(bytes.constData());
    const AudioFrame frames = AudioFrame(bytes.size()) / AudioFrame(2 * sizeof(float));
    std::vector<double> latencies;
    int silent = 0;
    for (const Press &p : presses) {
        AudioFrame first = -1;
        for (AudioFrame i = std::max<AudioFrame>(0, p.frameAtPress - deviceStart); i < frames; ++i) {
            if (samples[2 * i] != 0.0f || samples[2 * i + 1] != 0.0f) {
                first = deviceStart + i;
                break;
            }
        }
        // The block holding that frame has been mixed once the clock stands beyond it.
        const auto mixed = std::find_if(p.clock.begin(), p.clock.end(), [first](const auto &c) { return c.second > first; });
        if (first < 0 || mixed == p.clock.end()) {
            ++silent;
            continue;
        }
        latencies.push_back(double(mixed->first - p.atNs) / 1e6);
    }
    const double within10 =
        double(std::count_if(latencies.begin(), latencies.end(), [](double ms) { return ms <= 10.0; }));
    state.counters["buffer_ms"] = bufferFrames * 1000.0 / SdlAudioEngine::rate;
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p90_ms"] = percentile(latencies, 0.9);
    state.counters["max_ms"] = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
    state.counters["within_10ms_percent"] = latencies.empty() ? 0 : 100.0 * within10 / double(latencies.size());
    state.counters["unheard"] = silent;
    state.counters["presses"] = double(presses.size());
}
// 0: the program's engine; 512 frames (the engine's default block) for comparison.
BENCHMARK(BM_KeyPressToFirstSoundingFrame)->Arg(0)->Arg(512)->Iterations(200)->Unit(benchmark::kMillisecond);

// Choosing the piano icon on a shown home page until the piano page has painted its first frame.
void BM_SwitchToPianoPageFirstFrame(benchmark::State &state)
{
    // The engine of the process may be running on the disk driver already; the home page restarts it.
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) {
        qputenv("SDL_AUDIODRIVER", "dummy");
    }
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("HOME", config.path().toUtf8());
    MyHomePage home;
    home.resize(1000, 700);
    home.show();
    QElapsedTimer waited;
    waited.start();
    while ((home.isLoading || !home.menuLine()) && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    waitOnEventLoop(home.soundsLoaded, 20000);
    QToolButton *pianoIcon = home.findChild<QToolButton *>(QStringLiteral("menu:Piano"));
    QToolButton *homeIcon = home.findChild<QToolButton *>(QStringLiteral("menu:Tarvel"));
    if (!pianoIcon || !homeIcon) {
        state.SkipWithError("no piano icon on the menu line");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        homeIcon->click();
        spin(60);
        QEventLoop painted;
        QMetaObject::Connection pageMade = QObject::connect(&home, &MyHomePage::contentPageChanged, &painted, [&] {
            if (auto *page = qobject_cast<PianoPage *>(home.contentPage())) {
                QObject::connect(page->piano(), &InteractivePiano::firstPainted, &painted, &QEventLoop::quit);
            }
        });
        QTimer::singleShot(5000, &painted, &QEventLoop::quit);
        const QPoint centre = pianoIcon->rect().center();
        state.ResumeTiming();
        const std::int64_t t0 = nowNs();
        mouse(pianoIcon, QEvent::MouseButtonPress, centre);
        mouse(pianoIcon, QEvent::MouseButtonRelease, centre);
        painted.exec();
        const double ms = double(nowNs() - t0) / 1e6;
        state.PauseTiming();
        QObject::disconnect(pageMade);
        if (!qobject_cast<PianoPage *>(home.contentPage())) {
            state.SkipWithError("the piano page did not open");
            return;
        }
        times.push_back(ms);
        state.ResumeTiming();
    }
    state.counters["first_switch_ms"] = times.empty() ? 0 : times.front();
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["max_ms"] = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
}
BENCHMARK(BM_SwitchToPianoPageFirstFrame)->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    registerBundledFonts(); // as the program does: the menu's icons and the keys' labels in their fonts
    QLoggingCategory::setFilterRules(QStringLiteral("choir.debug=false"));
    return runBenchmarks(argc, argv);
}

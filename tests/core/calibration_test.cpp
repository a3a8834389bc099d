// The microphone calibration: the singer's delay found in synthetic captures
// (claps late, early, in noise, one missing, one too many, the click heard
// through loudspeakers, singing instead of clapping, nothing at all), and a
// whole calibration through SDL's disk driver, whose "microphone" plays a file
// of claps made here while the real engine plays the clicks.
#include "core/audio/engine/audio_engine.h"
#include "core/dictionary/dictionary.h"
#include "core/audio/singing/calibration.h"
#include "core/audio/singing/microphone.h"
#include "test_support.h"
#include "sung_take.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <random>

namespace {

// The results are checked in the Norwegian wording (the other languages' wording is checked
// where the dictionary is); the window sets this from the settings, the command line never.
const bool shownInNorsk = [] {
    // Runs during static initialisation, so the wording is Norwegian before any test below
    // compares error messages.
    shownDictionary().setDictionary(QStringLiteral("Norsk"));
    return true;
}();

constexpr int sampleRate = 44100;

// Rounds milliseconds to whole frames at 44.1 kHz: 37 ms becomes 1631.7, rounded to 1632.
AudioFrame frames(double ms) { return AudioFrame(std::llround(ms * sampleRate / 1000.0)); }

// A clap: a burst of noise that dies away in some 15 ms.
void addClap(std::vector<float> &capture, double atMs, float level = 0.5f, unsigned seed = 1)
{
    // The seed makes each clap's noise the same on every run, and different seeds keep two claps
    // from being identical copies.
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0, 1);
    const std::int64_t at = frames(atMs);
    // The clap lasts 100 ms (4410 frames) under an envelope exp(-i / 661.5 frames), which is down
    // to about 0.0013 at its end. Frames outside the capture are skipped, so a clap may start
    // before frame 0 or run past the end, and it adds to whatever is already there.
    for (std::int64_t i = 0; i < frames(100); ++i) {
        if (at + i >= 0 && at + i < std::int64_t(capture.size())) {
            capture[std::size_t(at + i)] += level * noise(random) * float(std::exp(-double(i) / frames(15)));
        }
    }
}

void addNoise(std::vector<float> &capture, float level)
{
    // Fixed seed 99 gives the same room noise on every run.
    std::mt19937 random(99);
    std::normal_distribution<float> noise(0, 1);
    for (float &v : capture) {
        v += level * noise(random);
    }
}

// The four clicks of a calibration as it lays them out, from the capture's start.
std::vector<double> clickTimesMs()
{
    // Click k lies at leadInMs + k * clickSpacingMs from the capture's start.
    std::vector<double> out;
    for (int k = 0; k < calibration::clickCount; ++k) {
        out.push_back(calibration::leadInMs + k * calibration::clickSpacingMs);
    }
    return out;
}

} // namespace

TEST(MeasureMicOffset, FindsTheSingersDelay)
{
    // Each case writes its sound into the capture given the click times, and gives the expected
    // offset, which clicks count as answered and how far the offset may be off.
    struct Case {
        const char *name;
        std::function<void(std::vector<float> &, const std::vector<double> &clicks)> sound;
        double offsetMs;
        std::vector<bool> answered; // per click; empty: all
        double toleranceMs = 2;
    };
    // Returns a sound that claps each click's delay after it; a NaN delay leaves that click
    // unanswered, and clap k uses seed k + 1.
    auto claps = [](std::vector<double> delays) {
        return [delays](std::vector<float> &c, const std::vector<double> &clicks) {
            for (std::size_t k = 0; k < clicks.size(); ++k) {
                if (!std::isnan(delays[k])) {
                    addClap(c, clicks[k] + delays[k], 0.5f, unsigned(k + 1));
                }
            }
        };
    };
    // NaN marks a missed clap in the claps() delay list.
    const double none = std::nan("");
    // The uneven case expects 39 because the median of 30, 37, 41, 45 is (37 + 41) / 2.
    const Case cases[] = {
        {"claps 37 ms late", claps({37, 37, 37, 37}), 37, {}},
        {"claps on the click", claps({0, 0, 0, 0}), 0, {}},
        {"claps early", claps({-25, -25, -25, -25}), -25, {}},
        {"a wireless headset's unreported 300 ms", claps({300, 300, 300, 300}), 300, {}},
        {"claps a little uneven: the median", claps({30, 45, 37, 41}), 39, {}},
        {"one clap missed", claps({37, none, 37, 37}), 37, {true, false, true, true}},
        {"the first clap missed", claps({none, 37, 37, 37}), 37, {false, true, true, true}},
        {"in room noise",
         [](std::vector<float> &c, const std::vector<double> &clicks) {
             addNoise(c, 0.02f);
             for (std::size_t k = 0; k < clicks.size(); ++k) {
                 addClap(c, clicks[k] + 37, 0.5f, unsigned(k + 1));
             }
         },
         37,
         {}},
        {"an extra clap between two clicks",
         [](std::vector<float> &c, const std::vector<double> &clicks) {
             for (std::size_t k = 0; k < clicks.size(); ++k) {
                 addClap(c, clicks[k] + 37, 0.5f, unsigned(k + 1));
             }
             addClap(c, clicks[1] + 420, 0.5f, 9);
         },
         37,
         {}},
        {"a clap doubled",
         [](std::vector<float> &c, const std::vector<double> &clicks) {
             for (std::size_t k = 0; k < clicks.size(); ++k) {
                 addClap(c, clicks[k] + 37, 0.5f, unsigned(k + 1));
             }
             addClap(c, clicks[2] + 190, 0.5f, 9);
         },
         37,
         {}},
        {"an extra clap and a missed one",
         [](std::vector<float> &c, const std::vector<double> &clicks) {
             // The second clap comes 150 ms before its click; the expected answers say it must not
             // count as an answer to click 1.
             addClap(c, clicks[0] + 37, 0.5f, 1);
             addClap(c, clicks[1] - 150, 0.5f, 2);
             addClap(c, clicks[2] + 37, 0.5f, 3);
             addClap(c, clicks[3] + 37, 0.5f, 4);
         },
         37,
         {true, false, true, true}},
        {"the clicks heard through loudspeakers before the claps",
         [](std::vector<float> &c, const std::vector<double> &clicks) {
             // A faint clap 3 ms after each click stands for the click heard from the
             // loudspeakers; the expected 160 means the louder clap later on is taken as the
             // answer, not this echo.
             for (std::size_t k = 0; k < clicks.size(); ++k) {
                 addClap(c, clicks[k] + 3, 0.2f, unsigned(k + 10));
                 addClap(c, clicks[k] + 160, 0.5f, unsigned(k + 1));
             }
         },
         160,
         {}},
        {"sung instead of clapped",
         [](std::vector<float> &c, const std::vector<double> &clicks) {
             // A sung note of 400 ms starts on each click, and the voice is shifted 60 ms late;
             // the last field of the case widens the tolerance to 4 ms.
             std::vector<WrittenNote> notes;
             for (const double at : clicks) {
                 notes.push_back({0, "1", 67, at, at + 400, true});
             }
             const std::vector<float> sung = sungtake::voice(notes, {.delayMs = 60});
             for (std::size_t i = 0; i < sung.size() && i < c.size(); ++i) {
                 c[i] += sung[i];
             }
         },
         // A voice swells in over some 15 ms: where it begins is less sharp than a clap.
         60,
         {},
         4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> clicks = clickTimesMs();
        // The capture runs until 1000 ms after the last click, long enough for the latest clap in
        // any case.
        std::vector<float> capture(std::size_t(frames(clicks.back() + 1000)), 0.0f);
        c.sound(capture, clicks);
        // The capture starts anywhere on the clock, also before its frame 0.
        for (const AudioFrame start : {AudioFrame(-504), AudioFrame(1234567)}) {
            SCOPED_TRACE(start);
            std::vector<AudioFrame> clickFrames;
            for (const double ms : clicks) {
                clickFrames.push_back(start + frames(ms));
            }
            const CalibrationResult result = measureMicOffset(capture, sampleRate, start, clickFrames);
            ASSERT_TRUE(result.ok()) << result.error.toStdString();
            EXPECT_TRUE(result.error.isEmpty());
            EXPECT_NEAR(*result.offsetMs, c.offsetMs, c.toleranceMs);
            // There is one answer slot per click, empty for a click with no clap in time.
            ASSERT_EQ(result.answersMs.size(), clicks.size());
            for (std::size_t k = 0; k < clicks.size(); ++k) {
                // An empty answered list means every click must have an answer.
                const bool answered = c.answered.empty() || c.answered[k];
                EXPECT_EQ(result.answersMs[k].has_value(), answered) << "click " << k;
            }
        }
    }
}

TEST(MeasureMicOffset, NoResultWithoutAnswersInTime)
{
    struct Case {
        const char *name;
        std::function<void(std::vector<float> &, const std::vector<double> &clicks)> sound;
        QString error;
    };
    // Each case must fail with exactly this message; the message counts how many of the 4 clicks
    // had a clap in time.
    const Case cases[] = {
        {"silence", [](std::vector<float> &, const std::vector<double> &) {},
         "Ingen resultat: hørte ingen klapp ved klikkene"},
        {"room noise only", [](std::vector<float> &c, const std::vector<double> &) { addNoise(c, 0.02f); },
         "Ingen resultat: hørte ingen klapp ved klikkene"},
        {"claps too faint to be told from nothing",
         [](std::vector<float> &c, const std::vector<double> &clicks) {
             for (std::size_t k = 0; k < clicks.size(); ++k) {
                 // At 0.0005 a clap is a thousandth of the level used elsewhere.
                 addClap(c, clicks[k] + 37, 0.0005f, unsigned(k + 1));
             }
         },
         "Ingen resultat: hørte ingen klapp ved klikkene"},
        {"two claps missed",
         [](std::vector<float> &c, const std::vector<double> &clicks) {
             addClap(c, clicks[0] + 37, 0.5f, 1);
             addClap(c, clicks[2] + 37, 0.5f, 3);
         },
         "Ingen resultat: hørte klapp i takt med bare 2 av de 4 klikkene"},
        {"claps out of time with the clicks",
         [](std::vector<float> &c, const std::vector<double> &clicks) {
             // Only the first clap is 37 ms late like a singer; the others are 250 ms late, 150 ms
             // early and 450 ms late, and the expected message counts just 1 click in time.
             addClap(c, clicks[0] + 37, 0.5f, 1);
             addClap(c, clicks[1] + 250, 0.5f, 2);
             addClap(c, clicks[2] - 150, 0.5f, 3);
             addClap(c, clicks[3] + 450, 0.5f, 4);
         },
         "Ingen resultat: hørte klapp i takt med bare 1 av de 4 klikkene"},
        {"claps only long after the clicks (and long before the next)",
         [](std::vector<float> &c, const std::vector<double> &clicks) {
             for (std::size_t k = 0; k < clicks.size(); ++k) {
                 // Claps 540 ms after each click must not count as answers to any click.
                 addClap(c, clicks[k] + 540, 0.5f, unsigned(k + 1));
             }
         },
         "Ingen resultat: hørte ingen klapp ved klikkene"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> clicks = clickTimesMs();
        std::vector<float> capture(std::size_t(frames(clicks.back() + 1000)), 0.0f);
        c.sound(capture, clicks);
        std::vector<AudioFrame> clickFrames;
        for (const double ms : clicks) {
            clickFrames.push_back(frames(ms));
        }
        // The capture starts at frame 0 here, so the click frames are just the click times in
        // frames.
        const CalibrationResult result = measureMicOffset(capture, sampleRate, 0, clickFrames);
        EXPECT_FALSE(result.ok());
        EXPECT_FALSE(result.offsetMs.has_value());
        EXPECT_EQ(result.error.toStdString(), c.error.toStdString());
    }
}

TEST(MeasureMicOffset, NothingToMeasureIsNoResultEither)
{
    // Four seconds of silence with one clap at 1037 ms, 37 ms after the single click at 1000 ms.
    std::vector<float> capture(std::size_t(sampleRate * 4), 0.0f);
    addClap(capture, 1037);
    const std::vector<AudioFrame> click{frames(1000)};
    // Each input that leaves nothing to measure gets its own message: no captured samples, no
    // clicks, and a sample rate of 0, which gives the same message as no clicks.
    EXPECT_EQ(measureMicOffset({}, sampleRate, 0, click).error, "Ingen resultat: mikrofonen tok ikke opp noe");
    EXPECT_EQ(measureMicOffset(capture, sampleRate, 0, {}).error, "Ingen resultat: ingen klikk å måle mot");
    EXPECT_EQ(measureMicOffset(capture, 0, 0, click).error, "Ingen resultat: ingen klikk å måle mot");
    // One click answered is enough when only one was played.
    const CalibrationResult one = measureMicOffset(capture, sampleRate, 0, click);
    ASSERT_TRUE(one.ok()) << one.error.toStdString();
    EXPECT_NEAR(*one.offsetMs, 37, 3);
}

TEST(MicCalibration, WithoutAMicrophoneNoneIsFound)
{
    QTemporaryDir dir;
    struct Case {
        const char *name;
        const char *driver;
        QString captureFile; // for the disk driver
        QString error;
    };
    // The second case matches only the message's start, since it is followed by further text.
    const Case cases[] = {
        // What the engine falls back to without a sound card: its capture device hears only silence.
        {"the dummy driver", "dummy", {}, "Fant ingen mikrofon"},
        // A capture device that cannot be opened.
        {"a device that does not open", "disk", dir.filePath("missing.raw"), "Fant ingen mikrofon: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The variables are set before the engine is built; SDL_AUDIODRIVER picks the driver and
        // the two disk variables name the disk driver's output and capture files.
        qputenv("SDL_AUDIODRIVER", c.driver);
        qputenv("SDL_DISKAUDIOFILE", dir.filePath("out.raw").toLocal8Bit());
        qputenv("SDL_DISKAUDIOFILEIN", c.captureFile.toLocal8Bit());
        SdlAudioEngine engine(SdlAudioEngine::Output::device, 512);
        engine.initialise();
        ASSERT_TRUE(engine.isInitialised());
        ASSERT_EQ(engine.driverName(), c.driver);
        Microphone mic(engine);
        MicCalibration calibration(engine, mic);
        // A start that fails leaves the calibration finished at once, so poll() reports it done
        // with no need to wait, and the microphone stays closed.
        EXPECT_FALSE(calibration.start());
        EXPECT_TRUE(calibration.isFinished());
        EXPECT_TRUE(calibration.poll());
        EXPECT_FALSE(calibration.result().ok());
        EXPECT_TRUE(calibration.result().error.startsWith(c.error)) << calibration.result().error.toStdString();
        EXPECT_FALSE(mic.isOpen());
        EXPECT_TRUE(calibration.clickFrames().empty()) << "no clicks for nobody to hear";
    }

    // Without sound running at all there is neither a microphone nor a way to play the clicks.
    SdlAudioEngine silent(SdlAudioEngine::Output::offline);
    Microphone other(silent);
    MicCalibration without(silent, other);
    EXPECT_FALSE(without.start());
    EXPECT_EQ(without.result().error, "Lyden virker ikke, så klikkene kan ikke spilles");
}

TEST(MicCalibration, AWholeCalibrationThroughTheDiskDriver)
{
    // The "microphone" plays a file: claps 37 ms after every beat of the calibration's grid, for
    // longer than the calibration lasts (it moves its clicks by whole beats when it starts late).
    constexpr double delayMs = 37;
    QTemporaryDir dir;
    // Twelve seconds of claps, 37 ms after every grid beat up to 11 s; each clap's seed is its
    // beat time, so none repeat.
    std::vector<float> claps(std::size_t(frames(12000)), 0.0f);
    for (double at = calibration::leadInMs; at < 11000; at += calibration::clickSpacingMs) {
        addClap(claps, at + delayMs, 0.5f, unsigned(at));
    }
    // useDiskAudio must succeed before the engine is built, since the disk driver reads its files
    // when it starts.
    ASSERT_TRUE(testsupport::useDiskAudio(dir.path(), claps));

    AudioFrame deviceStart = 0;
    std::vector<AudioFrame> clicks;
    {
        SdlAudioEngine engine(SdlAudioEngine::Output::device, 512);
        engine.initialise();
        ASSERT_TRUE(engine.isInitialised());
        ASSERT_EQ(engine.driverName(), "disk");
        // The device's first frame is kept to turn click frames into positions in the output file
        // after the engine is gone.
        deviceStart = engine.deviceStartFrame();
        Microphone mic(engine);
        MicCalibration calibration(engine, mic);
        ASSERT_TRUE(calibration.start()) << calibration.result().error.toStdString();
        EXPECT_TRUE(mic.isOpen());
        QElapsedTimer waited;
        waited.start();
        // The disk driver runs in real time: some 4 s; the calibration's own time limits end it otherwise.
        while (!calibration.poll() && waited.elapsed() < 60000) {
            QThread::msleep(20);
        }
        ASSERT_TRUE(calibration.isFinished());
        EXPECT_FALSE(mic.isOpen()) << "the microphone is closed when the answers are in";
        const CalibrationResult &result = calibration.result();
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_NEAR(*result.offsetMs, delayMs, 3);
        for (const auto &answer : result.answersMs) {
            EXPECT_TRUE(answer.has_value());
        }
        clicks = calibration.clickFrames();
        ASSERT_EQ(clicks.size(), std::size_t(calibration::clickCount));
        ASSERT_TRUE(calibration.captureStartFrame());
        // On the capture's beat grid, every beat a spacing apart.
        const AudioFrame spacing = frames(calibration::clickSpacingMs);
        // The first click lies a whole number of spacings after the capture start plus the
        // lead-in, so it matches the beats in the clap file.
        EXPECT_EQ((clicks[0] - *calibration.captureStartFrame() - frames(calibration::leadInMs)) % spacing, 0);
        for (std::size_t k = 1; k < clicks.size(); ++k) {
            EXPECT_EQ(clicks[k] - clicks[k - 1], spacing);
        }
    }

    // The engine really played the clicks on their frames: the output file holds the device's frames
    // from its first one, interleaved stereo floats.
    QFile out(dir.filePath("out.raw"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray bytes = out.readAll();
    // The output file holds interleaved stereo floats, so the frame count is the byte count
    // divided by 8.
    const auto *played = reinterpret_cast<const float *>(bytes.constData());
    const std::int64_t playedFrames = bytes.size() / qint64(2 * sizeof(float));
    // Gives the peak of the left channel between two engine frames. The frames are turned into
    // file frames by subtracting deviceStart, then limited to 0 and the file's end.
    auto loudest = [&](AudioFrame from, AudioFrame to) {
        float peak = 0;
        for (AudioFrame f = std::max<AudioFrame>(0, from - deviceStart); f < to - deviceStart && f < playedFrames; ++f) {
            peak = std::max(peak, std::abs(played[2 * f]));
        }
        return peak;
    };
    for (const AudioFrame click : clicks) {
        SCOPED_TRACE(click);
        // At least 20 ms must follow the click in the file, or the checks below would read past
        // its end.
        ASSERT_LT(click - deviceStart + frames(20), playedFrames) << "the output ended before the click";
        // The 100 ms before each click must be exactly 0, and within 20 ms after it the peak must
        // pass 0.05, so the click starts on its frame.
        EXPECT_EQ(loudest(click - frames(100), click), 0.0f) << "silence before the click";
        EXPECT_GT(loudest(click, click + frames(20)), 0.05f) << "the click on its frame";
    }
}

// The accompaniment: the instrumental parts are kept beside the voices, timed
// like them, and sound under them when switched on, at their own level, on
// the same frames the offline render and the device clock give.
#include "core/audio/engine/audio_engine.h"
#include "core/audio/engine/sound.h"
#include "core/audio/engine/soundplayer.h"
#include "core/audio/engine/wav.h"
#include "core/audio/export/track_export.h"
#include "core/audio/playback/playback.h"
#include "core/files/future_wait.h"
#include "core/files/score_loading.h"
#include "core/layout/play_order.h"
#include "core/model/music_model.h"
#include "core/settings/settings.h"
#include "musicxml_builder.h"
#include "sound_recording_engine.h"
#include "test_support.h"

#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <tuple>

using namespace musicxml;

namespace {

std::unique_ptr<Score> readAccompaniedFixture(const char *name)
{
    auto score = std::make_unique<Score>();
    const QString error = loadScoreNow(*score, testsupport::dataPath(QStringLiteral("reading/") + name));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    for (auto &p : score->parts) {
        p->soundIconColumn.flags = {true, true, true};
    }
    return score;
}

// The voices at full level, the accompaniment at `level` (switched on when level > 0).
Preset accompaniedPreset(double level)
{
    QList<InstrumentGroup> groups;
    for (const char *name : {"Soprano", "Alto", "Tenor", "Basso"}) {
        groups << InstrumentGroup(nullptr, "test", name, InstrumentValues{.piano = true, .soundLevel = 100});
    }
    Preset preset("test", groups);
    preset.accompaniment.piano = level > 0;
    preset.accompaniment.soundLevel = level;
    return preset;
}

// Four quarters of one pitch (divisions 1).
QString quarters4(const char *pitch)
{
    return playedNote(pitch, 1) + playedNote(pitch, 1) + playedNote(pitch, 1) + playedNote(pitch, 1);
}

// A voice's level as the chords make it: level x transport volume (50) / 10000 x 1.3 x the note's 65.
double voiceVolumeAt(double level) { return level * 50 / 10000.0 * 1.3 * 0.65; }

// One sound as heard: its sample, where it starts and ends (ms from the first measure).
struct Heard {
    QString sample;
    int startMs;
    int lengthMs;
    bool operator==(const Heard &) const = default;
    bool operator<(const Heard &o) const
    {
        return std::tie(startMs, sample, lengthMs) < std::tie(o.startMs, o.sample, o.lengthMs);
    }
};

// The piano part of two_voices_piano.xml at 120 a quarter (500 ms): the chord, the eighths, the
// chord tied over the bar line (struck once, held 1500 ms), the second voice of the upper staff
// and the bass staff, then measure 2.
const std::vector<Heard> pianoPart = {
    {"piano/A3", 0, 1000},    {"piano/C3", 0, 2000},    {"piano/C4", 0, 500},     {"piano/E4", 0, 500},
    {"piano/G4", 0, 500},     {"piano/F4", 500, 250},   {"piano/G4", 750, 250},   {"piano/E4", 1000, 1500},
    {"piano/G4", 1000, 1500}, {"piano/G2", 2000, 1000}, {"piano/D4", 2500, 500},  {"piano/C3", 3000, 1000},
    {"piano/C4", 3000, 1000},
};

class AccompanimentChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::coreApp();
        ASSERT_TRUE(waitOnEventLoop(player.initSoundPlayer("piano/"), 20000));
        engine.voices.clear();
    }

    // Plays the whole score from frame 1000 with preset; the sounds at this volume (layers at half speed left out).
    std::vector<Heard> play(Score &score, const Preset &preset, double volume)
    {
        Playback playback(score, player);
        AudioFrame first = -1;
        QObject::connect(&playback, &Playback::measureStarted, [&](int, int, int, qint64 start, qint64) {
            if (first < 0) {
                first = start;
            }
        });
        engine.voices.clear();
        engine.frame = 1000;
        playback.playMusic(preset);
        engine.runOut();
        std::vector<Heard> out;
        for (const auto &v : engine.voices) {
            if (v.speed == 1.0 && std::abs(v.volume - volume) < 1e-9) {
                // Every time here is a whole number of tens of milliseconds (441 frames).
                EXPECT_EQ((v.start - first) % 441, 0) << v.sample.toStdString();
                EXPECT_EQ((v.stop - v.start) % 441, 0) << v.sample.toStdString();
                out.push_back({v.sample, int((v.start - first) / 441 * 10), int((v.stop - v.start) / 441 * 10)});
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    RecordingEngine engine;
    SoundPlayer player{engine};
};

} // namespace

TEST(Accompaniment, TheInstrumentalPartIsKeptBesideTheVoicesAndNotDrawn)
{
    testsupport::coreApp();
    auto score = readAccompaniedFixture("two_voices_piano.xml");
    ASSERT_EQ(score->parts.size(), 2u);
    ASSERT_EQ(score->accompaniment.size(), 1u);
    const Part &piano = *score->accompaniment.front();
    EXPECT_EQ(piano.id, "P3");
    EXPECT_EQ(piano.partName, "Piano");
    EXPECT_EQ(piano.instrument, Instrument::instrumental);
    EXPECT_FALSE(piano.percussion);
    // Numbered after the voices, so nothing kept per part mixes them up.
    EXPECT_EQ(piano.partIndex, 2);
    ASSERT_EQ(piano.measures.size(), 2u);
    // The backups put the second voice and the bass staff back at the measure's start.
    const Measure &m1 = *piano.measures[0];
    std::vector<std::tuple<QString, int, int>> starts;
    for (const auto &n : m1.notes) {
        if (!n->isRest) {
            starts.emplace_back(n->soundFileIdentity(), n->startDuration, n->duration);
        }
    }
    const std::vector<std::tuple<QString, int, int>> want = {{"C4", 0, 2}, {"E4", 0, 2}, {"G4", 0, 2}, {"F4", 2, 1},
                                                            {"G4", 3, 1}, {"E4", 4, 4}, {"G4", 4, 4}, {"A3", 0, 4},
                                                            {"C3", 0, 8}};
    EXPECT_EQ(starts, want);
    // The drawing knows only the voices: the measures' places and the score's width come from them.
    EXPECT_EQ(score->measureEndPositions.size(), 2u);
    EXPECT_DOUBLE_EQ(m1.horPos, 0.0);
    EXPECT_DOUBLE_EQ(piano.measures[1]->horPos, score->measureEndPositions[0]);
}

TEST(Accompaniment, AScoreWithoutAVoiceIsStillRefusedAndKeepsNoAccompaniment)
{
    testsupport::coreApp();
    Score score;
    const QString error = loadScoreNow(score, testsupport::dataPath("reading/string_quartet.xml"));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(score.parts.empty());
    EXPECT_TRUE(score.accompaniment.empty());
}

TEST(Accompaniment, AnAccompanimentThatCannotBeReadIsLeftOutAndTheVoicesStay)
{
    testsupport::coreApp();
    struct Case {
        const char *what;
        QString pianoMeasures;
        std::size_t kept;
        bool percussion;
    };
    const QString good = measures({note("C", 3, 4)}, attributes(1));
    const std::vector<Case> cases = {
        {"a duration that is no number", measures({"<note><pitch><step>C</step><octave>3</octave></pitch>"
                                                   "<duration>x</duration></note>"},
                                                  attributes(1)),
         0, false},
        {"more measures than the voices", measures({note("C", 3, 4), note("D", 3, 4), note("E", 3, 4)}, attributes(1)),
         1, false},
        {"a readable piano", good, 1, false},
        {"a percussion clef", measures({note("C", 3, 4)}, attributes(1, 4, 4, 0, "percussion")), 1, true},
        {"only unpitched notes",
         measures({"<note><unpitched><display-step>E</display-step><display-octave>4</display-octave></unpitched>"
                   "<duration>4</duration></note>"},
                  attributes(1)),
         1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString xml = partwise({{"Soprano", measures({note("C", 5, 4)}, attributes(1))}, {"Piano", c.pianoMeasures}});
        std::unique_ptr<Score> score;
        ASSERT_NO_THROW(score = read(xml));
        ASSERT_EQ(score->parts.size(), 1u);
        EXPECT_EQ(score->parts.front()->measures.size(), 1u);
        ASSERT_EQ(score->accompaniment.size(), c.kept);
        if (c.kept) {
            EXPECT_EQ(score->accompaniment.front()->percussion, c.percussion);
            EXPECT_EQ(hasSoundingAccompaniment(*score), !c.percussion);
        }
    }
    // A part named for a drum stays silent whatever it holds.
    const QString timpani = partwise({{"Soprano", measures({note("C", 5, 4)}, attributes(1))},
                                      {"Timpani", measures({note("D", 3, 4)}, attributes(1, 4, 4, 0, "F"))}});
    auto score = read(timpani);
    ASSERT_EQ(score->accompaniment.size(), 1u);
    EXPECT_TRUE(score->accompaniment.front()->percussion);
}

TEST(Accompaniment, ASegnoWrittenOnlyInThePianoIsPlayed)
{
    testsupport::coreApp();
    auto score = readAccompaniedFixture("segno_in_piano.xml");
    ASSERT_EQ(score->parts.size(), 1u);
    ASSERT_EQ(score->accompaniment.size(), 1u);
    std::vector<QString> order = score->playOrder.measureNumbers(*score);
    EXPECT_EQ(order, (std::vector<QString>{"1", "2", "3", "2", "3"}));
    // Without the piano the voice alone has no mark: it plays straight through.
    score->accompaniment.clear();
    EXPECT_EQ(playOrderOf(*score).measureNumbers(*score), (std::vector<QString>{"1", "2", "3"}));
}

TEST(Accompaniment, ATempoWrittenOnlyInThePianoSetsTheVoicesPace)
{
    testsupport::coreApp();
    // The voice says nothing of tempo; the piano's 60 a quarter rules, and its change to 120 in measure 2 too.
    const QString piano = measures({note("C", 3, 4), metronome(120) + note("D", 3, 4)}, attributes(1) + metronome(60));
    auto score = read(partwise({{"Soprano", measures({note("C", 5, 4), note("D", 5, 4)}, attributes(1))},
                                {"Piano", piano}}));
    ASSERT_EQ(score->parts.size(), 1u);
    ASSERT_EQ(score->tempo().tempoChanges.size(), 2u);
    EXPECT_DOUBLE_EQ(score->tempo().tempoChanges[0].quartersPerMinute, 60.0);
    EXPECT_EQ(score->tempo().tempoChanges[1].measure, 1);
    EXPECT_DOUBLE_EQ(score->tempo().tempoChanges[1].quartersPerMinute, 120.0);
}

TEST_F(AccompanimentChain, EveryPianoNoteSoundsOnItsFrameWhenSwitchedOn)
{
    auto score = readAccompaniedFixture("two_voices_piano.xml");
    setAccompanimentSounding(*score, true);
    EXPECT_TRUE(accompanimentSounding(*score));
    std::vector<Heard> want = pianoPart;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(play(*score, accompaniedPreset(40), voiceVolumeAt(40)), want);
    // The voices are heard as before, at their own level.
    const std::vector<Heard> voices = {{"piano/A4", 0, 2000},    {"piano/C5", 0, 1000}, {"piano/D5", 1000, 1000},
                                       {"piano/E5", 2000, 2000}, {"piano/G4", 2000, 2000}};
    EXPECT_EQ(play(*score, accompaniedPreset(40), voiceVolumeAt(100)), voices);
}

TEST_F(AccompanimentChain, TheSwitchAndTheLevelDecide)
{
    auto score = readAccompaniedFixture("two_voices_piano.xml");
    struct Case {
        const char *what;
        bool switchedOn;
        double level;
        std::size_t heard;
    };
    for (const Case &c : {Case{"off", false, 40, 0}, Case{"on at 40", true, 40, pianoPart.size()},
                          Case{"on at 80", true, 80, pianoPart.size()}, Case{"on at 10", true, 10, pianoPart.size()},
                          Case{"on at level 0", true, 0, 0}}) {
        SCOPED_TRACE(c.what);
        setAccompanimentSounding(*score, c.switchedOn);
        Preset preset = accompaniedPreset(c.level);
        preset.accompaniment.piano = true; // the note sheet's switch decides, not the preset's
        EXPECT_EQ(play(*score, preset, voiceVolumeAt(c.level)).size(), c.heard);
        // Nothing of the accompaniment is heard at another level.
        std::size_t others = 0;
        for (const auto &v : engine.voices) {
            others += v.speed == 1.0 && std::abs(v.volume - voiceVolumeAt(100)) > 1e-9
                              && std::abs(v.volume - voiceVolumeAt(c.level)) > 1e-9
                          ? 1
                          : 0;
        }
        EXPECT_EQ(others, 0u);
    }
}

TEST_F(AccompanimentChain, ALevelMovedWhilePlayingIsHeardFromTheMeasuresStillToBePrepared)
{
    // A piano quarter on every beat of three measures under a held voice.
    const QString piano = quarters4("C3") + "|" + quarters4("E3") + "|" + quarters4("G3");
    auto score = readPlayed(playedScore({{"Soprano", {playedNote("C5", 4), playedNote("D5", 4), playedNote("E5", 4)}},
                                         {"Piano", piano.split('|')}}));
    ASSERT_EQ(score->accompaniment.size(), 1u);
    setAccompanimentSounding(*score, true);
    const auto at = [](double level) { return std::round(voiceVolumeAt(level) * 1e6) / 1e6; };
    struct Case {
        const char *when;
        AudioFrame after; // frames after play is pressed
        std::map<std::pair<QString, double>, int> want;
    };
    const AudioFrame second = 2205 + 4 * 22050; // where the second measure begins
    // The first measure is handed over at once, each later one half a second before it begins.
    for (const Case &c :
         {Case{"at once", 0, {{{"piano/C3", at(40)}, 4}, {{"piano/E3", at(80)}, 4}, {{"piano/G3", at(80)}, 4}}},
          Case{"once the second measure is handed over", second - 8820,
               {{{"piano/C3", at(40)}, 4}, {{"piano/E3", at(40)}, 4}, {{"piano/G3", at(80)}, 4}}}}) {
        SCOPED_TRACE(c.when);
        engine.voices.clear();
        Playback playback(*score, player);
        engine.frame = 1000;
        playback.playMusic(accompaniedPreset(40));
        engine.advanceTo(1000 + c.after);
        playback.setAccompanimentLevel(80);
        engine.runOut();
        std::map<std::pair<QString, double>, int> heard; // (sample, volume) -> sounds
        for (const auto &v : engine.voices) {
            if (v.speed == 1.0 && std::abs(v.volume - voiceVolumeAt(100)) > 1e-9) {
                ++heard[{v.sample, std::round(v.volume * 1e6) / 1e6}];
            }
        }
        EXPECT_EQ(heard, c.want);
    }
}

// The real engine rendering offline places every sound where the recording engine's schedule
// says, and the device clock (SDL's dummy driver under CTest) where the offline render does.
TEST(AccompanimentRealTime, OnsetsOfTheAccompanimentEqualTheOfflineRenderOnTheDeviceClock)
{
    testsupport::coreApp();
    QTemporaryDir dir;
    std::vector<float> click(2000, 0.0f);
    click[0] = 0.9f;
    for (const QString &id : sampleIdentities()) {
        writeWavFile(dir.path() + "/" + id + ".wav", click.data(), std::int64_t(click.size()), 1, 44100);
    }
    auto score = readAccompaniedFixture("two_voices_piano.xml");
    setAccompanimentSounding(*score, true);

    using Onset = std::tuple<QString, AudioFrame, AudioFrame, double>; // sample, from the first measure, length, volume
    const auto onsetsOf = [&](AudioEngine &engine, bool realTime, const std::function<std::vector<Onset>(AudioFrame)> &voices) {
        SoundPlayer player(engine);
        EXPECT_TRUE(waitOnEventLoop(player.initSoundPlayer(dir.path() + "/"), 20000));
        if (auto *sdl = dynamic_cast<SdlAudioEngine *>(&engine)) {
            sdl->setRecordVoices(true);
        }
        Playback p(*score, player);
        p.setSpeedPercent(200);
        AudioFrame first = -1;
        QObject::connect(&p, &Playback::measureStarted, [&](int, int, int, qint64 start, qint64) {
            if (first < 0) {
                first = start;
            }
        });
        p.playMusic(accompaniedPreset(35));
        if (realTime) {
            QEventLoop loop;
            QObject::connect(&p, &Playback::ended, &loop, &QEventLoop::quit);
            QTimer::singleShot(30000, &loop, &QEventLoop::quit);
            loop.exec();
        } else if (auto *offline = dynamic_cast<SdlAudioEngine *>(&engine)) {
            for (int guard = 0; guard < 100000 && (p.isPlaying() || offline->activeVoices() > 0); ++guard) {
                offline->renderOffline(offline->currentFrame() + 512, {});
            }
        } else if (auto *recording = dynamic_cast<RecordingEngine *>(&engine)) {
            recording->runOut();
        }
        EXPECT_FALSE(p.isPlaying());
        std::vector<Onset> out = voices(first);
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto recorded = [](const SdlAudioEngine &engine) {
        return [&engine](AudioFrame first) {
            std::vector<Onset> out;
            for (const VoiceRecord &v : engine.voiceRecords()) {
                out.emplace_back(v.sample, v.startFrame - first, v.stopFrame - v.startFrame, v.volume);
            }
            return out;
        };
    };

    RecordingEngine schedule;
    const std::vector<Onset> scheduled = onsetsOf(schedule, false, [&](AudioFrame first) {
        std::vector<Onset> out;
        for (const auto &v : schedule.voices) {
            out.emplace_back(v.sample.section('/', -1), v.start - first, v.stop - v.start, v.volume);
        }
        return out;
    });
    SdlAudioEngine offline(SdlAudioEngine::Output::offline);
    std::vector<Onset> rendered = onsetsOf(offline, false, recorded(offline));
    for (Onset &o : rendered) {
        std::get<0>(o) = std::get<0>(o).section('/', -1);
    }
    // Every piano sound is there, at the accompaniment's level.
    const auto atAccompanimentLevel = std::count_if(rendered.begin(), rendered.end(), [](const Onset &o) {
        return std::abs(std::get<3>(o) - voiceVolumeAt(35)) < 1e-9;
    });
    EXPECT_GE(atAccompanimentLevel, std::ptrdiff_t(pianoPart.size()));
    EXPECT_EQ(rendered, scheduled);

    SdlAudioEngine device(SdlAudioEngine::Output::device, 512);
    std::vector<Onset> played = onsetsOf(device, true, recorded(device));
    for (Onset &o : played) {
        std::get<0>(o) = std::get<0>(o).section('/', -1);
    }
    EXPECT_EQ(played, rendered);
}

TEST(AccompanimentCommandLine, InfoListsThePartAndTheRenderTakesItsLevel)
{
    testsupport::coreApp();
    testsupport::IsolatedHome home;
    const QString file = testsupport::dataPath("reading/two_voices_piano.xml");
    const auto info = testsupport::runProgram({"--info", file});
    ASSERT_TRUE(info.finished);
    ASSERT_EQ(info.code, 0) << info.err.toStdString();
    const auto line = nlohmann::json::parse(info.out.toStdString());
    ASSERT_EQ(line.at("parts").size(), 2u);
    ASSERT_EQ(line.at("accompaniment").size(), 1u);
    EXPECT_EQ(line.at("accompaniment")[0].at("id"), "P3");
    EXPECT_EQ(line.at("accompaniment")[0].at("name"), "Piano");
    EXPECT_EQ(line.at("accompaniment")[0].at("notes"), 16); // rests counted, as for the voices

    // The same file rendered: without --accompaniment the piano stays silent; with it, at that level.
    QTemporaryDir out;
    struct Case {
        QStringList extra;
        std::size_t pianoSounds;
        double volume;
    };
    for (const Case &c : {Case{{}, 0, 0}, Case{{"--accompaniment", "60"}, pianoPart.size(), voiceVolumeAt(60)},
                          Case{{"--accompaniment", "0"}, 0, 0}}) {
        SCOPED_TRACE(c.extra.join(' ').toStdString());
        const QString events = out.filePath("events.json");
        const auto run = testsupport::runProgram(QStringList{"--render-wav", file, out.filePath("out.wav"), "--preset", "4",
                                                             "--events", events}
                                                 + c.extra);
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        QFile f(events);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const auto list = nlohmann::json::parse(f.readAll().toStdString());
        std::size_t piano = 0;
        for (const auto &e : list) {
            // The voices sound at the choir preset's 100; anything else is the accompaniment.
            if (e.at("speed").get<double>() == 1.0 && std::abs(e.at("volume").get<double>() - voiceVolumeAt(100)) > 1e-6) {
                EXPECT_NEAR(e.at("volume").get<double>(), c.volume, 1e-9);
                ++piano;
            }
        }
        EXPECT_EQ(piano, c.pianoSounds);
    }
    const auto bad = testsupport::runProgram({"--render-wav", file, out.filePath("x.wav"), "--accompaniment", "101"});
    EXPECT_EQ(bad.code, 2);
}

// The practice tracks carry the accompaniment under every track when asked for, and only then.
TEST(AccompanimentCommandLine, PracticeTracksCarryTheAccompanimentWhenAskedFor)
{
    testsupport::coreApp();
    testsupport::IsolatedHome home;
    QTemporaryDir dir;
    // The voice sings in measure 1 only, the piano plays in measure 2 only (two seconds each).
    const QString xml = playedScore({{"Soprano", {playedNote("C5", 4), playedRest(4)}},
                                     {"Piano", {playedRest(4), playedNote("C3", 2) + playedNote("G3", 2)}}});
    const QString score = dir.filePath("song.xml");
    QFile f(score);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml.toUtf8());
    f.close();
    // The loudness of the middle of measure k (88200 frames each) of a decoded track.
    const auto loudness = [](const DecodedTrack &t, int k) {
        double sum = 0;
        std::int64_t n = 0;
        for (std::int64_t at = k * 88200 + 8000; at < (k + 1) * 88200 - 8000 && at < t.frames; ++at, ++n) {
            const double v = t.samples[std::size_t(at * t.channels)];
            sum += v * v;
        }
        return n ? std::sqrt(sum / double(n)) : 0.0;
    };
    struct Case {
        QStringList extra;
        bool pianoHeard;
    };
    for (const Case &c : {Case{{}, false}, Case{{"--accompaniment", "50"}, true}, Case{{"--accompaniment", "0"}, false}}) {
        SCOPED_TRACE(c.extra.join(' ').toStdString());
        const QString out = dir.filePath("tracks" + QString::number(c.extra.size()) + c.extra.value(1));
        const auto run =
            testsupport::runProgram(QStringList{"--practice-tracks", score, out, "--format", "wav"} + c.extra);
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        for (const char *name : {"Test - Soprano.wav", "Test - All voices.wav"}) {
            SCOPED_TRACE(name);
            const DecodedTrack t = readTrack(QDir(out).filePath(name));
            EXPECT_GT(loudness(t, 0), 0.01);
            if (c.pianoHeard) {
                EXPECT_GT(loudness(t, 1), 0.005);
            } else {
                EXPECT_LT(loudness(t, 1), 0.0005);
            }
        }
    }
    const auto bad = testsupport::runProgram({"--practice-tracks", score, dir.filePath("x"), "--accompaniment", "-1"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(bad.err.contains("--accompaniment")) << bad.err.toStdString();
}

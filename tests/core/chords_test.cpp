// Chord building: which notes sound, when, for how long and how loud, read
// from real (small) MusicXML scores.
#include "core/audio/playback/chords.h"
#include "core/model/music_model.h"
#include "core/settings/settings.h"
#include "musicxml_builder.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace musicxml;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << s.toStdString(); }
QT_END_NAMESPACE

namespace {

Preset presetWithLevels(double s, double a, double t, double b)
{
    QList<InstrumentGroup> groups;
    const char *names[] = {"Soprano", "Alto", "Tenor", "Basso"};
    const double levels[] = {s, a, t, b};
    for (int i = 0; i < 4; ++i) {
        groups << InstrumentGroup(nullptr, "test", names[i], InstrumentValues{.piano = true, .soundLevel = levels[i]});
    }
    return Preset("test", groups);
}

struct Heard {
    int delay;
    int duration;
    QString key;
    double volume;
    bool operator==(const Heard &o) const
    {
        return delay == o.delay && duration == o.duration && key == o.key && std::abs(volume - o.volume) < 1e-12;
    }
};
std::ostream &operator<<(std::ostream &os, const Heard &h)
{
    return os << "{" << h.delay << ", " << h.duration << ", " << h.key.toStdString() << ", " << h.volume << "}";
}

std::vector<Heard> heard(const MeasureChords &mc)
{
    std::vector<Heard> out;
    for (const auto &[delay, groups] : mc.chordGroups) {
        for (const ChordGroup &g : groups) {
            EXPECT_EQ(g.millisecondsDelay, delay);
            for (const auto &[ms, chords] : g.chords) {
                for (const Chord &c : chords) {
                    EXPECT_EQ(c.millisecondsDuration, ms);
                    for (const Sound &s : c.sounds) {
                        out.push_back({delay, ms, s.soundFilePath(), s.playVolume});
                    }
                }
            }
        }
    }
    return out;
}

// Builds measures from..to in order with one builder, as playback does.
std::vector<std::vector<Heard>> build(const Score &score, const Preset &preset, int from, int to,
                                      ChordBuilder *shared = nullptr)
{
    ChordBuilder local(score);
    ChordBuilder &b = shared ? *shared : local;
    b.selectedPreset = &preset;
    std::vector<std::vector<Heard>> out;
    for (int i = from; i <= to; ++i) {
        b._buildNextMeasure(i, int(score.parts.front()->measures.size()) - 1);
        out.push_back(heard(b.nextMeasureChords));
    }
    return out;
}

const Preset full = presetWithLevels(100, 100, 100, 100);
// Volume of a note at the default volume 65 with level 100 and the score volume 50.
constexpr double v65 = 0.4225;

} // namespace

TEST(Chords, RestsAddNothingAndEachNoteHasItsOwnGroupUnderItsDelay)
{
    const auto score = readPlayed(playedScore({
        {"Soprano", {playedNote("C5", 1) + playedRest(1) + playedNote("E5", 2), playedRest(4)}},
        {"Alto", {playedNote("A4", 2) + playedNote("G4", 2), playedRest(4)}},
    }));
    const auto m = build(*score, full, 0, 1);
    const std::vector<Heard> want = {
        {0, 500, "piano/C5", v65}, {0, 1000, "piano/A4", v65}, {1000, 1000, "piano/E5", v65}, {1000, 1000, "piano/G4", v65}};
    EXPECT_EQ(m[0], want);
    EXPECT_TRUE(m[1].empty());

    ChordBuilder b(*score);
    b.selectedPreset = &full;
    b._buildNextMeasure(0, 1);
    // Two notes starting together: two groups in the list under delay 0, in part order.
    const std::vector<ChordGroup> *atZero = b.nextMeasureChords.chordGroups.find(0);
    ASSERT_NE(atZero, nullptr);
    EXPECT_EQ(atZero->size(), 2u);
    EXPECT_EQ(b.nextMeasureChords.chordGroups.entries.front().first, 0);
    EXPECT_EQ(b.nextMeasureChords.chordGroups.entries[1].first, 1000);

    // Past the last measure nothing is built and the last build stays.
    b._buildNextMeasure(2, 1);
    EXPECT_EQ(b.nextMeasureChords.soundCount(), 4);
}

TEST(Chords, TiesAcrossBarLinesSoundOnceForTheirWholeLength)
{
    struct Case {
        const char *name;
        QStringList measures;
        std::vector<std::vector<Heard>> want;
    };
    const Case cases[] = {
        {"half tied to a quarter over the bar line",
         {playedRest(2) + playedNote("E4", 2, tieStart()), playedNote("E4", 1, tieStop()) + playedNote("D4", 3)},
         {{{1000, 1500, "piano/E4", v65}}, {{500, 1500, "piano/D4", v65}}}},
        {"a chain of three ties",
         {playedRest(3) + playedNote("G4", 1, tieStart()), playedNote("G4", 4, tieBoth()),
          playedNote("G4", 1, tieStop()) + playedRest(3)},
         {{{1500, 3000, "piano/G4", v65}}, {}, {}}},
        {"a tie to another pitch keeps its own length",
         {playedRest(2) + playedNote("E4", 2, tieStart()), playedNote("F4", 2, tieStop()) + playedRest(2)},
         {{{1000, 1000, "piano/E4", v65}}, {{0, 1000, "piano/F4", v65}}}},
        {"a flat is named by the sharp below",
         {playedRest(2) + playedNote("E4b", 2, tieStart()), playedNote("E4b", 2, tieStop()) + playedNote("B3b", 2)},
         {{{1000, 2000, "piano/D4sharp", v65}}, {{1000, 1000, "piano/A3sharp", v65}}}},
    };
    for (const Case &c : cases) {
        const auto score = readPlayed(playedScore({{"Soprano", c.measures}}));
        EXPECT_EQ(build(*score, full, 0, int(c.measures.size()) - 1), c.want) << c.name;
    }
}

TEST(Chords, ATieEndSoundsWhenItsStartWasNotPlayedInThisRun)
{
    const auto score = readPlayed(playedScore({
        {"Soprano", {playedRest(2) + playedNote("E4", 2, tieStart()), playedNote("E4", 1, tieStop()) + playedRest(3)}},
    }));
    // Started at measure 2: the tied quarter is the first thing heard.
    EXPECT_EQ(build(*score, full, 1, 1)[0], (std::vector<Heard>{{0, 500, "piano/E4", v65}}));

    // A builder that last sounded E4 in this part and voice, in another score, keeps it
    // silent until its table is cleared (playback clears it whenever play starts).
    const auto other = readPlayed(playedScore({{"Soprano", {playedNote("E4", 4)}}}));
    ChordBuilder b(*other);
    build(*other, full, 0, 0, &b);
    EXPECT_EQ(b.prevNote.get(0, 1), "E4");
    ChordBuilder reused(*score);
    reused.prevNote = b.prevNote;
    EXPECT_TRUE(build(*score, full, 1, 1, &reused)[0].empty());
    reused.prevNote.clear();
    EXPECT_EQ(build(*score, full, 1, 1, &reused)[0].size(), 1u);
}

TEST(Chords, SoundIconsChooseSubVoices)
{
    // A three-note chord; the reader numbers its sub-voices from the top: 1, 2, 3.
    const QString chordMeasure = playedNote("E5", 4) + playedNote("C5", 4, chord()) + playedNote("G4", 4, chord());
    struct Case {
        std::array<bool, 3> flags;
        std::array<int, 3> subVoices; // of E5, C5, G4
        QStringList want;
    };
    const Case cases[] = {
        {{true, true, true}, {1, 2, 3}, {"piano/E5", "piano/C5", "piano/G4"}},
        {{false, true, true}, {1, 2, 3}, {"piano/C5", "piano/G4"}},
        {{false, false, true}, {1, 2, 3}, {"piano/G4"}},            // sub-voice 2 stays silent beside a 3
        {{false, false, true}, {1, 2, 2}, {"piano/C5", "piano/G4"}}, // no 3 in the chord: the 2s stand in
        {{true, false, false}, {1, 2, 3}, {"piano/E5"}},
        {{false, false, false}, {1, 2, 3}, {}},
        {{false, false, true}, {1, 3, 5}, {"piano/C5", "piano/G4"}}, // 3 and higher share the third icon
    };
    for (const Case &c : cases) {
        const auto score = readPlayed(playedScore({{"Soprano", {chordMeasure}}}));
        auto &notes = score->parts[0]->measures[0]->notes;
        ASSERT_EQ(notes.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            notes[std::size_t(i)]->subVoiceNo = c.subVoices[std::size_t(i)];
        }
        score->parts[0]->soundIconColumn.flags = c.flags;
        QStringList got;
        const auto built = build(*score, full, 0, 0);
        for (const Heard &h : built[0]) {
            got << h.key;
        }
        EXPECT_EQ(got, c.want) << c.flags[0] << c.flags[1] << c.flags[2] << " sub-voices " << c.subVoices[2];
    }
}

TEST(Chords, VoicesTakeTheirPresetLevelAndInstrumentalPartsNeverSound)
{
    const auto score = readPlayed(playedScore({
        {"Soprano", {playedNote("C5", 4)}},
        {"Alto", {playedNote("A4", 4)}},
        {"SA", {playedNote("E5", 2, stemUp()) + playedNote("E4", 2, stemDown())}},
        {"TB", {playedNote("C4", 2, stemUp()) + playedNote("C3", 2, stemDown())}},
        {"Bass", {playedNote("F2", 4)}},
    }));
    ASSERT_EQ(score->parts.size(), 5u);
    EXPECT_EQ(score->parts[2]->instrument, Instrument::sa);
    EXPECT_EQ(score->parts[3]->instrument, Instrument::tb);
    const Preset levels = presetWithLevels(100, 80, 60, 40);
    const double k = 50 / 10000.0 * 1.3 * 0.65; // score volume 50, note volume 65
    // Grouped by start: everything on the downbeat first, in part order, then the second half.
    const std::vector<Heard> want = {
        {0, 2000, "piano/C5", 100 * k}, {0, 2000, "piano/A4", 80 * k},     {0, 1000, "piano/E5", 100 * k},
        {0, 1000, "piano/C4", 60 * k},  {0, 2000, "piano/F2", 40 * k},     {1000, 1000, "piano/E4", 80 * k},
        {1000, 1000, "piano/C3", 40 * k}};
    const auto got = build(*score, levels, 0, 0)[0];
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].key, want[i].key) << i;
        EXPECT_NEAR(got[i].volume, want[i].volume, 1e-12) << i;
    }
    EXPECT_DOUBLE_EQ(got[0].volume, 0.4225); // 100 × 50 / 10000 × 1.3 × 0.65

    score->parts[1]->instrument = Instrument::instrumental;
    score->parts[1]->soundIconColumn.flags = {true, true, true};
    const auto built = build(*score, levels, 0, 0);
    EXPECT_EQ(built[0].size(), want.size() - 1);
    for (const Heard &h : built[0]) {
        EXPECT_NE(h.key, "piano/A4");
    }
}

TEST(Chords, VolumeIsCappedAtOneAndFollowsTheScoreVolume)
{
    const auto score = readPlayed(playedScore({{"Soprano", {playedNote("C5", 4)}}}));
    score->parts[0]->measures[0]->notes[0]->volume = 100;
    ChordBuilder builder(*score);
    builder.volumePercent = 100;
    EXPECT_DOUBLE_EQ(build(*score, full, 0, 0, &builder)[0][0].volume, 1.0); // 1.3 capped
    builder.volumePercent = 0;
    EXPECT_DOUBLE_EQ(build(*score, full, 0, 0, &builder)[0][0].volume, 0.0);
}

TEST(Chords, BrokenTiesAndUnplayableNotesAreLoggedAndSkipped)
{
    testsupport::LogCapture log;
    // A tie that is never closed (some files write only its start): the note still sounds,
    // for its own length, and the gap is logged.
    auto score = readPlayed(playedScore({{"Soprano", {playedNote("C5", 2, tieStart()) + playedNote("D5", 2)}}}));
    auto got = build(*score, full, 0, 0)[0];
    EXPECT_EQ(got, (std::vector<Heard>{{0, 1000, "piano/C5", v65}, {1000, 1000, "piano/D5", v65}}));
    EXPECT_TRUE(log.contains("addSound error tie 0 is not closed (measure 1)"));

    // A chain whose later tie is not closed: the length found so far.
    score = readPlayed(playedScore({{"Soprano",
                                     {playedRest(2) + playedNote("C5", 2, tieStart()),
                                      playedNote("C5", 2, tieBoth()) + playedRest(2)}}}));
    got = build(*score, full, 0, 0)[0];
    EXPECT_EQ(got, (std::vector<Heard>{{1000, 2000, "piano/C5", v65}}));

    // Ties that come back on themselves end with a log line, not a hang.
    score = readPlayed(
        playedScore({{"Soprano", {playedNote("C5", 2, tieStart()), playedNote("C5", 2, tieBoth()), playedRest(4)}}}));
    Part &part = *score->parts[0];
    Note &first = *part.measures[0]->notes[0];
    Note &second = *part.measures[1]->notes[0];
    ASSERT_TRUE(first.tieStartPart && second.tieStartPart);
    // Point the second note's open tie back at the first one.
    auto loop = std::make_unique<Tie>();
    loop->parts = {second.tieStartPart, first.tieStopPart ? first.tieStopPart : first.tieStartPart};
    const int loopId = 999;
    second.tieStartPart->id = loopId;
    part.ties[loopId] = std::move(loop);
    got = build(*score, full, 0, 0)[0];
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(log.contains("addSound - tie - loop measure"));

    // A note without a sample name (no pitch) is logged, the others still sound.
    score = readPlayed(playedScore({{"Soprano", {playedNote("C5", 2) + playedNote("D5", 2)}}}));
    score->parts[0]->measures[0]->notes[0]->pitch.reset();
    got = build(*score, full, 0, 0)[0];
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].key, "piano/D5");
}

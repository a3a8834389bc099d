// Valid scores in the forms other notation programs write, each read through
// the load path from a small file of tests/data/reading/forms: rhythm from
// backup, forward and changing divisions; voices of any name; unpitched notes;
// parts the part list forgot; open and stray beams; parts of few syllables;
// and repeats written three more ways.
#include "test_support.h"

#include "core/audio/playback/chords.h"
#include "core/files/score_loading.h"
#include "core/layout/timing.h"
#include "core/model/music_model.h"
#include "core/settings/settings.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

std::unique_ptr<Score> readForm(const char *name)
{
    QFile f(testsupport::dataPath(QStringLiteral("reading/forms/") + QString::fromUtf8(name)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return scoreFromText(QString::fromUtf8(f.readAll()));
}

const Note &noteOf(const Score &score, size_t part, size_t measure, size_t index)
{
    return *score.parts.at(part)->measures.at(measure)->notes.at(index);
}

TEST(ScoreForms, RhythmFollowsBackupForwardAndEveryDivisionsChange)
{
    // At a quarter a second: each measure's length and where each of its notes starts, in ms.
    struct Row {
        const char *file;
        std::vector<int> measureMs;
        std::vector<std::vector<int>> startsMs;
    };
    const Row rows[] = {
        // Voice 2 backs up to beat 2: the measure reaches three quarters, not two.
        {"backup_to_beat_two.musicxml", {3000}, {{0, 1000, 1000, 2000}}},
        // A forward of three quarters between two notes: five quarters, not 3.75.
        {"forward.musicxml", {5000}, {{0, 4000}}},
        // 1 to the quarter, then 480 from the middle of measure 2: both measures four quarters.
        {"divisions_change_in_measure.musicxml", {4000, 4000}, {{0, 1000, 2000, 3000}, {0, 1000, 2000, 3000}}},
        // Triplet quarters in thirds, then a quintuplet inside a triplet counted in fifteenths: six quarters.
        {"nested_tuplets_divisions_change.musicxml",
         {6000},
         {{0, 667, 1333, 2000, 2133, 2267, 2400, 2533, 2667, 3333, 4000, 5000}}},
        // Voices named by any text play together from the measure's start.
        {"voice_names.musicxml", {4000, 4000}, {{0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.file);
        const auto score = readForm(r.file);
        const Part &part = *score->parts.at(0);
        ASSERT_EQ(part.measures.size(), r.measureMs.size());
        for (size_t m = 0; m < r.measureMs.size(); ++m) {
            SCOPED_TRACE(m);
            EXPECT_EQ(measureMilliseconds(*part.measures[m], 100), r.measureMs[m]);
            ASSERT_EQ(part.measures[m]->notes.size(), r.startsMs[m].size());
            for (size_t n = 0; n < r.startsMs[m].size(); ++n) {
                EXPECT_EQ(noteDelayMilliseconds(*part.measures[m]->notes[n], 100), r.startsMs[m][n]) << "note " << n;
            }
        }
        // Every part counts in one unit: the layout never sees a change of divisions.
        EXPECT_EQ(part.partParameters->divisions, part.divisions);
    }
}

TEST(ScoreForms, VoicesOfAnyNameTakeSlotsInTheOrderMet)
{
    const auto score = readForm("voice_names.musicxml");
    // "X" and "9" are the first two voices met.
    EXPECT_EQ(noteOf(*score, 0, 0, 0).voice, 1);
    EXPECT_EQ(noteOf(*score, 0, 0, 1).voice, 2);
    // Ten voices "1".."10" after them: past eight they share slots, never refused.
    const int slotOf[] = {3, 4, 5, 6, 7, 8, 1, 2, 2, 3};
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(noteOf(*score, 0, 1, i).voice, slotOf[i]) << "voice " << i + 1;
        EXPECT_EQ(noteOf(*score, 0, 1, i).subVoiceNo, slotOf[i]) << "voice " << i + 1;
    }
}

Preset everyVoiceSounds()
{
    QList<InstrumentGroup> groups;
    for (const char *name : {"Soprano", "Alto", "Tenor", "Basso"}) {
        groups << InstrumentGroup(nullptr, "test", name, InstrumentValues{.piano = true, .soundLevel = 100});
    }
    return Preset("test", groups);
}

TEST(ScoreForms, EachFormReadsAsAMusicianReadsIt)
{
    struct Row {
        const char *file;
        std::function<void(Score &)> check;
    };
    const Row rows[] = {
        {"unpitched.musicxml",
         [](Score &s) {
             // Drawn at its display step and octave, and silent; the notes around it sound.
             const Note &clap = noteOf(s, 0, 0, 1);
             EXPECT_TRUE(clap.isUnpitched);
             EXPECT_FALSE(clap.isRest);
             EXPECT_EQ(clap.baseTone, BaseTone::e5);
             s.parts[0]->soundIconColumn.flags = {true, true, true};
             const Preset preset = everyVoiceSounds();
             ChordBuilder b(s);
             b.selectedPreset = &preset;
             b._buildNextMeasure(0, 0);
             EXPECT_EQ(b.nextMeasureChords.soundCount(), 3);
             for (const auto &[delay, groups] : b.nextMeasureChords.chordGroups.entries) {
                 EXPECT_NE(delay, 1000) << "the unpitched note sounded";
             }
         }},
        {"part_not_in_part_list.musicxml",
         [](const Score &s) {
             // Read under its id and kept for its words, its voice from its range.
             ASSERT_EQ(s.parts.size(), 2u);
             EXPECT_EQ(s.parts[1]->id, "P3");
             EXPECT_EQ(s.parts[1]->partName, "P3");
             EXPECT_EQ(s.parts[1]->recognisedBy, RecognisedBy::range);
             EXPECT_EQ(s.parts[1]->instrument, Instrument::tenor);
         }},
        {"open_beam.musicxml",
         [](const Score &s) {
             // The unended beam closes at its group's last beamed note; the stray ends cost only their beam.
             const Part &p = *s.parts[0];
             const Beam &open = *p.beams.at(1);
             ASSERT_EQ(open.parts.size(), 2u);
             EXPECT_TRUE(open.isClosed);
             EXPECT_EQ(open.parts.back()->note, &noteOf(s, 0, 0, 1));
             EXPECT_FALSE(noteOf(s, 0, 0, 2).beamPart1);
             EXPECT_EQ(p.beams.at(2)->parts.size(), 2u);
             EXPECT_FALSE(noteOf(s, 0, 1, 2).beamPart1);
             EXPECT_FALSE(noteOf(s, 0, 1, 2).beamPart2);
             EXPECT_FALSE(noteOf(s, 0, 1, 3).beamPart1);
         }},
        {"lyric_parts.musicxml",
         [](const Score &s) {
             // One note with "O", and a short high part sung on vowels: both kept; the organ is not.
             ASSERT_EQ(s.parts.size(), 2u);
             EXPECT_EQ(s.parts[0]->partName, "Melodie");
             EXPECT_EQ(s.parts[1]->partName, "Descant");
             EXPECT_EQ(s.parts[1]->instrument, Instrument::soprano);
         }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.file);
        const auto score = readForm(r.file);
        r.check(*score);
    }
}

TEST(ScoreForms, RepeatsWrittenInThreeMoreWays)
{
    struct Row {
        const char *file;
        std::vector<int> order; // measure indexes in the order played
    };
    const Row rows[] = {
        // A second ending ends on the bar line where the next section's repeat begins with its first ending.
        {"repeat_second_ending_meets_forward.musicxml", {0, 1, 2, 0, 1, 3, 4, 5, 6, 7}},
        // Each ending holds a repeat of its own.
        {"repeat_inside_endings.musicxml", {0, 1, 2, 2, 3, 0, 4, 4, 5, 6}},
        // The backward repeat and the first ending's end as two barline elements of one measure.
        {"repeat_two_barlines.musicxml", {0, 1, 2, 0, 1, 3, 4}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.file);
        const auto score = readForm(r.file);
        EXPECT_TRUE(score->playOrder.problems.isEmpty()) << score->playOrder.problems.toStdString();
        std::vector<int> order;
        for (const PlayStep &step : score->playOrder.steps) {
            order.push_back(step.measure);
        }
        EXPECT_EQ(order, r.order);
    }
}

} // namespace

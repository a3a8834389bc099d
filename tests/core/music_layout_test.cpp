// Timing and positions: the tempo in force, divisions to milliseconds, voice
// slots, chords, grace notes, volumes, vertical room, spacing, beams and the signs drawn.
#include "musicxml_builder.h"
#include "test_support.h"

#include "core/layout/accidentals.h"
#include "core/layout/score_layout.h"
#include "core/model/music_model.h"
#include "core/layout/timing.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>

using namespace musicxml;

namespace {

// A metronome of 60 quarters a minute, so a quarter lasts 1000 ms; tests put it into the first
// measure to get round millisecond figures.
const QString quarterMetronome60 =
    "<direction><direction-type><metronome><beat-unit>quarter</beat-unit><per-minute>60</per-minute></metronome>"
    "</direction-type></direction>";

// Each row reads a one-measure soprano score and checks the tempo the reader settles on. Where the
// reader fills in a default, the row also checks the log line it writes. Row two traces as
// follows: a half at 120 a minute lasts 500 ms and a quarter 250 ms, so at 4 divisions a division
// is 62.5 ms, stored as 63. In row three, 90 quarters a minute is 666.7 ms a quarter, which at 4
// divisions is 166.7 ms a division, stored as 167.
TEST(Tempo, TheTempoInForceAndItsDefaults)
{
    struct Row {
        const char *what;
        QString firstMeasure;
        // A 0 in perMinute, beatUnit or soundTempo is what a row expects when its measure gives
        // only the other kind of tempo. beatUnit is the note value as a denominator: 4 for a
        // quarter, 2 for a half.
        int perMinute, beatUnit, soundTempo, divisions, beats, msPerDivision;
        // The exact log line expected, trailing space included; rows with an empty text check no
        // log.
        const char *log;
    };
    // One C5 of a single division, so the measure has a note to time.
    const QString n = note("C", 5, 1);
    const Row rows[] = {
        {"nothing given, divisions 2", attributes(2) + n, 60, 4, 60, 2, 4, 500,
         "initCurrentTempo: perMinute,beatType,tempo set to 60,4,60 "},
        {"120 per half, divisions 4",
         attributes(4) + "<direction><direction-type><metronome><beat-unit>half</beat-unit><per-minute>120</per-minute>"
                         "</metronome></direction-type></direction>" + n,
         120, 2, 0, 4, 4, 63, ""},
        {"sound tempo 90, divisions 4",
         attributes(4) + "<direction><direction-type><words>x</words></direction-type><sound tempo=\"90\"/></direction>" + n,
         0, 0, 90, 4, 4, 167, ""},
        {"no divisions", "<attributes><time><beats>3</beats><beat-type>4</beat-type></time></attributes>" + n, 60, 4, 60, 4, 3,
         250, "initCurrentTempo: divisions set to 4 "},
        {"no time", "<attributes><divisions>1</divisions></attributes>" + n, 60, 4, 60, 1, 4, 1000,
         "initCurrentTempo: beats,beatType set to 4,4 "},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // The capture is made inside the loop, so each row's log check looks at a fresh capture.
        testsupport::LogCapture log;
        auto score = read(soprano(measure("1", r.firstMeasure)));
        const ScoreTempo &p = score->tempo();
        EXPECT_EQ(p.perMinute, r.perMinute);
        EXPECT_EQ(p.beatUnit, r.beatUnit);
        EXPECT_EQ(p.soundTempo, r.soundTempo);
        EXPECT_EQ(p.divisions, r.divisions);
        EXPECT_EQ(p.beats, r.beats);
        EXPECT_EQ(p.millisecondsPerDivision, r.msPerDivision);
        // The stored field and the free function computing it from the tempo must agree on every
        // row.
        EXPECT_EQ(millisecondsPerDivision(p), r.msPerDivision);
        if (*r.log) {
            EXPECT_TRUE(log.lines().contains(r.log)) << log.lines().join("|").toStdString();
        }
        // Checked on every row, defaults included: the horizontal size of a division must come out
        // finite and positive.
        EXPECT_TRUE(std::isfinite(p.sizePerDivision));
        EXPECT_GT(p.sizePerDivision, 0);
    }
}

TEST(Tempo, MillisecondsAtEverySpeed)
{
    auto score = read(soprano(measure("1", attributes(4) + quarterMetronome60 + note("C", 5, 4) + note("D", 5, 12))));
    const ScoreTempo &p = score->tempo();
    const PartCurrentParameters *pp = score->parts[0]->partParameters;
    EXPECT_EQ(p.millisecondsPerDivision, 250);
    const std::pair<double, int> rows[] = {{100, 1000}, {50, 2000}, {200, 500}, {33.3, 3003}, {150, 667}};
    for (const auto &[speed, ms] : rows) {
        EXPECT_EQ(partMilliseconds(pp, 0, 4, speed), ms) << speed;
    }
    // A speed of 0 yields INT_MAX rather than a division by zero.
    EXPECT_EQ(partMilliseconds(pp, 0, 4, 0), INT_MAX);
    // Note 1 is the D, which starts one quarter (4 divisions) into the measure, so its delay is
    // 1000 ms; the whole 16-division measure lasts 4000 ms.
    EXPECT_EQ(noteDelayMilliseconds(noteAt(*score, 0, 0, 1), 100), 1000);
    EXPECT_EQ(measureMilliseconds(*score->parts[0]->measures[0], 100), 4000);
}

TEST(Tempo, FineDivisionsKeepTheirExactLength)
{
    // 768 and 10080 divisions per quarter, as notation programs write them: a
    // whole-number millisecond per division would play 30 % too fast or not at all.
    for (int divisions : {768, 10080, 3}) {
        SCOPED_TRACE(divisions);
        QString measures;
        for (int m = 1; m <= 3; ++m) {
            // Only measure 1 carries the divisions and the tempo, and the later measures inherit
            // them. Each measure holds a quarter, a quarter and a half: four quarters, 4000 ms at
            // 60.
            measures += measure(QString::number(m), (m == 1 ? attributes(divisions) + quarterMetronome60 : QString())
                                                        + note("C", 5, divisions) + note("D", 5, divisions) + note("E", 5, 2 * divisions));
        }
        auto score = read(soprano(measures));
        long long total = 0;
        for (const auto &m : score->parts[0]->measures) {
            // Each measure must be exact and the three must sum to exactly 12000, so no
            // per-measure rounding builds up.
            EXPECT_EQ(measureMilliseconds(*m, 100), 4000);
            total += measureMilliseconds(*m, 100);
        }
        EXPECT_EQ(total, 12000);
        // In measure 3 the D starts one quarter in and the E two quarters in, giving 1000 and 2000
        // ms at every division count.
        EXPECT_EQ(noteDelayMilliseconds(noteAt(*score, 0, 2, 1), 100), 1000);
        EXPECT_EQ(noteDelayMilliseconds(noteAt(*score, 0, 2, 2), 100), 2000);
        // The stored whole-number field is still lround(1000 / divisions): 1 for 768, 0 for 10080
        // and 333 for 3. So the exact figures above cannot be that field times the divisions.
        EXPECT_EQ(score->tempo().millisecondsPerDivision, static_cast<int>(std::lround(1000.0 / divisions)));
    }
    // A tempo that does not divide evenly is rounded once, at the end.
    auto odd = read(soprano(measure("1", attributes(3) + "<direction><direction-type><metronome><beat-unit>quarter</beat-unit>"
                                                         "<per-minute>70</per-minute></metronome></direction-type></direction>"
                                         + note("C", 5, 1) + note("C", 5, 11))));
    EXPECT_EQ(noteDelayMilliseconds(noteAt(*odd, 0, 0, 1), 100), 286);                        // 857.14 / 3
    // Rounding a division to 286 ms first would make the 12-division measure 3432 ms. Rounding
    // only the total, 12 × 285.71 = 3428.6, gives 3429.
    EXPECT_EQ(measureMilliseconds(*odd->parts[0]->measures[0], 100), 3429);               // 4 quarters at 70
}

// The soprano counts 2 divisions to the quarter and the alto 4, both in 2/4, with the tempo given
// only in the soprano. Each measure must last 2000 ms in both parts, and each part's second note,
// one quarter in, starts at 1000 ms.
TEST(Tempo, EachPartCountsInItsOwnDivisions)
{
    const QString soprano2 = measure("1", attributes(2, 2, 4) + quarterMetronome60 + note("C", 5, 2) + note("D", 5, 2))
                             + measure("2", note("E", 5, 4));
    const QString alto4 = measure("1", attributes(4, 2, 4) + note("A", 4, 4) + note("B", 4, 4)) + measure("2", note("C", 5, 8));
    testsupport::LogCapture log;
    auto score = read(partwise({{"Soprano", soprano2}, {"Alto", alto4}}));
    for (int part = 0; part < 2; ++part) {
        SCOPED_TRACE(part);
        for (int m = 0; m < 2; ++m) {
            EXPECT_EQ(measureMilliseconds(*score->parts[static_cast<size_t>(part)]->measures[static_cast<size_t>(m)], 100), 2000);
        }
        EXPECT_EQ(noteDelayMilliseconds(noteAt(*score, part, 0, 1), 100), 1000);
    }
    // Both parts line up on the page as well.
    EXPECT_DOUBLE_EQ(noteAt(*score, 0, 0, 1).horPos, noteAt(*score, 1, 0, 1).horPos);
    // Both parts also come out the same width, and reading them logs no "calc measure" line.
    EXPECT_DOUBLE_EQ(score->parts[0]->width, score->parts[1]->width);
    EXPECT_FALSE(log.contains("calc measure"));
}

// Voice 1 fills the measure with four quarters, and the backup of 4 returns to the measure's
// start. Voice 2 then lays a half and two quarters over it, so starts run 0, 1, 2, 3 and then 0,
// 2, 3, while the measure stays 4 long, not 8.
TEST(VoiceSlots, VoicesStartWhereBackupAndForwardLeaveThem)
{
    const QString voice1 = note("C", 5, 1, "<voice>1</voice>") + note("D", 5, 1, "<voice>1</voice>") + note("E", 5, 1, "<voice>1</voice>")
                           + note("F", 5, 1, "<voice>1</voice>");
    const QString voice2 = note("A", 4, 2, "<voice>2</voice>") + note("B", 4, 1, "<voice>2</voice>") + note("C", 5, 1, "<voice>2</voice>");
    auto score = read(soprano(measure("1", attributes(1) + voice1 + "<backup><duration>4</duration></backup>" + voice2)));
    const Measure &m = *score->parts[0]->measures[0];
    EXPECT_EQ(m.duration, 4);
    const int starts[] = {0, 1, 2, 3, 0, 2, 3};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(m.notes[static_cast<size_t>(i)]->startDuration, starts[i]) << i;
    }

    // A forward of 4 moves past the first 4 divisions, so the only note starts at 4 and the
    // measure grows to 8.
    auto forward = read(soprano(measure("1", attributes(1) + "<forward><duration>4</duration></forward>" + note("C", 5, 4, "<voice>2</voice>"))));
    ASSERT_EQ(forward->parts[0]->measures[0]->notes.size(), 1u);
    EXPECT_EQ(noteAt(*forward, 0, 0, 0).startDuration, 4);
    EXPECT_EQ(forward->parts[0]->measures[0]->duration, 8);

    // High voices start afresh in every measure too.
    auto high = read(soprano(measure("1", attributes(1) + note("C", 5, 4, "<voice>5</voice>")) + measure("2", note("C", 5, 4, "<voice>5</voice>"))
                             + measure("3", note("C", 5, 4, "<voice>8</voice>"))));
    // Voice 5 in measure 2 and voice 8 in measure 3 each start at 0 in their measure, so the part
    // adds up to three measures of 4: 12.
    EXPECT_EQ(noteAt(*high, 0, 1, 0).startDuration, 0);
    EXPECT_EQ(high->parts[0]->measures[1]->duration, 4);
    EXPECT_EQ(high->parts[0]->measures[2]->duration, 4);
    EXPECT_EQ(high->parts[0]->duration, 12);
}

// Each row is one chord of whole-measure notes in voice 1: the first note is written plainly and
// the rest as chord notes. subVoiceNo counts from 1 at the highest pitch downward, whatever the
// written order, so C E G gets 3, 2, 1 and E C G gets 2, 3, 1. Two equal pitches take 1 and 2 in
// written order.
TEST(Chords, SubVoicesCountDownFromTheHighestNote)
{
    struct Row {
        std::vector<std::pair<const char *, int>> pitches;
        std::vector<int> subVoices;
    };
    const Row rows[] = {
        {{{"C", 4}, {"E", 4}, {"G", 4}}, {3, 2, 1}},
        {{{"G", 4}, {"E", 4}, {"C", 4}}, {1, 2, 3}},
        {{{"E", 4}, {"C", 4}, {"G", 4}}, {2, 3, 1}},
        {{{"C", 4}, {"C", 4}}, {1, 2}},
    };
    for (const Row &r : rows) {
        QString body = attributes(1);
        for (size_t i = 0; i < r.pitches.size(); ++i) {
            body += i == 0 ? note(r.pitches[i].first, r.pitches[i].second, 4, "<voice>1</voice>")
                           : chordNote(r.pitches[i].first, r.pitches[i].second, 4, "<voice>1</voice>");
        }
        auto score = read(soprano(measure("1", body)));
        for (size_t i = 0; i < r.subVoices.size(); ++i) {
            const Note &n = noteAt(*score, 0, 0, static_cast<int>(i));
            EXPECT_EQ(n.subVoiceNo, r.subVoices[i]) << r.pitches[0].first << " row, note " << i;
            // All chord notes start at 0, and the chord adds its duration to the measure only
            // once.
            EXPECT_EQ(n.startDuration, 0);
        }
        EXPECT_EQ(score->parts[0]->measures[0]->duration, 4);
    }
}

// At 2 divisions to the quarter, the grace eighth gets a duration of 1 taken from before the main
// note. The D still starts at 2 and the grace at 1, its horizontal place is one division's width,
// and the measure stays 4.
TEST(GraceNotes, TakeTheirTimeBeforeTheMainNote)
{
    auto one = read(soprano(measure("1", attributes(2) + note("C", 5, 2, "<type>quarter</type>")
                                             + "<note><grace/><pitch><step>E</step><octave>5</octave></pitch><type>eighth</type></note>"
                                             + note("D", 5, 2, "<type>quarter</type>"))));
    const Note &grace = noteAt(*one, 0, 0, 1);
    const Note &main = noteAt(*one, 0, 0, 2);
    const double s = one->parts[0]->partParameters->sizePerDivision;
    EXPECT_EQ(grace.duration, 1);
    EXPECT_EQ(main.startDuration, 2);
    EXPECT_EQ(grace.startDuration, 1);
    EXPECT_DOUBLE_EQ(grace.horPos, 1 * s);
    EXPECT_EQ(one->parts[0]->measures[0]->duration, 4);

    const QString graceEighth = "<note><grace/><pitch><step>E</step><octave>5</octave></pitch><type>eighth</type></note>";
    auto two = read(soprano(measure("1", attributes(2) + note("C", 5, 2, "<type>quarter</type>") + graceEighth + graceEighth
                                             + note("D", 5, 2, "<type>quarter</type>"))));
    // Two grace eighths before the D take 0 to 1 and 1 to 2, the second ending where the D starts.
    EXPECT_EQ(noteAt(*two, 0, 0, 1).startDuration, 0);
    EXPECT_EQ(noteAt(*two, 0, 0, 2).startDuration, 1);
    EXPECT_EQ(noteAt(*two, 0, 0, 2).startDuration + noteAt(*two, 0, 0, 2).duration, noteAt(*two, 0, 0, 3).startDuration);

    // A grace before a note of a value that is not drawn takes no time.
    auto breve = read(soprano(measure("1", attributes(2) + graceEighth + note("D", 5, 16, "<type>breve</type>"))));
    // Before a breve the grace gets duration 0 and starts at 0.
    EXPECT_EQ(noteAt(*breve, 0, 0, 0).duration, 0);
    EXPECT_EQ(noteAt(*breve, 0, 0, 0).startDuration, 0);
}

TEST(Volume, DynamicsAndHairpins)
{
    // Builds four measures of four quarters each, with a dynamic and an optional wedge at the
    // start of measure 3. Returns the volumes of all 16 notes in order, so indexes 8 to 15 are
    // measures 3 and 4.
    auto volumesOf = [](int divisions, const QString &dynamicsInMeasure3, const QString &wedge) {
        QString measures;
        for (int m = 1; m <= 4; ++m) {
            QString body = m == 1 ? attributes(divisions) : QString();
            if (m == 3) {
                body += "<direction><direction-type><dynamics><" + dynamicsInMeasure3 + "/></dynamics></direction-type></direction>";
                if (!wedge.isEmpty()) {
                    body += "<direction><direction-type><wedge type=\"" + wedge + "\"/></direction-type></direction>";
                }
            }
            for (int q = 0; q < 4; ++q) {
                body += note("C", 5, divisions);
            }
            measures += measure(QString::number(m), body);
        }
        auto score = read(soprano(measures));
        std::vector<int> v;
        for (const auto &m : score->parts[0]->measures) {
            for (const auto &n : m->notes) {
                v.push_back(n->volume);
            }
        }
        return v;
    };
    const std::vector<int> plain = volumesOf(4, "p", "");
    // Before any dynamic the notes play at 65, the same as after mf; from the p on they play at
    // 45.
    EXPECT_EQ(plain[0], 65);
    EXPECT_EQ(plain[7], 65);
    EXPECT_EQ(plain[8], 45);
    EXPECT_EQ(plain[15], 45);

    const std::vector<int> cresc = volumesOf(4, "p", "crescendo");
    // At 4 divisions a crescendo adds 1 per quarter from the p: 46 to 49 in measure 3, and 53 by
    // the last note, eight quarters on.
    EXPECT_EQ(std::vector<int>(cresc.begin() + 8, cresc.begin() + 12), (std::vector<int>{46, 47, 48, 49}));
    EXPECT_EQ(cresc[15], 53);

    const std::vector<int> coarse = volumesOf(1, "p", "crescendo");
    // At 1 division to the quarter the same crescendo adds nothing, and the p's 45 stays.
    EXPECT_EQ(coarse[8], 45);
    EXPECT_EQ(coarse[15], 45);

    const std::vector<int> dim = volumesOf(16, "pp", "diminuendo");
    // At 16 divisions a diminuendo from pp, which is 35, already takes 5 off the first note.
    EXPECT_EQ(dim[8], 35 - 5);
    EXPECT_EQ(dim[15], 30); // never below 30

    const std::vector<int> loud = volumesOf(64, "fff", "crescendo");
    EXPECT_EQ(loud[8], 100); // never above 100

    EXPECT_EQ(volumesOf(1, "mf", "")[8], 65);
    EXPECT_EQ(volumesOf(1, "f", "")[8], 75);

    // A chord follower takes the chord's volume without adding to it.
    auto chord = read(soprano(measure("1", attributes(4) + "<direction><direction-type><dynamics><p/></dynamics></direction-type></direction>"
                                           "<direction><direction-type><wedge type=\"crescendo\"/></direction-type></direction>"
                                           + note("C", 5, 4) + chordNote("E", 5, 4) + note("C", 5, 4))));
    // The chord note shares the first note's 46 and the next note steps on to 47, so the crescendo
    // counts the chord once.
    EXPECT_EQ(noteAt(*chord, 0, 0, 0).volume, 46);
    EXPECT_EQ(noteAt(*chord, 0, 0, 1).volume, 46);
    EXPECT_EQ(noteAt(*chord, 0, 0, 2).volume, 47);
}

TEST(VerticalRoom, ExtentsAndTheGapBetweenParts)
{
    // C6 lies at staff position 12. The figures fit vertPos = part top + 49.5 − 5.5 × position, so
    // the head is 16.5 above the top line and a stem up of 33 reaches −49.5. The room above is
    // that plus 6, 55.5; the staff runs down to 44 with 8 kept below it, and the distance between
    // parts is 55.5 + 8.
    auto high = read(soprano(measure("1", attributes(1) + note("C", 6, 4, "<stem>up</stem>"))));
    const Part &p = *high->parts[0];
    EXPECT_EQ(noteAt(*high, 0, 0, 0).staffPosition, 12);
    EXPECT_DOUBLE_EQ(p.upperExtent, -49.5);
    EXPECT_DOUBLE_EQ(p.spaceAbove, 55.5);
    EXPECT_DOUBLE_EQ(p.lowerExtent, 44);
    EXPECT_DOUBLE_EQ(p.spaceBelow, 8);
    EXPECT_DOUBLE_EQ(high->distanceBetweenParts, 63.5);

    // Heads: E4 on the bottom line of the treble staff, G2 on that of the bass staff.
    const QString body = note("E", 4, 4, "<lyric><text>a</text></lyric>");
    // Three parts whose heads all fall on position 0: E4 in treble, G2 under the "F" clef
    // argument, and the tenor's E3. Each part's top lies at 40 plus one staff height of 44 and one
    // gap for every part above it.
    auto parts = read(partwise({{"Soprano", measure("1", attributes(1) + body)},
                                {"Bass", measure("1", attributes(1, 4, 4, 0, "F") + note("G", 2, 4, "<stem>down</stem>"))},
                                {"Tenor", measure("1", attributes(1) + note("E", 3, 4))}}));
    const double gap = parts->distanceBetweenParts;
    for (int i = 0; i < 3; ++i) {
        const Part &part = *parts->parts[static_cast<size_t>(i)];
        EXPECT_DOUBLE_EQ(part.vertPos, (gap + 44) * i + 40);
        const Note &n = noteAt(*parts, i, 0, 0);
        EXPECT_EQ(n.staffPosition, 0) << i;
        EXPECT_DOUBLE_EQ(n.vertPos, part.vertPos + 49.5) << i;
    }
    // The bass head with its stem down reaches 49.5 + 33 below the top line.
    EXPECT_DOUBLE_EQ(parts->parts[1]->lowerExtent, 82.5);
    // The soprano's one lyric line adds 11.
    EXPECT_DOUBLE_EQ(parts->parts[0]->lyricsHeight, 11);
    // The gap is the largest of the parts' own room: here the bass's stem below.
    EXPECT_DOUBLE_EQ(parts->maxSpaceAbove, 6);
    EXPECT_DOUBLE_EQ(parts->maxSpaceBelow, 82.5 - 44 + 8);
    EXPECT_DOUBLE_EQ(gap, 6 + 0 + 46.5);
    // A system of three staves is three staff heights and two gaps; the bracket adds 30 to that.
    EXPECT_DOUBLE_EQ(parts->heightSystemLine(3), 3 * 44 + gap * 2);
    EXPECT_DOUBLE_EQ(parts->heightSystemParanthese(3), 3 * 44 + gap * 2 + 30);
    // Rests sit in the middle of the staff.
    auto r = read(soprano(measure("1", attributes(1) + rest(4))));
    // With the staff top at 40, the rest sits 22 lower, half the 44 staff height.
    EXPECT_DOUBLE_EQ(noteAt(*r, 0, 0, 0).vertPos, 40 + 22);
}

// Each row fills one measure at 4 divisions with the given numbers of eighths, sixteenths,
// quarters and halves. The width of a division is 30/4 times a factor that grows with the share of
// short notes. Quarters and halves alone give 1.5, while six sixteenths among six quarters give
// 3.2.
TEST(Spacing, DensityOfShortNotesWidensTheScore)
{
    struct Row {
        int eighths, sixteenths, quarters, halves;
        double factor;
    };
    const Row rows[] = {{0, 0, 4, 2, 1.5}, {0, 6, 6, 0, 3.2}, {3, 0, 6, 0, 2.8}, {3, 3, 14, 0, 1.6}, {2, 0, 11, 0, 1.7}};
    for (const Row &r : rows) {
        QString body = attributes(4);
        for (int i = 0; i < r.eighths; ++i) body += note("C", 5, 2, "<type>eighth</type>");
        for (int i = 0; i < r.sixteenths; ++i) body += note("C", 5, 1, "<type>16th</type>");
        for (int i = 0; i < r.quarters; ++i) body += note("C", 5, 4, "<type>quarter</type>");
        for (int i = 0; i < r.halves; ++i) body += note("C", 5, 8, "<type>half</type>");
        auto score = read(soprano(measure("1", body)));
        EXPECT_DOUBLE_EQ(score->parts[0]->partParameters->sizePerDivision, 30.0 / 4 * r.factor) << r.factor;
        // The part's parameters and the score's tempo carry the same figure.
        EXPECT_DOUBLE_EQ(score->tempo().sizePerDivision, 30.0 / 4 * r.factor);
    }
    // A document that never gives divisions is spaced as four to the quarter.
    auto none = read(soprano(measure("1", note("C", 5, 4, "<type>quarter</type>"))));
    // The one quarter then counts 4 divisions: 4 × 7.5 × 1.5 = 45 wide.
    EXPECT_DOUBLE_EQ(none->parts[0]->partParameters->sizePerDivision, 30.0 / 4 * 1.5);
    EXPECT_DOUBLE_EQ(none->width, 4 * 30.0 / 4 * 1.5);
}

// Two parts of three whole-note measures at 1 division to the quarter. Each measure is 4 divisions
// and 4s wide, and the second part's measures start at 0, 4s and 8s like the first's.
TEST(MeasurePositions, AlignedOnTheFirstPartAndQueriedByIndex)
{
    QString measures;
    for (int m = 1; m <= 3; ++m) {
        measures += measure(QString::number(m), (m == 1 ? attributes(1) : QString()) + note("C", 5, 4, "<type>whole</type>"));
    }
    auto score = read(partwise({{"Soprano", measures}, {"Alto", measures}}));
    const Part &p = *score->parts[0];
    const double s = p.partParameters->sizePerDivision;
    ASSERT_EQ(score->measureEndPositions.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(score->measureEndPositions[static_cast<size_t>(i)], 4 * s * (i + 1));
        EXPECT_DOUBLE_EQ(score->parts[1]->measures[static_cast<size_t>(i)]->horPos, 4 * s * i);
        EXPECT_EQ(p.measures[static_cast<size_t>(i)]->startDuration, 4 * i);
    }
    EXPECT_DOUBLE_EQ(score->width, 12 * s);
    EXPECT_DOUBLE_EQ(score->endHorPos, 12 * s);
    EXPECT_DOUBLE_EQ(p.endHorPos, 12 * s);
    EXPECT_EQ(p.duration, 12);
    // Indexes out of range are clamped. The start of index 3, one past the last measure, is the
    // part's end, and the end of index 7 is also the end. Negative indexes give 0 here.
    EXPECT_DOUBLE_EQ(p.measureStartPos(0), 0);
    EXPECT_DOUBLE_EQ(p.measureStartPos(1), 4 * s);
    EXPECT_DOUBLE_EQ(p.measureStartPos(3), 12 * s);
    EXPECT_DOUBLE_EQ(p.measureStartPos(-2), 0);
    EXPECT_DOUBLE_EQ(p.measureEndPos(0), 4 * s);
    EXPECT_DOUBLE_EQ(p.measureEndPos(2), 12 * s);
    EXPECT_DOUBLE_EQ(p.measureEndPos(7), 12 * s);
    EXPECT_DOUBLE_EQ(p.measureEndPos(-1), 0);
    // A note of the second part points at the single tempo the score owns and at its own part's
    // parameters.
    EXPECT_EQ(noteAt(*score, 1, 2, 0).scoreTempo, &score->tempo());
    EXPECT_EQ(noteAt(*score, 1, 2, 0).partParameters, score->parts[1]->partParameters);
    // A shorter later part is laid out and logged, not refused.
    testsupport::LogCapture log;
    // The alto stops after one half-note measure. That measure of 2 divisions is kept, and the log
    // names its duration.
    auto ragged = read(partwise({{"Soprano", measures},
                                 {"Alto", measure("1", attributes(1) + note("C", 5, 2, "<type>half</type>"))}}));
    EXPECT_EQ(ragged->parts[1]->measures.size(), 1u);
    EXPECT_TRUE(log.contains("calc measure: Measure 1 - part 1 - duration: 2"));
}

// At 2 divisions, notes of 1 are eighths. C5 heads sit at 62, and with stems up a flat beam lies a
// stem's 33 above them.
TEST(BeamGeometry, SlopeAndHeights)
{
    auto flat = read(soprano(measure("1", attributes(2) + note("C", 5, 1, "<stem>up</stem><beam number=\"1\">begin</beam>")
                                              + note("C", 5, 1, "<stem>up</stem><beam number=\"1\">end</beam>"))));
    const Beam &b = *flat->parts[0]->beams.at(1);
    const double head = noteAt(*flat, 0, 0, 0).vertPos;
    EXPECT_DOUBLE_EQ(head, 62);
    EXPECT_DOUBLE_EQ(b.slope, 0);
    EXPECT_DOUBLE_EQ(b.parts[0]->vertPos, head - 33);
    EXPECT_DOUBLE_EQ(b.parts[1]->vertPos, head - 33);

    auto falling = read(soprano(measure("1", attributes(2) + note("C", 5, 1, "<stem>up</stem><beam number=\"1\">begin</beam>")
                                                 + note("A", 4, 1, "<stem>up</stem><beam number=\"1\">end</beam>"))));
    const Beam &f = *falling->parts[0]->beams.at(1);
    // Falling from C5 to A4, the heads drop two staff steps, 11. The beam falls half as fast,
    // 11/(2dx), so 5.5 over the span. It starts 2.75 higher than the plain 33 stem, at 62 − 35.75.
    const double dx = noteAt(*falling, 0, 0, 1).horPos - noteAt(*falling, 0, 0, 0).horPos;
    EXPECT_DOUBLE_EQ(noteAt(*falling, 0, 0, 1).vertPos - noteAt(*falling, 0, 0, 0).vertPos, 11);
    EXPECT_DOUBLE_EQ(f.slope, 11 / (2 * dx));
    EXPECT_DOUBLE_EQ(f.startVertPos(), 62 - 35.75);
    EXPECT_DOUBLE_EQ(f.endVertPos(), 62 - 35.75 + 5.5);
    EXPECT_DOUBLE_EQ(f.startNoteHorPos(), noteAt(*falling, 0, 0, 0).horPos);

    // Stems down hang the beam below the heads.
    auto down = read(soprano(measure("1", attributes(2) + note("C", 5, 1, "<stem>down</stem><beam number=\"1\">begin</beam>")
                                              + note("C", 5, 1, "<stem>down</stem><beam number=\"1\">end</beam>"))));
    // The beam sits 33 below the head at 62, the same stem length as above.
    EXPECT_DOUBLE_EQ(down->parts[0]->beams.at(1)->startVertPos(), 62 + 33);

    // A beam begun on one note and never ended is no beam: the note keeps its flag.
    auto open = read(soprano(measure("1", attributes(2) + note("C", 5, 1, "<beam number=\"1\">begin</beam>") + note("D", 5, 3))));
    // Beam 1 exists but holds no parts, and the note gets no beamPart1.
    const Beam &o = *open->parts[0]->beams.at(1);
    EXPECT_TRUE(o.parts.empty());
    EXPECT_FALSE(noteAt(*open, 0, 0, 0).beamPart1);

    // A secondary beam without a main beam (a stray element) lies flat a stem's length from its first head.
    auto secondary = read(soprano(measure("1", attributes(2) + note("C", 5, 1, "<beam number=\"2\">begin</beam>")
                                                   + note("D", 5, 1, "<beam number=\"2\">end</beam>"))));
    // The beam is stored under key 1 even though its number is 2, and it still takes both notes.
    const Beam &t = *secondary->parts[0]->beams.at(1);
    ASSERT_EQ(t.parts.size(), 2u);
    EXPECT_DOUBLE_EQ(t.slope, 0);
    EXPECT_DOUBLE_EQ(t.parts[1]->vertPos, noteAt(*secondary, 0, 0, 0).vertPos - 33);
}

// Beams are placed as soon as their notes are laid out. Placing them all again
// once the whole score is laid out must change nothing: a beam over a barline,
// beamed grace notes whose places wait for the main note in the next measure,
// and secondary beams that take their main beam's slope.
TEST(BeamGeometry, PlacedOnTheFinalPositionsOfTheirNotes)
{
    // A stem-up eighth, shared by the beamed eighths in measures 1 and 2.
    const QString up = "<stem>up</stem><type>eighth</type>";
    const QString m1 = attributes(4) + note("C", 5, 4) + note("D", 5, 4) + note("E", 5, 4)
                       + note("F", 5, 2, up + "<beam number=\"1\">begin</beam>");
    const QString m2 = note("A", 5, 2, up + "<beam number=\"1\">end</beam>")
                       + note("G", 4, 1, "<stem>up</stem><type>16th</type><beam number=\"1\">begin</beam><beam number=\"2\">begin</beam>")
                       + note("B", 4, 1, "<stem>up</stem><type>16th</type><beam number=\"1\">continue</beam><beam number=\"2\">end</beam>")
                       + note("D", 5, 2, up + "<beam number=\"1\">end</beam>") + note("C", 5, 8)
                       + note("E", 5, 0, "<grace/><stem>up</stem><type>16th</type><beam number=\"1\">begin</beam>")
                       + note("G", 5, 0, "<grace/><stem>up</stem><type>16th</type><beam number=\"1\">end</beam>");
    const QString m3 = note("F", 5, 16);
    // Measure 1 ends with an F5 eighth that begins a beam, and the A5 in measure 2 ends it.
    // Measure 2 also holds a sixteenth group with a second-level beam. It ends with two beamed
    // grace notes whose main note, the F5, is in measure 3.
    auto score = read(soprano(measure("1", m1) + measure("2", m2) + measure("3", m3)));
    Part &part = *score->parts[0];
    ASSERT_EQ(part.beams.size(), 4u);
    // The beam over the barline ends in measure 2; the grace notes' beam is the last one.
    EXPECT_EQ(part.beams.at(1)->parts.back()->note->measure()->indexInPart, 1);
    // Key 4 holds the grace notes' beam. Its first note already has a horizontal place past 0.
    const Beam &graces = *part.beams.at(4);
    ASSERT_EQ(graces.parts.size(), 2u);
    EXPECT_TRUE(graces.parts[0]->note->isGrace);
    EXPECT_GT(graces.parts[0]->note->horPos, 0);

    // Records each beam's slope, then its parts' heights, in map order, as reading left them.
    std::vector<double> placed;
    for (const auto &[id, beam] : part.beams) {
        placed.push_back(beam->slope);
        for (const BeamPart *p : beam->parts) {
            placed.push_back(p->vertPos);
        }
    }
    size_t at = 0;
    // Places each beam again on the finished layout, in the same order. `at` walks through the
    // recorded values, so each figure is checked against its own earlier one.
    for (const auto &[id, beam] : part.beams) {
        placeBeam(*beam, part);
        SCOPED_TRACE(id);
        EXPECT_DOUBLE_EQ(beam->slope, placed[at++]);
        for (const BeamPart *p : beam->parts) {
            EXPECT_DOUBLE_EQ(p->vertPos, placed[at++]);
        }
    }
}

} // namespace

// The signs drawn before the heads: what the staff would otherwise misread (the key drawn at
// the start, signs earlier in the measure) gets one, whether or not the file writes it.
TEST(Accidentals, DrawnWhereTheStaffWouldMisreadThePitch)
{
    // q builds a quarter of one division at the given step, octave and alteration (1 sharp, −1
    // flat, 0 none), passing any extra element text on.
    const auto q = [](const QString &step, int octave, int alter, const QString &after = {}) {
        return typedNote(step, octave, 1, "quarter", after, alter);
    };
    const QString keyOfOneSharp = "<attributes><key><fifths>1</fifths></key></attributes>";
    const QString tieStart = "<notations><tied type=\"start\"/></notations>";
    const QString tieStop = "<notations><tied type=\"stop\"/></notations>";
    const QString sharpSign = "<accidental>sharp</accidental>";
    using A = Accidental;
    // Measure and note are counted from 0; sign is the accidental expected to be shown on that
    // note.
    struct Shown {
        int measure;
        int note;
        Accidental sign;
    };
    const struct {
        const char *name;
        QString measures;
        std::vector<Shown> shown;
    } cases[] = {
        {"a change of key is read against the key drawn (four sharps)",
         measure(1, attributes(1, 4, 4, 4) + q("G", 4, 1) + q("F", 4, 1) + q("C", 5, 1) + q("D", 5, 1))
             + measure(2, keyOfOneSharp + q("G", 4, 0) + q("G", 4, 0) + q("G", 5, 0) + q("F", 4, 1))
             + measure(3, q("G", 4, 0) + q("C", 5, 0) + q("C", 5, 0) + q("A", 4, 0)),
         {{0, 0, A::nul}, {0, 1, A::nul}, {0, 2, A::nul}, {0, 3, A::nul},
          {1, 0, A::natural}, {1, 1, A::nul}, {1, 2, A::natural}, {1, 3, A::nul},
          {2, 0, A::natural}, {2, 1, A::natural}, {2, 2, A::nul}, {2, 3, A::nul}}},
        {"a file that writes no signs, in C",
         measure(1, attributes(1) + q("F", 4, 1) + q("F", 4, 1) + q("F", 4, 0) + q("B", 4, -1)),
         {{0, 0, A::sharp}, {0, 1, A::nul}, {0, 2, A::natural}, {0, 3, A::flat}}},
        {"a written sign stands, a reminder too, and holds for the measure",
         measure(1, attributes(1, 4, 4, 1) + q("F", 5, 1, sharpSign) + q("F", 5, 0) + q("F", 5, 0) + q("F", 5, 1)),
         {{0, 0, A::sharp}, {0, 1, A::natural}, {0, 2, A::nul}, {0, 3, A::sharp}}},
        {"a note held over the bar line takes no sign; the next one does",
         measure(1, attributes(1) + typedRest(3, "half") + q("C", 4, 1, tieStart))
             + measure(2, q("C", 4, 1, tieStop) + q("C", 4, 1) + typedRest(2, "half")),
         {{0, 1, A::sharp}, {1, 0, A::nul}, {1, 1, A::sharp}}},
        {"a key the fixed column draws bare (six sharps) gets its signs on the notes",
         measure(1, attributes(1, 4, 4, 6) + q("F", 4, 1) + q("C", 5, 1) + q("F", 4, 1) + q("B", 4, 0)),
         {{0, 0, A::sharp}, {0, 1, A::sharp}, {0, 2, A::nul}, {0, 3, A::nul}}},
        {"the sign goes to the note that sounds first, in whichever voice",
         measure(1, attributes(1) + q("A", 4, 0) + q("A", 4, 0) + q("F", 4, 1) + q("A", 4, 0)
                        + "<backup><duration>4</duration></backup>"
                        + "<note><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch><duration>1</duration>"
                          "<voice>2</voice><type>quarter</type></note>"
                        + "<note><rest/><duration>3</duration><voice>2</voice></note>"),
         {{0, 2, A::nul}, {0, 4, A::sharp}, {0, 5, A::nul}}},
    };
    // In the first case the key drawn is four sharps. So after the change to one sharp, the G4 in
    // measure 2 still gets a natural, the second G4 in that measure none, and the G5 an octave up
    // its own natural. In measure 3 the signs start afresh.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is read as one soprano part, and only the listed notes are checked. In the
        // last case, note 4 is voice 2's F sharp at beat 0. It sounds before voice 1's at beat 2,
        // so it takes the sign.
        auto score = read(soprano(c.measures));
        for (const Shown &s : c.shown) {
            EXPECT_EQ(noteAt(*score, 0, s.measure, s.note).shownAccidental, s.sign)
                << "measure " << s.measure + 1 << " note " << s.note;
        }
    }
}

// Sharps come in order F, C, G, D, A, and flats in order B, E, A, D, G, C, as the rows show. Six
// fifths gives all zeros, the key drawn bare, which is why the six-sharp case above puts signs on
// its notes.
TEST(Accidentals, TheKeyDrawnAltersItsSteps)
{
    // Steps 0 C .. 6 B; the keys the fixed column draws and one it draws bare.
    const struct {
        int fifths;
        std::array<int, 7> alteration;
    } keys[] = {
        {0, {0, 0, 0, 0, 0, 0, 0}},  {1, {0, 0, 0, 1, 0, 0, 0}},   {4, {1, 1, 0, 1, 1, 0, 0}},
        {5, {1, 1, 0, 1, 1, 1, 0}},  {-1, {0, 0, 0, 0, 0, 0, -1}}, {-3, {0, 0, -1, 0, 0, -1, -1}},
        {-6, {-1, -1, -1, 0, -1, -1, -1}}, {6, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &k : keys) {
        // Steps run 0 for C to 6 for B, matching the array's order.
        for (int step = 0; step < 7; ++step) {
            EXPECT_EQ(keyAlteration(scaleFromFifths(k.fifths), step), k.alteration[static_cast<size_t>(step)])
                << "fifths " << k.fifths << " step " << step;
        }
    }
}

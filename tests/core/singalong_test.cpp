// Singing along: estimates on the playback clock are placed in the measures
// playback scheduled, coloured by the note that sounded, and graded as the
// command line grades the same take.
#include "core/audio/singing/singalong.h"
#include "core/render/sung_line.h"
#include "core/model/music_model.h"
#include "sung_take.h"
#include "core/files/score_loading.h"
#include "core/layout/timing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const Part &hymnAlto(Score &score)
{
    EXPECT_TRUE(loadScoreNow(score, ":/assets/scores/joyful-joyful.musicxml").isEmpty());
    for (const auto &p : score.parts) {
        if (p->instrument == Instrument::alt) {
            return *p;
        }
    }
    return *score.parts.front();
}

// The estimates of a take as the microphone gives them when the take's start is heard at frame f0.
std::vector<ClockedPitch> onTheClock(const std::vector<float> &take, AudioFrame f0)
{
    std::vector<ClockedPitch> out;
    for (const PitchEstimate &e : trackPitch(take, sungtake::rate)) {
        out.push_back({f0 + AudioFrame(std::llround(e.timeMs * sungtake::rate / 1000.0)), e.midi, e.clear});
    }
    return out;
}

// Playback's schedule of the measures, straight through from f0.
void scheduleStraight(SingAlongSession &s, const Part &part, AudioFrame f0)
{
    AudioFrame at = f0;
    for (const auto &m : part.measures) {
        const AudioFrame length = AudioFrame(std::llround(measureMilliseconds(*m, 100) * sungtake::rate / 1000.0));
        s.measureScheduled(m->indexInPart, at, length);
        at += length;
    }
}

} // namespace

TEST(SingAlong, LiveGradesAgreeWithTheTakesGrades)
{
    Score score;
    const Part &alto = hymnAlto(score);
    const auto notes = writtenNotes(alto);
    for (const double cents : {0.0, 30.0, 100.0}) {
        SCOPED_TRACE(cents);
        const auto take = sungtake::voice(notes, {cents, 0});
        SingAlongSession session(alto, 100);
        const AudioFrame f0 = 123456;
        scheduleStraight(session, alto, f0);
        // Estimates before the music began are dropped.
        session.add({{f0 - 5000, 60, true}});
        EXPECT_TRUE(session.points().empty());
        const auto points = session.add(onTheClock(take, f0));
        ASSERT_FALSE(points.empty());

        const Grading live = session.grade();
        const Grading offline = gradeTake(notes, trackPitch(take, sungtake::rate));
        EXPECT_NEAR(live.summary.inTunePercent, offline.summary.inTunePercent, 2.0);
        ASSERT_TRUE(live.summary.medianCentsOff);
        EXPECT_NEAR(*live.summary.medianCentsOff, cents, 5.0);
    }
}

TEST(SingAlong, PointsAreColouredByTheNoteThatSounded)
{
    Score score;
    const Part &alto = hymnAlto(score);
    const auto notes = writtenNotes(alto);
    const struct {
        double cents;
        SungAccuracy expected;
    } cases[] = {{0, SungAccuracy::inTune}, {75, SungAccuracy::near}, {160, SungAccuracy::off}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cents);
        SingAlongSession session(alto, 100);
        scheduleStraight(session, alto, 0);
        // The middle of every note, sung c.cents sharp; and silence in between.
        std::vector<ClockedPitch> heard;
        for (const WrittenNote &n : notes) {
            const double mid = (n.startMs + n.endMs) / 2;
            heard.push_back({AudioFrame(mid * sungtake::rate / 1000), n.midi + c.cents / 100, true});
        }
        heard.push_back({AudioFrame((notes.front().startMs + 1) * sungtake::rate / 1000), 0, false});
        std::sort(heard.begin(), heard.end(), [](const auto &a, const auto &b) { return a.frame < b.frame; });
        for (const SungPoint &p : session.add(heard)) {
            if (!p.clear) {
                EXPECT_EQ(p.accuracy, SungAccuracy::silent);
                continue;
            }
            EXPECT_EQ(p.accuracy, c.expected) << "measure " << p.measureIndex;
            EXPECT_GT(p.writtenMidi, 0);
            EXPECT_GE(p.fraction, 0.0);
            EXPECT_LT(p.fraction, 1.0);
        }
    }
}

TEST(SingAlong, ARepeatedMeasureIsPlacedInItsMeasureEachTime)
{
    Score score;
    const Part &alto = hymnAlto(score);
    SingAlongSession session(alto, 100);
    const AudioFrame len = AudioFrame(std::llround(measureMilliseconds(*alto.measures[0], 100) * 44.1));
    // Measures 1, 2, then 1 and 2 again (a repeat), then 3.
    const int order[] = {0, 1, 0, 1, 2};
    for (int k = 0; k < 5; ++k) {
        session.measureScheduled(order[k], k * len, len);
    }
    std::vector<ClockedPitch> heard;
    for (int k = 0; k < 5; ++k) {
        heard.push_back({k * len + len / 2, 62, true});
    }
    const auto points = session.add(heard);
    ASSERT_EQ(points.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(points[size_t(k)].measureIndex, order[k]);
        EXPECT_NEAR(points[size_t(k)].fraction, 0.5, 0.01);
    }
    // A pause and a new start earlier than the last step replaces what was scheduled after it.
    session.measureScheduled(2, 2 * len, len);
    EXPECT_EQ(session.add({{2 * len + 10, 62, true}}).front().measureIndex, 2);
}

TEST(SingAlong, AMeasureSungAgainCountsAsLastSung)
{
    Score score;
    const Part &alto = hymnAlto(score);
    const auto notes = writtenNotes(alto);
    SingAlongSession session(alto, 100);
    const AudioFrame len = AudioFrame(std::llround(measureMilliseconds(*alto.measures[0], 100) * 44.1));
    // The first measure looped three times: flat, flat, then in tune.
    for (int round = 0; round < 3; ++round) {
        session.measureScheduled(0, round * len, len);
        std::vector<ClockedPitch> heard;
        for (const WrittenNote &n : notes) {
            if (n.measureIndex != 0) {
                continue;
            }
            for (double t = n.startMs; t < n.endMs; t += 10) {
                heard.push_back({round * len + AudioFrame(t * 44.1), n.midi - (round < 2 ? 1.5 : 0.0), true});
            }
        }
        session.add(heard);
    }
    const Grading g = session.grade();
    ASSERT_GT(g.summary.notes, 0);
    // Only the first measure was played, and its last round was in tune.
    for (const NoteGrade &n : g.notes) {
        EXPECT_EQ(n.note.measureIndex, 0);
    }
    EXPECT_EQ(g.summary.inTune, g.summary.notes);
    // Every point keeps the round it was heard in.
    EXPECT_EQ(session.points().front().round, 1);
    EXPECT_EQ(session.points().back().round, 3);
}

TEST(SungLine, APitchStandsWhereItsNoteHeadWould)
{
    const struct {
        double midi;
        Clef clef;
        double position;
    } cases[] = {
        {64, Clef::treble, 0},       // E4: the bottom line
        {77, Clef::treble, 8},       // F5: the top line
        {60, Clef::treble, -2},      // C4: the first ledger line below
        {61, Clef::treble, -1.5},    // C#4 lies halfway to D4
        {60.5, Clef::treble, -1.75}, // a quarter tone sharp of C4
        {43, Clef::bass, 0},         // G2: the bass clef's bottom line
        {57, Clef::bass, 8},         // A3: its top line
        {57, Clef::trebleTenor, 3},  // the octave-treble clef reads an octave lower
        {71.9, Clef::treble, 4.9},   // nearly C5 from B4 (the middle line)
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.midi);
        EXPECT_NEAR(staffPositionOfMidi(c.midi, c.clef), c.position, 1e-9);
    }
    // Higher is always further up, also across octaves.
    for (double m = 36; m < 84; m += 0.25) {
        EXPECT_LT(staffPositionOfMidi(m, Clef::treble), staffPositionOfMidi(m + 0.25, Clef::treble)) << m;
    }
}

TEST(SungLine, StrokesBreakInSilenceAndChangeColourWithoutAGap)
{
    Score score;
    const Part &alto = hymnAlto(score);
    // The written note of each moment decides nothing here: the accuracy is given.
    const auto point = [](double ms, double midi, SungAccuracy a) {
        SungPoint p;
        p.measureIndex = 0;
        p.fraction = ms / 2500;
        p.scoreMs = ms;
        p.midi = midi;
        p.clear = a != SungAccuracy::silent;
        p.accuracy = a;
        p.round = 1;
        return p;
    };
    const std::vector<SungPoint> points{
        point(0, 62, SungAccuracy::inTune),   point(10, 62, SungAccuracy::inTune),
        point(20, 63, SungAccuracy::off),     point(30, 63, SungAccuracy::off),
        point(40, 0, SungAccuracy::silent),   point(50, 62, SungAccuracy::inTune),
        point(200, 62, SungAccuracy::inTune), // far after the last: a stroke of its own
        point(210, 74, SungAccuracy::off),    // an octave leap: not joined
    };
    const std::vector<SungStroke> strokes = sungStrokes(alto, points);
    ASSERT_EQ(strokes.size(), 5u);
    EXPECT_EQ(strokes[4].points.size(), 1u);
    EXPECT_EQ(strokes[0].accuracy, SungAccuracy::inTune);
    EXPECT_EQ(strokes[0].points.size(), 2u);
    EXPECT_EQ(strokes[1].accuracy, SungAccuracy::off);
    // The red stroke begins where the green one ended.
    EXPECT_EQ(strokes[1].points.front(), strokes[0].points.back());
    EXPECT_EQ(strokes[1].points.size(), 3u);
    EXPECT_EQ(strokes[2].points.size(), 1u);
    EXPECT_EQ(strokes[3].points.size(), 1u);
    // Higher pitch, higher on the page; later, further right.
    EXPECT_LT(strokes[1].points.back().y(), strokes[0].points.back().y());
    EXPECT_GT(strokes[3].points.front().x(), strokes[2].points.front().x());
    EXPECT_DOUBLE_EQ(strokes[0].points.front().x(), alto.measureStartPos(0));
    EXPECT_DOUBLE_EQ(strokes[0].points.front().y(), sungPointY(alto, 62));
}

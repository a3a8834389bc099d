// Singing along: estimates on the playback clock are placed in the measures
// playback scheduled, coloured by the note that sounded, and graded as the
// command line grades the same take.
#include "core/audio/singalong.h"
#include "core/model/music_model.h"
#include "sung_take.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const Part &hymnAlto(Score &score)
{
    EXPECT_TRUE(score.loadNow(":/assets/scores/joyful-joyful.musicxml").isEmpty());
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
        const AudioFrame length = AudioFrame(std::llround(m->millisecondsDuration() * sungtake::rate / 1000.0));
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
    const AudioFrame len = AudioFrame(std::llround(alto.measures[0]->millisecondsDuration() * 44.1));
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

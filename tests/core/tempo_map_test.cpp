// The tempo map: written tempo changes (metronome marks and sound tempos, at
// any place, in any part) and the holds under fermatas, as every time asked of
// the timing answers them.
#include "musicxml_builder.h"
#include "test_support.h"

#include "core/layout/timing.h"
#include "core/model/music_model.h"

#include <gtest/gtest.h>

#include <climits>

using namespace musicxml;

namespace {

// Four notes of one division each. With the `attributes(1)` that every caller here writes, they
// fill one 4/4 measure.
QString fourQuarters(const QString &pitch = "C5") { return playedNote(pitch, 1) + playedNote(pitch, 1) + playedNote(pitch, 1) + playedNote(pitch, 1); }

// A metronome mark alone, of a beat unit (quarter, half, eighth), dotted or not.
QString mark(int perMinute, const QString &unit = "quarter", bool dotted = false)
{
    // A metronome mark with no `<sound>` element, so the tempo must come from the mark itself. A
    // dotted unit counts one and a half of it: a dotted quarter of 40 is taken as a quarter of 60,
    // and a half of 60 as a quarter of 120.
    return QString("<direction><direction-type><metronome><beat-unit>%1</beat-unit>%2<per-minute>%3</per-minute>"
                   "</metronome></direction-type></direction>")
        .arg(unit, dotted ? "<beat-unit-dot/>" : "")
        .arg(perMinute);
}

QString soundTempo(const QString &tempo)
{
    // The tempo text goes in as given, so rows can pass a decimal such as "72.5" or a word such as
    // "fast".
    return "<direction><direction-type><words>a tempo</words></direction-type><sound tempo=\"" + tempo + "\"/></direction>";
}

QString fermata(bool inverted = false)
{
    // The reader keeps the kind: an upright fermata reads as 1, an inverted one as -1.
    return inverted ? "<notations><fermata type=\"inverted\"/></notations>" : "<notations><fermata/></notations>";
}

QString backwardRepeat() { return "<barline location=\"right\"><bar-style>light-heavy</bar-style><repeat direction=\"backward\"/></barline>"; }
// A forward repeat on the left of a measure and a backward one on the right enclose the span that
// plays twice.
QString forwardRepeat() { return "<barline location=\"left\"><bar-style>heavy-light</bar-style><repeat direction=\"forward\"/></barline>"; }

// Each measure of the first part is counted once, in written order, with repeats ignored. Speed
// 100 is the written pace: 50 doubles every time and 200 halves it. `holds` switches the fermata
// holds on or off.
long long totalMs(const Score &score, bool holds = true)
{
    long long ms = 0;
    for (const auto &m : score.parts.front()->measures) {
        ms += measureMilliseconds(*m, 100, holds);
    }
    return ms;
}

long long asWrittenMs(const Score &score)
{
    long long ms = 0;
    // Follows the play order, so a repeated measure is counted on every pass at the tempo that
    // pass gets.
    for (const PlayStep &step : score.playOrder.steps) {
        ms += measureMilliseconds(*score.parts.front()->measures[std::size_t(step.measure)], 100);
    }
    return ms;
}

std::vector<int> delays(Score &score, int part, int measure, bool holds = true)
{
    // The start of every note of the measure, chord notes included, so a chord note repeats the
    // start of the note before it.
    std::vector<int> out;
    for (const auto &n : score.parts.at(std::size_t(part))->measures.at(std::size_t(measure))->notes) {
        out.push_back(noteDelayMilliseconds(*n, 100, holds));
    }
    return out;
}

std::vector<int> lengths(Score &score, int part, int measure, bool holds = true)
{
    std::vector<int> out;
    for (const auto &n : score.parts.at(std::size_t(part))->measures.at(std::size_t(measure))->notes) {
        out.push_back(noteLengthMilliseconds(*n, 100, holds));
    }
    return out;
}

// A copy of a tempo change that a row can write as a brace list. `measure` is zero-based.
// `position` is the offset into the measure: 2 for a mark before the third quarter of a
// divisions-1 measure.
struct Change {
    int measure;
    double position;
    double perMinute;
};

std::vector<Change> changesOf(const Score &score)
{
    std::vector<Change> out;
    for (const TempoChange &c : score.tempo().tempoChanges) {
        out.push_back({c.measure, c.position, c.quartersPerMinute});
    }
    return out;
}

void expectChanges(const Score &score, const std::vector<Change> &want)
{
    const std::vector<Change> got = changesOf(score);
    // Asserts the count first, so a missing or extra change stops the test before the loop indexes
    // past either list.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(got[k].measure, want[k].measure);
        EXPECT_DOUBLE_EQ(got[k].position, want[k].position);
        // The tempo is compared within a tolerance because a decimal such as 72.5 comes from text.
        EXPECT_NEAR(got[k].perMinute, want[k].perMinute, 1e-9);
    }
}

} // namespace

TEST(TempoMap, EveryWrittenTempoHoldsFromItsPlaceUntilTheNext)
{
    struct Row {
        const char *what;
        QString xml;
        long long totalMs;
        std::vector<Change> changes;
        int measure;                // a measure whose notes are checked
        std::vector<int> delays;    // where its notes start
        std::vector<int> lengths;   // how long they sound
    };
    // Divisions 1, 4/4, 60 a quarter at the start unless the row says otherwise.
    const auto score = [](const QStringList &contents, int perMinute = 60) {
        // Every row starts with a mark, which is why each expected list opens with the change {0,
        // 0, 60}. At 60 a quarter lasts 1000 ms, so a measure lasts 4000.
        return partwise({{"Soprano", measures(contents, attributes(1) + mark(perMinute))}});
    };
    const QString q4 = fourQuarters();
    // Worked rows. Measure 5 at 120: 4 × 4000 + 4 × 2000 = 24000. Mid-measure: 4000 + 2 × 1000 + 2
    // × 500 = 7000. At 72.5 a quarter is 60000 / 72.5 ≈ 827.6 ms, so the starts 827.6, 1655.2 and
    // 2482.8 round to 828, 1655 and 2483, and the measure is 3310. A repeated tempo or an
    // unreadable one adds no change.
    const Row rows[] = {
        {"no change: one tempo throughout", score({q4, q4}), 8000, {{0, 0, 60}}, 1, {0, 1000, 2000, 3000},
         {1000, 1000, 1000, 1000}},
        {"a mark at the start of measure 5: eight measures in 24 s, not 32",
         score({q4, q4, q4, q4, mark(120) + q4, q4, q4, q4}), 24000, {{0, 0, 60}, {4, 0, 120}}, 4, {0, 500, 1000, 1500},
         {500, 500, 500, 500}},
        {"a sound tempo without a mark", score({q4, soundTempo("120") + q4}), 6000, {{0, 0, 60}, {1, 0, 120}}, 1,
         {0, 500, 1000, 1500}, {500, 500, 500, 500}},
        {"in the middle of a measure, before its third quarter",
         score({q4, playedNote("C5", 1) + playedNote("C5", 1) + mark(120) + playedNote("C5", 1) + playedNote("C5", 1)}),
         7000, {{0, 0, 60}, {1, 2, 120}}, 1, {0, 1000, 2000, 2500}, {1000, 1000, 500, 500}},
        {"a dotted quarter of 40 is a quarter of 60", score({q4}, 60).replace(mark(60), mark(40, "quarter", true)), 4000,
         {{0, 0, 60}}, 0, {0, 1000, 2000, 3000}, {1000, 1000, 1000, 1000}},
        {"a half of 60 is a quarter of 120", score({q4, mark(60, "half") + q4}), 6000, {{0, 0, 60}, {1, 0, 120}}, 1,
         {0, 500, 1000, 1500}, {500, 500, 500, 500}},
        {"a decimal sound tempo", score({q4, soundTempo("72.5") + q4}), 4000 + 3310, {{0, 0, 60}, {1, 0, 72.5}}, 1,
         {0, 828, 1655, 2483}, {828, 828, 828, 828}},
        {"the same tempo again changes nothing", score({q4, mark(60) + q4}), 8000, {{0, 0, 60}}, 1,
         {0, 1000, 2000, 3000}, {1000, 1000, 1000, 1000}},
        {"a bad tempo changes nothing", score({q4, soundTempo("fast") + q4}), 8000, {{0, 0, 60}}, 1,
         {0, 1000, 2000, 3000}, {1000, 1000, 1000, 1000}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        auto s = read(r.xml);
        // Each row checks the whole length, the change list and the start and length of every note
        // of one chosen measure.
        EXPECT_EQ(totalMs(*s), r.totalMs);
        expectChanges(*s, r.changes);
        EXPECT_EQ(delays(*s, 0, r.measure), r.delays);
        EXPECT_EQ(lengths(*s, 0, r.measure), r.lengths);
    }
}

TEST(TempoMap, WherePartsDisagreeTheFirstPartWins)
{
    const QString q4 = fourQuarters();
    // Measure 2: soprano 120, alto 90 (soprano wins). Measure 3: only the alto writes 90 (it is played).
    const QString sopranoXml = measures({q4, mark(120) + q4, q4, q4}, attributes(1) + mark(60));
    const QString altoXml = measures({fourQuarters("A4"), mark(90) + fourQuarters("A4"), mark(90) + fourQuarters("A4"),
                                      fourQuarters("A4")},
                                     attributes(1));
    // The alto has no mark at its start, so its first measure follows the soprano's 60.
    auto s = read(partwise({{"Soprano", sopranoXml}, {"Alto", altoXml}}));
    // In measure 2 the alto's 90 is dropped because the soprano already writes 120 there. Measure
    // 3 takes the alto's 90 because no earlier part writes a tempo there.
    expectChanges(*s, {{0, 0, 60}, {1, 0, 120}, {2, 0, 90}});
    for (int part = 0; part < 2; ++part) {
        SCOPED_TRACE(part);
        // Both parts share one tempo map: at 120 a quarter is 500 ms and the measure 2000.
        EXPECT_EQ(measureMilliseconds(*s->parts[std::size_t(part)]->measures[1], 100), 2000);
        // At 90 a quarter is 666.7 ms, so four quarters make 2666.7, rounded to 2667.
        EXPECT_EQ(measureMilliseconds(*s->parts[std::size_t(part)]->measures[2], 100), 2667);
        // Measure 4 has no mark and stays at 90: starts at 0, 666.7, 1333.3 and 2000 ms, rounded.
        EXPECT_EQ(delays(*s, part, 3), (std::vector<int>{0, 667, 1333, 2000}));
    }
}

TEST(TempoMap, ARepeatedMeasurePlaysAtItsOwnTempoOnEveryPass)
{
    // 1 |: 2 3 :| 4, with 120 from measure 3: the second pass of measure 2 is back at 60.
    const QString q4 = fourQuarters();
    auto s = read(partwise({{"Soprano", measure(1, attributes(1) + mark(60) + q4) + measure(2, forwardRepeat() + q4)
                                            + measure(3, mark(120) + q4 + backwardRepeat()) + measure(4, q4)}}));
    // The play order is measures 1 2 3 2 3 4.
    ASSERT_EQ(s->playOrder.steps.size(), 6u);
    // The second pass of measure 2 comes after measure 3's 120 yet plays at 60 again: 4000 + 2 ×
    // (4000 + 2000) + 2000 = 18000.
    EXPECT_EQ(asWrittenMs(*s), 4000 + 2 * (4000 + 2000) + 2000);
    // Without the repeat each measure counts once: 12000.
    EXPECT_EQ(totalMs(*s), 4000 + 4000 + 2000 + 2000);
}

TEST(TempoMap, TheSpeedScalesEveryTempo)
{
    auto s = read(partwise({{"Soprano", measures({fourQuarters(), mark(120) + fourQuarters()}, attributes(1) + mark(60))}}));
    const auto &m = s->parts[0]->measures;
    // The speed is a percentage of the written tempo: 50 makes every measure twice as long, 200
    // half as long.
    const std::pair<double, std::pair<int, int>> rows[] = {{100, {4000, 2000}}, {50, {8000, 4000}}, {200, {2000, 1000}}};
    for (const auto &[speed, want] : rows) {
        SCOPED_TRACE(speed);
        EXPECT_EQ(measureMilliseconds(*m[0], speed), want.first);
        EXPECT_EQ(measureMilliseconds(*m[1], speed), want.second);
    }
    // A speed of 0 gives INT_MAX.
    EXPECT_EQ(measureMilliseconds(*m[1], 0), INT_MAX);
    const QuarterLength q = quarterAt(*s, 1, 0);
    // The quarter's length comes back as a fraction. At measure 1, where the mark says 120, it
    // evaluates to 500 ms.
    EXPECT_EQ(q.numerator * 1.0 / q.denominator, 500.0);
}

TEST(Fermata, AHeldNoteLastsABeatLongerAndEveryPartHoldsWithIt)
{
    struct Row {
        const char *what;
        QString soprano;             // one measure, divisions 2, 120 a quarter (a quarter 500 ms)
        QString alto;                // "" for a soprano alone
        long long measureMs, withoutHoldsMs;
        std::vector<int> sopranoDelays, sopranoLengths;
        std::vector<int> altoDelays, altoLengths;
    };
    // Divisions are 2 here: n(2) is a quarter, n(4) a half, n(1) an eighth and a(8) a whole note.
    const auto n = [](int divisions, const QString &after = {}) { return note("C", 5, divisions, "<voice>1</voice>" + after); };
    const auto a = [](int divisions, const QString &after = {}) { return note("A", 4, divisions, "<voice>1</voice>" + after); };
    // The hold adds the note's own length, up to one beat: 250 ms on the eighth, 500 on the
    // quarter and on the half. A part without the fermata spreads its notes under the hold: the
    // alto's third and fourth quarters under the held half each become 750 ms, starting at 1000
    // and 1750.
    const Row rows[] = {
        {"on a quarter: a beat longer", n(2) + n(2) + n(2) + n(2, fermata()), "", 2500, 2000, {0, 500, 1000, 1500},
         {500, 500, 500, 1000}, {}, {}},
        {"on a half: a beat longer", n(2) + n(2) + n(4, fermata()), "", 2500, 2000, {0, 500, 1000}, {500, 500, 1500}, {}, {}},
        {"on an eighth: twice its length", n(2) + n(2) + n(2) + n(1, fermata()) + n(1), "", 2250, 2000,
         {0, 500, 1000, 1500, 2000}, {500, 500, 500, 500, 250}, {}, {}},
        {"on a chord", n(2) + n(2) + n(4, fermata()) + chordNote("E", 5, 4, "<voice>1</voice>" + fermata()), "", 2500, 2000,
         {0, 500, 1000, 1000}, {500, 500, 1500, 1500}, {}, {}},
        {"on a rest: the silence is held", n(2) + n(2) + n(2) + rest(2, "<voice>1</voice>" + fermata()), "", 2500, 2000,
         {0, 500, 1000, 1500}, {500, 500, 500, 1000}, {}, {}},
        {"inverted, in one part only: the other part holds with it", n(2) + n(2) + n(4, fermata(true)),
         a(2) + a(2) + a(2) + a(2), 2500, 2000, {0, 500, 1000}, {500, 500, 1500}, {0, 500, 1000, 1750}, {500, 500, 750, 750}},
        {"a whole note under it sounds to the end of the hold", n(2) + n(2) + n(4, fermata()), a(8), 2500, 2000,
         {0, 500, 1000}, {500, 500, 1500}, {0}, {2500}},
        {"a longer hold in another part: the music goes on after the longest", n(2) + n(2) + n(2) + n(2, fermata()),
         a(2) + a(2) + a(4, fermata()), 2500, 2000, {0, 500, 1000, 1750}, {500, 500, 750, 750}, {0, 500, 1000}, {500, 500, 1500}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<PartXml> parts{{"Soprano", measure(1, attributes(2) + mark(120) + r.soprano)}};
        if (!r.alto.isEmpty()) {
            // The alto writes no mark, so its timing comes only from the soprano's tempo and
            // holds.
            parts.push_back({"Alto", measure(1, attributes(2) + r.alto)});
        }
        auto s = read(partwise(parts));
        EXPECT_EQ(totalMs(*s), r.measureMs);
        // With holds off, every row falls back to four quarters at 120, which is 2000 ms.
        EXPECT_EQ(totalMs(*s, false), r.withoutHoldsMs);
        EXPECT_EQ(delays(*s, 0, 0), r.sopranoDelays);
        EXPECT_EQ(lengths(*s, 0, 0), r.sopranoLengths);
        if (!r.alto.isEmpty()) {
            EXPECT_EQ(delays(*s, 1, 0), r.altoDelays);
            EXPECT_EQ(lengths(*s, 1, 0), r.altoLengths);
        }
        // Holding off: everything in time.
        for (const auto &p : s->parts) {
            int at = 0;
            for (const auto &note : p->measures[0]->notes) {
                // Chord notes are skipped because they share the start of the note before them.
                // The rest must follow one another with no gap.
                if (!note->chordPrevious) {
                    EXPECT_EQ(noteDelayMilliseconds(*note, 100, false), at);
                    at += noteLengthMilliseconds(*note, 100, false);
                }
            }
            // Four quarters at 120, with no hold, in every part.
            EXPECT_EQ(at, 2000);
        }
    }
}

TEST(Fermata, TheReaderKeepsItsKind)
{
    auto s = read(soprano(measure(1, attributes(1) + playedNote("C5", 1, fermata()) + playedNote("C5", 1, fermata(true))
                                         + playedNote("C5", 2))));
    // 1 for an upright fermata, -1 for an inverted one, 0 for none.
    EXPECT_EQ(noteAt(*s, 0, 0, 0).fermata, 1);
    EXPECT_EQ(noteAt(*s, 0, 0, 1).fermata, -1);
    EXPECT_EQ(noteAt(*s, 0, 0, 2).fermata, 0);
}

TEST(Pace, TheLineStandsOnAHeldNoteAndKeepsToEachTempo)
{
    struct Row {
        const char *what;
        QString content;
        bool holds;
        // Each pair is a share of the measure's time and the share of its width reached at that
        // time. An empty list means width and time move together.
        std::vector<std::pair<double, double>> pace;
    };
    // The held half lasts 1000 written ms plus a 500 ms hold plus its own 1000, out of 2500 in
    // all. So the line stands at width 0.5 from time 0.4 (1000/2500) to 0.6 (1500/2500).
    const Row rows[] = {
        {"one tempo: one pace", fourQuarters(), true, {}},
        {"holding off: one pace", playedNote("C5", 2) + playedNote("C5", 2, fermata()), false, {}},
        // 500 + 500 at 120, then 4 x 250 at 240: the change at half the width, two thirds of the time... 1000 of 1500.
        {"a faster second half", playedNote("C5", 1) + playedNote("C5", 1) + mark(240) + playedNote("C5", 1) + playedNote("C5", 1),
         true, {{0, 0}, {1000.0 / 1500, 0.5}, {1, 1}}},
        // 1000 written, then the held half: it stands 500 ms on the note's head, then crosses it in 1000.
        {"a held half", playedNote("C5", 2) + playedNote("C5", 2, fermata()), true,
         {{0, 0}, {0.4, 0.5}, {0.6, 0.5}, {1, 1}}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        auto s = read(soprano(measure(1, attributes(1) + mark(120) + r.content)));
        // Measure 0 of the first part.
        const auto pace = measurePace(*s, 0, r.holds);
        ASSERT_EQ(pace.size(), r.pace.size());
        for (std::size_t k = 0; k < pace.size(); ++k) {
            EXPECT_NEAR(pace[k].first, r.pace[k].first, 1e-9) << k;
            EXPECT_NEAR(pace[k].second, r.pace[k].second, 1e-9) << k;
        }
        // The width follows the time along it, ends included.
        EXPECT_DOUBLE_EQ(shareOfWidth(pace, 0), 0);
        // Even an empty pace maps 0 to 0 and 1 to 1.
        EXPECT_DOUBLE_EQ(shareOfWidth(pace, 1), 1);
    }
    // Time 0.5 falls where the line stands between 0.4 and 0.6, so the width stays 0.5.
    EXPECT_DOUBLE_EQ(shareOfWidth({{0, 0}, {0.4, 0.5}, {0.6, 0.5}, {1, 1}}, 0.5), 0.5);
    // Between (0.6, 0.5) and (1, 1) the width is interpolated linearly: 0.5 + (0.2 / 0.4) × 0.5 =
    // 0.75.
    EXPECT_DOUBLE_EQ(shareOfWidth({{0, 0}, {0.4, 0.5}, {0.6, 0.5}, {1, 1}}, 0.8), 0.75);
}

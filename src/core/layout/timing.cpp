/*
 * Turns lengths in divisions or quarters into milliseconds from a score's tempo, and builds the
 * map of tempo changes and fermata holds that those conversions walk. settleTempo fills the
 * score's tempo from its header values, with defaults, including the exact quarter length as a
 * fraction of milliseconds. Once layout has given every note its start, settleTempoChanges seeds
 * the map with that quarter length and adds each tempo mark and each held fermata in order of
 * place. The lookups binary-search that map for the change in force at a measure and quarter;
 * where one tempo holds over a span the result is an exact rounded quotient in 128 bits, and
 * across changes or holds it is summed piece by piece in long double. Every result is scaled by a
 * speed in percent, where 100 plays as written.
 */
#include "core/layout/timing.h"

#include "core/model/music_model.h"
#include "core/base/logging.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

namespace {

// Tempo products of real scores leave 64 bits (10080 divisions times a minute in
// milliseconds times a speed), so the exact quotients are formed in 128 bits.
__extension__ typedef __int128 int128;

// Half-away-from-zero rounding of n / d for d > 0.
std::int64_t roundedQuotient(int128 n, int128 d)
{
    // Rounding the magnitude and then restoring the sign gives half away from zero: 5/2 gives 3
    // and -5/2 gives -3.
    const bool negative = n < 0;
    if (negative) {
        n = -n;
    }
    // Adding half the divisor before dividing rounds to nearest: n 7, d 4 gives (14 + 4) / 8 = 2,
    // and n 5, d 4 gives 14 / 8 = 1.
    int128 q = (2 * n + d) / (2 * d);
    if (negative) {
        q = -q;
    }
    // Quotients beyond 64 bits saturate instead of wrapping round.
    if (q > std::numeric_limits<std::int64_t>::max()) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (q < std::numeric_limits<std::int64_t>::min()) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(q);
}

int clampToInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); }

} // namespace

// Milliseconds of `divisions` when a quarter lasts quarterMsNumerator / quarterMsDenominator ms,
// played at speedPercent. The formula is divisions × numerator × 100 / (denominator ×
// divisionsPerQuarter × speed). Example: 8 divisions at 4 to the quarter, with a quarter of 500/1
// ms and speed 100, give 8 × 500 × 100 / (1 × 4 × 100) = 1000 ms; at speed 50 they give 2000.
int divisionsToMilliseconds(int divisions, std::int64_t divisionsPerQuarter, std::int64_t quarterMsNumerator,
                            std::int64_t quarterMsDenominator, double speedPercent)
{
    // A speed that is zero, below zero, NaN or infinite would never finish, so the span is the
    // largest int.
    if (!(speedPercent > 0) || !std::isfinite(speedPercent)) {
        return INT_MAX;
    }
    const int128 numerator = static_cast<int128>(divisions) * quarterMsNumerator;
    const int128 denominator = static_cast<int128>(quarterMsDenominator) * divisionsPerQuarter;
    // A whole speed keeps the quotient exact, rounded half away from zero. A fractional speed, or
    // one of a billion or more, goes through long double and llround instead.
    if (speedPercent == std::floor(speedPercent) && speedPercent < 1e9) {
        const auto speed = static_cast<std::int64_t>(speedPercent);
        return clampToInt(roundedQuotient(numerator * 100, denominator * speed));
    }
    const long double v = static_cast<long double>(numerator) / static_cast<long double>(denominator) * 100.0L
                          / static_cast<long double>(speedPercent);
    if (v >= static_cast<long double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<long double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(std::llround(v));
}

// Computes 60000 × beatUnit / (4 × tempo × divisions), rounded. For example, 120 beats of a
// quarter (beat unit 4) at 4 divisions give 240000 / 1920 = 125 ms a division.
int millisecondsPerDivisionAt(std::int64_t tempo, std::int64_t beatUnit, std::int64_t divisionsPerQuarter)
{
    return clampToInt(roundedQuotient(static_cast<int128>(60000) * beatUnit,
                                      static_cast<int128>(4) * tempo * divisionsPerQuarter));
}

namespace {

long double quarterMs(const TempoChange &c)
{
    return static_cast<long double>(c.quarterMsNumerator) / static_cast<long double>(c.quarterMsDenominator);
}

// Places order first by measure, then by quarter within the measure.
bool placeBefore(int measure, double position, const TempoChange &c)
{
    return measure < c.measure || (measure == c.measure && position < c.position);
}

// The change in force at a place; null when the map is empty (a score never laid out).
const TempoChange *changeAt(const ScoreTempo &t, int measure, double position, std::size_t *index = nullptr)
{
    const auto &c = t.tempoChanges;
    if (c.empty()) {
        return nullptr;
    }
    // Finds the first change after the place, so the one before it is in force; a change exactly
    // at the place counts as in force there.
    auto it = std::upper_bound(c.begin(), c.end(), std::make_pair(measure, position),
                               [](const std::pair<int, double> &at, const TempoChange &change) {
                                   return placeBefore(at.first, at.second, change);
                               });
    // A place before every change takes the first one, which is the tempo the map starts with.
    const std::size_t i = it == c.begin() ? 0 : std::size_t(it - c.begin()) - 1;
    if (index) {
        *index = i;
    }
    return &c[i];
}

// Without a map, the score's own quarter length serves.
QuarterLength lengthOf(const ScoreTempo &t, const TempoChange *c)
{
    return c ? QuarterLength{c->quarterMsNumerator, c->quarterMsDenominator}
             : QuarterLength{t.quarterMsNumerator, t.quarterMsDenominator};
}

// The holds of one measure (the list is in the order of measures).
std::pair<std::vector<FermataHold>::const_iterator, std::vector<FermataHold>::const_iterator>
holdsOf(const ScoreTempo &t, int measure)
{
    // Needs fermataHolds sorted by measure, as settleTempoChanges leaves it. Only the measure is
    // compared, so the other fields of the key play no part.
    return std::equal_range(t.fermataHolds.begin(), t.fermataHolds.end(), FermataHold{measure, 0, 0, 0},
                            [](const FermataHold &a, const FermataHold &b) { return a.measure < b.measure; });
}

// Whether the pace changes anywhere strictly between from and to of the measure.
bool paceChangesWithin(const ScoreTempo &t, int measure, double from, double to, bool holds)
{
    std::size_t i = 0;
    // Only the change right after the one in force at `from` is looked at. It is the earliest
    // later change, and it alters the pace within the span only if it lies in the same measure
    // before `to`.
    if (changeAt(t, measure, from, &i) && i + 1 < t.tempoChanges.size()) {
        const TempoChange &next = t.tempoChanges[i + 1];
        if (next.measure == measure && next.position < to) {
            return true;
        }
    }
    if (holds) {
        const auto [first, last] = holdsOf(t, measure);
        for (auto h = first; h != last; ++h) {
            // A hold counts only if it overlaps the span by more than a point; merely touching at
            // an end does not count.
            if (std::min(to, h->to) > std::max(from, h->from)) {
                return true;
            }
        }
    }
    return false;
}

// Milliseconds at the written tempo from quarter `from` to quarter `to` of the measure.
long double spanAtWrittenTempo(const ScoreTempo &t, int measure, double from, double to, bool holds)
{
    // A backward span is the forward one negated.
    if (to < from) {
        return -spanAtWrittenTempo(t, measure, to, from, holds);
    }
    std::size_t i = 0;
    const TempoChange *c = changeAt(t, measure, from, &i);
    long double total = 0;
    if (!c) {
        total = (to - from) * static_cast<long double>(t.quarterMsNumerator) / static_cast<long double>(t.quarterMsDenominator);
    } else {
        double at = from;
        for (;;) {
            const TempoChange *next = i + 1 < t.tempoChanges.size() ? &t.tempoChanges[i + 1] : nullptr;
            // Each piece runs at one change's quarter length up to the next change in this
            // measure, or up to `to`. Example: quarters 0 to 4, with a change from 500 to 250 ms
            // at quarter 2, give 2 × 500 + 2 × 250 = 1500 ms.
            const double until = next && next->measure == measure && next->position < to ? next->position : to;
            total += (until - at) * quarterMs(t.tempoChanges[i]);
            if (until >= to) {
                break;
            }
            at = until;
            ++i;
        }
    }
    if (holds) {
        const auto [first, last] = holdsOf(t, measure);
        for (auto h = first; h != last; ++h) {
            const double overlap = std::min(to, h->to) - std::max(from, h->from);
            // A hold's extra time is spread evenly over its note, at the tempo in force where the
            // note starts, so a span covering part of the note gets that share. Example: a hold
            // over quarters 2 to 3 with one extra quarter of 500 ms adds 250 ms to the span from
            // 2.5 to 4.
            if (overlap > 0 && h->to > h->from) {
                const QuarterLength q = lengthOf(t, changeAt(t, measure, h->from));
                total += overlap / (h->to - h->from) * h->extraQuarters * static_cast<long double>(q.numerator)
                         / static_cast<long double>(q.denominator);
            }
        }
    }
    return total;
}

// Applies the same speed rule as divisionsToMilliseconds to milliseconds already summed.
int scaledToSpeed(long double writtenMs, double speedPercent)
{
    if (!(speedPercent > 0) || !std::isfinite(speedPercent)) {
        return INT_MAX;
    }
    const long double v = writtenMs * 100.0L / static_cast<long double>(speedPercent);
    if (v >= static_cast<long double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<long double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(std::llround(v));
}

// Milliseconds between two divisions of a measure: exactly, in whole numbers, where one tempo holds throughout.
int divisionSpan(const Score &score, int measure, int from, int to, std::int64_t divisionsPerQuarter,
                 double speedPercent, bool holds)
{
    const ScoreTempo &t = score.tempo();
    const double a = double(from) / double(divisionsPerQuarter), b = double(to) / double(divisionsPerQuarter);
    // Under one steady tempo the integer path rounds exactly as divisionsToMilliseconds does. Any
    // change or hold in between sends the span through the piecewise sum.
    if (!paceChangesWithin(t, measure, std::min(a, b), std::max(a, b), holds)) {
        const QuarterLength q = lengthOf(t, changeAt(t, measure, std::min(a, b)));
        return divisionsToMilliseconds(to - from, divisionsPerQuarter, q.numerator, q.denominator, speedPercent);
    }
    return scaledToSpeed(spanAtWrittenTempo(t, measure, a, b, holds), speedPercent);
}

// A part's division count is its own, else the score tempo's, else 4; a null part falls through to
// 4.
std::int64_t divisionsOf(const PartCurrentParameters *part)
{
    if (part && part->divisions > 0) {
        return part->divisions;
    }
    const Score *score = part ? part->score : nullptr;
    return score && score->tempo().divisions > 0 ? score->tempo().divisions : 4;
}

} // namespace

QuarterLength quarterAt(const Score &score, int measureIndex, int division)
{
    const ScoreTempo &t = score.tempo();
    // A division is read in the score tempo's divisions (4 when unset), not in any part's.
    const int divisions = t.divisions > 0 ? t.divisions : 4;
    return quarterAtPosition(score, measureIndex, double(division) / divisions);
}

QuarterLength quarterAtPosition(const Score &score, int measureIndex, double quarters)
{
    const ScoreTempo &t = score.tempo();
    return lengthOf(t, changeAt(t, measureIndex, quarters));
}

// The span between two quarter places of one measure; a `from` after `to` gives a negative time.
int spanMilliseconds(const Score &score, int measureIndex, double from, double to, double speedPercent, bool holdFermatas)
{
    return scaledToSpeed(spanAtWrittenTempo(score.tempo(), measureIndex, from, to, holdFermatas), speedPercent);
}

// Time from the measure's start to division d of that part; it is 0 without a part or without its
// score.
int partMilliseconds(const PartCurrentParameters *part, int measureIndex, int d, double speedPercent, bool holdFermatas)
{
    if (!part || !part->score) {
        return 0;
    }
    return divisionSpan(*part->score, measureIndex, 0, d, divisionsOf(part), speedPercent, holdFermatas);
}

int measureMilliseconds(const Measure &measure, double speedPercent, bool holdFermatas)
{
    return partMilliseconds(measure.partParameters, measure.indexInPart, measure.duration, speedPercent, holdFermatas);
}

int noteDelayMilliseconds(const Note &note, double speedPercent, bool holdFermatas)
{
    return noteMilliseconds(note, note.startDuration, speedPercent, holdFermatas);
}

// Counted from the measure's start, so this is the time up to a division of the note's measure.
int noteMilliseconds(const Note &note, int divisions, double speedPercent, bool holdFermatas)
{
    const Measure *m = note.measure();
    return partMilliseconds(note.partParameters, m ? m->indexInPart : 0, divisions, speedPercent, holdFermatas);
}

// The note's own length, from its start to its end, so a tempo change or hold inside the note
// lengthens or shortens it.
int noteLengthMilliseconds(const Note &note, double speedPercent, bool holdFermatas)
{
    const PartCurrentParameters *part = note.partParameters;
    if (!part || !part->score) {
        return 0;
    }
    const Measure *m = note.measure();
    // The end is formed in 64 bits and clamped, so a start near INT_MAX does not wrap.
    const std::int64_t end = std::int64_t(note.startDuration) + note.duration;
    return divisionSpan(*part->score, m ? m->indexInPart : 0, note.startDuration, clampToInt(end), divisionsOf(part),
                        speedPercent, holdFermatas);
}

// Gives points (share of the measure's time, share of its width) for drawing the playback line
// through an unevenly paced measure. The list is empty when one tempo holds throughout, which
// shareOfWidth reads as a straight proportion. The length is taken from the first part's measure.
std::vector<std::pair<double, double>> measurePace(const Score &score, int measureIndex, bool holdFermatas)
{
    std::vector<std::pair<double, double>> pace;
    if (score.parts.empty() || !score.parts.front() || measureIndex < 0
        || std::size_t(measureIndex) >= score.parts.front()->measures.size()) {
        return pace;
    }
    const Measure &m = *score.parts.front()->measures[std::size_t(measureIndex)];
    const double length = double(m.duration) / double(divisionsOf(m.partParameters));
    const ScoreTempo &t = score.tempo();
    // A measure of no length, or one with a steady pace, needs no points.
    if (!(length > 0) || !paceChangesWithin(t, measureIndex, 0, length, holdFermatas)) {
        return pace;
    }
    // The line keeps to the tempo in force and stands on a held note for its hold, then goes on.
    struct Point {
        double quarter;
        long double extraMs; // time standing still at this place
    };
    std::vector<Point> points{{0, 0}};
    std::size_t i = 0;
    // Finds the change in force at the measure's start; the later changes in this measure follow
    // it in the map.
    changeAt(t, measureIndex, 0, &i);
    for (++i; i < t.tempoChanges.size() && t.tempoChanges[i].measure == measureIndex; ++i) {
        if (t.tempoChanges[i].position > 0 && t.tempoChanges[i].position < length) {
            points.push_back({t.tempoChanges[i].position, 0});
        }
    }
    // Each hold adds a point at its note's start that carries its extra time, so the line waits
    // there.
    if (holdFermatas) {
        const auto [first, last] = holdsOf(t, measureIndex);
        for (auto h = first; h != last; ++h) {
            const double at = std::clamp(h->from, 0.0, length);
            const QuarterLength q = lengthOf(t, changeAt(t, measureIndex, h->from));
            points.push_back({at, h->extraQuarters * static_cast<long double>(q.numerator) / q.denominator});
        }
    }
    points.push_back({length, 0});
    // The sort is stable, so points at one quarter keep the order they were added in.
    std::stable_sort(points.begin(), points.end(), [](const Point &a, const Point &b) { return a.quarter < b.quarter; });
    const long double total = spanAtWrittenTempo(t, measureIndex, 0, length, holdFermatas);
    if (!(total > 0)) {
        return pace;
    }
    long double elapsed = 0;
    double previous = 0;
    // Each point gets the share of time reached at it; a hold then adds a second point at the same
    // width and a later time. Example: 4 quarters at 500 ms, with one extra quarter held from
    // quarter 2, give a total of 2500 ms and the points (0, 0), (0.4, 0.5), (0.6, 0.5) and (1, 1).
    for (const Point &p : points) {
        elapsed += spanAtWrittenTempo(t, measureIndex, previous, p.quarter, false);
        previous = p.quarter;
        pace.emplace_back(double(std::min<long double>(1, elapsed / total)), p.quarter / length);
        if (p.extraMs > 0) {
            elapsed += p.extraMs;
            pace.emplace_back(double(std::min<long double>(1, elapsed / total)), p.quarter / length);
        }
    }
    // The last point is pinned to the end, so pieces summed separately from the total still finish
    // at the measure's end.
    pace.back() = {1.0, 1.0};
    return pace;
}

double shareOfWidth(const std::vector<std::pair<double, double>> &pace, double shareOfTime)
{
    // Fewer than two points mean an even pace, so width follows time.
    if (pace.size() < 2) {
        return shareOfTime;
    }
    const double t = std::clamp(shareOfTime, 0.0, 1.0);
    for (std::size_t k = 1; k < pace.size(); ++k) {
        const auto &[t0, x0] = pace[k - 1];
        const auto &[t1, x1] = pace[k];
        if (t <= t1) {
            // Where two points share a time, the later width is taken: the line jumps there
            // instead of dividing by zero.
            return t1 > t0 ? x0 + (x1 - x0) * (t - t0) / (t1 - t0) : x1;
        }
    }
    return 1.0;
}

namespace {

// The exact quarter length a direction sets; false when it sets no tempo.
bool tempoOf(const Direction &d, TempoChange &c)
{
    // A quarter lasts 60000 × beatUnit / (4 × perMinute) ms, times 2/3 for a dotted beat. Example:
    // a dotted quarter at 60 gives 480000000 / 720000, which is 666.67 ms and reduces to 2000/3.
    std::int64_t numerator = 0, denominator = 0;
    if (d.metronomePerMinute > 0 && d.beatUnitValue > 0) {
        c.beatUnit = d.beatUnitValue;
        c.beatUnitDotted = d.beatUnitDotted;
        c.perMinute = d.metronomePerMinute;
        // perMinute beats of a 1/beatUnit note (1.5 times that when dotted): thousandths keep 72.5 exact.
        numerator = 60000LL * d.beatUnitValue * 1000 * (d.beatUnitDotted ? 2 : 1);
        denominator = 4LL * std::llround(d.metronomePerMinute * 1000) * (d.beatUnitDotted ? 3 : 1);
    } else if (d.soundTempo > 0) {
        // A sound tempo counts quarters a minute, so a quarter lasts 60000 / soundTempo ms, again
        // kept in thousandths.
        numerator = 60000LL * 1000;
        denominator = std::llround(d.soundTempo * 1000);
    }
    if (numerator <= 0 || denominator <= 0) {
        return false;
    }
    // Reducing by the gcd keeps the terms small for the 128-bit products that come later.
    const std::int64_t g = std::gcd(numerator, denominator);
    c.quarterMsNumerator = numerator / g;
    c.quarterMsDenominator = denominator / g;
    c.quartersPerMinute = 60000.0 * double(c.quarterMsDenominator) / double(c.quarterMsNumerator);
    return true;
}

bool sameTempo(const TempoChange &a, const TempoChange &b)
{
    // Cross-multiplying makes 500/1 and 1000/2 count as the same tempo.
    return int128(a.quarterMsNumerator) * b.quarterMsDenominator == int128(b.quarterMsNumerator) * a.quarterMsDenominator;
}

} // namespace

// Needs each note's startDuration and each direction's note as layout set them, and the quarter
// length from settleTempo. Both lists are rebuilt from nothing on every call.
void settleTempoChanges(Score &score)
{
    ScoreTempo &t = score.tempo();
    t.tempoChanges.clear();
    t.fermataHolds.clear();

    struct Mark {
        int part;
        TempoChange change;
    };
    std::vector<Mark> marks;
    std::map<int, int> firstPartOf; // measure index -> the first part writing a tempo there
    // A beat measured in quarters from the score's beat type: 1 for /4, 0.5 for /8.
    const double beatQuarters = 4.0 / (t.beatType > 0 ? t.beatType : 4);
    struct Held {
        int measure;
        double from, to, heldTo;
    };
    std::vector<Held> held;
    // The accompaniment's tempo marks count too; numbered after the voices', they give way to them.
    std::vector<const Part *> all;
    for (const auto *list : {&score.parts, &score.accompaniment}) {
        for (const auto &p : *list) {
            all.push_back(p.get());
        }
    }
    for (const Part *p : all) {
        if (!p) {
            continue;
        }
        // Places are counted in quarters, using each part's own divisions.
        const double divisions = double(divisionsOf(p->partParameters));
        for (const auto &m : p->measures) {
            for (const auto &d : m->directions) {
                TempoChange c;
                if (!d || !tempoOf(*d, c)) {
                    continue;
                }
                // A direction stands before the note it belongs to; after the last note it stands at the measure's end.
                const int at = d->note ? d->note->startDuration : m->duration;
                c.measure = m->indexInPart;
                c.position = std::max(0.0, at / divisions);
                marks.push_back({p->partIndex, c});
                // For each measure, firstPartOf keeps the lowest partIndex that writes a tempo
                // there.
                auto [it, added] = firstPartOf.emplace(c.measure, p->partIndex);
                if (!added) {
                    it->second = std::min(it->second, p->partIndex);
                }
            }
            // Fermatas in a part marked instrumental are not held, though its tempo marks still
            // count.
            if (p->instrument == Instrument::instrumental) {
                continue;
            }
            for (const auto &n : m->notes) {
                // Example: a half note from quarter 2 in 4/4 ends at 4 and is held to 5, while an
                // eighth from quarter 1 ends at 1.5 and is held to 2, its own length again.
                if (n && n->fermata != 0 && n->duration > 0 && !n->isGrace) {
                    const double from = n->startDuration / divisions, length = n->duration / divisions;
                    // A note of a beat or more is held a beat longer; a shorter one twice its length.
                    held.push_back({m->indexInPart, from, from + length, from + length + std::min(length, beatQuarters)});
                }
            }
        }
    }

    // Where parts disagree within a measure, the first part's tempo is the one played.
    std::erase_if(marks, [&](const Mark &k) { return firstPartOf[k.change.measure] != k.part; });
    // The sort is stable, so marks at one place stay in the order they were read.
    std::stable_sort(marks.begin(), marks.end(), [](const Mark &a, const Mark &b) {
        return placeBefore(a.change.measure, a.change.position, b.change);
    });
    // The map always begins with the score's own tempo; its measure and position are not set here.
    TempoChange start;
    start.quarterMsNumerator = t.quarterMsNumerator;
    start.quarterMsDenominator = t.quarterMsDenominator;
    start.quartersPerMinute = 60000.0 * double(t.quarterMsDenominator) / double(t.quarterMsNumerator);
    t.tempoChanges.push_back(start);
    const TempoChange *previousMark = nullptr;
    for (const Mark &k : marks) {
        const TempoChange &c = k.change;
        // Two marks at one place: the first one read is the one played.
        if (previousMark && previousMark->measure == c.measure && previousMark->position == c.position) {
            continue;
        }
        previousMark = &c;
        if (c.measure == 0 && c.position == 0) {
            // The tempo at the very start is the score's own, as the first mark says.
            t.tempoChanges.front() = c;
            continue;
        }
        // A mark that repeats the tempo in force adds nothing.
        if (sameTempo(c, t.tempoChanges.back())) {
            continue;
        }
        // A mark at the exact place of the last change replaces it instead of adding a second
        // entry.
        if (t.tempoChanges.back().measure == c.measure && t.tempoChanges.back().position == c.position) {
            t.tempoChanges.back() = c;
        } else {
            t.tempoChanges.push_back(c);
        }
    }

    // Holds that overlap in a measure are one: the music goes on after the longest.
    std::sort(held.begin(), held.end(), [](const Held &a, const Held &b) {
        return a.measure != b.measure ? a.measure < b.measure : a.from < b.from;
    });
    std::vector<Held> merged;
    for (const Held &h : held) {
        // Since holds are sorted by measure and start, one that starts before the merged hold's
        // end joins it. Example: fermatas on a half note from 0 to 2 (held to 3) and on a quarter
        // from 1 to 2 (held to 3) become one hold from 0 to 2, held to 3.
        if (!merged.empty() && merged.back().measure == h.measure && h.from < merged.back().to) {
            Held &m = merged.back();
            m.to = std::max(m.to, h.to);
            m.heldTo = std::max(m.heldTo, h.heldTo);
        } else {
            merged.push_back(h);
        }
    }
    for (const Held &h : merged) {
        // Only the extra time past the notes' end is kept, as extraQuarters.
        if (h.heldTo > h.to) {
            t.fermataHolds.push_back({h.measure, h.from, h.to, h.heldTo - h.to});
        }
    }
}

// Copies the score's time signature, tempo and divisions into its tempo. Where the score gives
// none it puts in 4/4, a quarter at 60 and 4 divisions, with one log line for each, then sets the
// exact quarter length that settleTempoChanges starts from.
void settleTempo(Score &score)
{
    const Score &s = score;
    ScoreTempo &t = score.tempo();
    int &beats = t.beats;
    int &beatType = t.beatType;
    int &perMinute = t.perMinute;
    int &beatUnit = t.beatUnit;
    int &soundTempo = t.soundTempo;
    int &divisions = t.divisions;
    beats = s.beats;
    beatType = s.beatType;
    if (beats == 0 || beatType == 0) {
        beats = 4;
        beatType = 4;
        logLine(QStringLiteral("initCurrentTempo: beats,beatType set to 4,4 "));
    }
    perMinute = s.perMinute;
    beatUnit = s.beatUnit;
    soundTempo = s.soundTempo;
    // A metronome mark with both values, or a sound tempo alone, is enough; when both are lacking,
    // all three values are set.
    if ((beatUnit == 0 || perMinute == 0) && soundTempo == 0) {
        perMinute = 60;
        beatUnit = 4;
        soundTempo = 60;
        logLine(QStringLiteral("initCurrentTempo: perMinute,beatType,tempo set to 60,4,60 "));
    }
    divisions = s.divisions;
    if (divisions == 0) {
        divisions = 4;
        logLine(QStringLiteral("initCurrentTempo: divisions set to 4 "));
    }
    t.millisecondsPerDivision = millisecondsPerDivision(t);
    // The metronome takes precedence over a sound tempo: a quarter at 120 gives 240000 / 480 = 500
    // ms, left unreduced.
    if (perMinute > 0 && beatUnit > 0) {
        t.quarterMsNumerator = 60000LL * beatUnit;
        t.quarterMsDenominator = 4LL * perMinute;
    } else if (soundTempo > 0) {
        t.quarterMsNumerator = 60000;
        t.quarterMsDenominator = soundTempo;
    } else {
        // Reached only when a value read is below zero; a quarter then lasts a second.
        t.quarterMsNumerator = 1000;
        t.quarterMsDenominator = 1;
    }
}

// Whole milliseconds per division, taken from the metronome first, then the sound tempo, then a
// quarter at 60. The value 500 is returned only when divisions are not positive.
int millisecondsPerDivision(const ScoreTempo &t)
{
    const int perMinute = t.perMinute, beatUnit = t.beatUnit, soundTempo = t.soundTempo, divisions = t.divisions;
    if (perMinute > 0 && beatUnit > 0 && divisions > 0) {
        return millisecondsPerDivisionAt(perMinute, beatUnit, divisions);
    }
    if (soundTempo > 0 && divisions > 0) {
        // A sound tempo counts quarters a minute.
        return millisecondsPerDivisionAt(soundTempo, 4, divisions);
    }
    if (divisions > 0) {
        return millisecondsPerDivisionAt(60, 4, divisions);
    }
    return 500;
}

#include "core/layout/timing.h"

#include "core/model/music_model.h"
#include "core/base/logging.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

// Tempo products of real scores leave 64 bits (10080 divisions times a minute in
// milliseconds times a speed), so the exact quotients are formed in 128 bits.
__extension__ typedef __int128 int128;

// Half-away-from-zero rounding of n / d for d > 0.
std::int64_t roundedQuotient(int128 n, int128 d)
{
    const bool negative = n < 0;
    if (negative) {
        n = -n;
    }
    int128 q = (2 * n + d) / (2 * d);
    if (negative) {
        q = -q;
    }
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

int divisionsToMilliseconds(int divisions, std::int64_t divisionsPerQuarter, std::int64_t quarterMsNumerator,
                            std::int64_t quarterMsDenominator, double speedPercent)
{
    if (!(speedPercent > 0) || !std::isfinite(speedPercent)) {
        return INT_MAX;
    }
    const int128 numerator = static_cast<int128>(divisions) * quarterMsNumerator;
    const int128 denominator = static_cast<int128>(quarterMsDenominator) * divisionsPerQuarter;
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

int millisecondsPerDivisionAt(std::int64_t tempo, std::int64_t beatUnit, std::int64_t divisionsPerQuarter)
{
    return clampToInt(roundedQuotient(static_cast<int128>(60000) * beatUnit,
                                      static_cast<int128>(4) * tempo * divisionsPerQuarter));
}

QuarterLength quarterAt(const Score &score, int measureIndex, int division)
{
    // One tempo for the whole score for now: the first one written.
    (void)measureIndex;
    (void)division;
    const ScoreTempo &t = score.tempo();
    return {t.quarterMsNumerator, t.quarterMsDenominator};
}

int partMilliseconds(const PartCurrentParameters *part, int measureIndex, int d, double speedPercent)
{
    if (!part || !part->score) {
        return 0;
    }
    const ScoreTempo &sp = part->score->tempo();
    std::int64_t divs = part->divisions;
    if (divs <= 0) {
        divs = sp.divisions > 0 ? sp.divisions : 4;
    }
    const QuarterLength q = quarterAt(*part->score, measureIndex, 0);
    return divisionsToMilliseconds(d, divs, q.numerator, q.denominator, speedPercent);
}

int measureMilliseconds(const Measure &measure, double speedPercent)
{
    return partMilliseconds(measure.partParameters, measure.indexInPart, measure.duration, speedPercent);
}

int noteDelayMilliseconds(const Note &note, double speedPercent)
{
    return noteMilliseconds(note, note.startDuration, speedPercent);
}

int noteMilliseconds(const Note &note, int divisions, double speedPercent)
{
    const Measure *m = note.measure();
    return partMilliseconds(note.partParameters, m ? m->indexInPart : 0, divisions, speedPercent);
}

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
    if (perMinute > 0 && beatUnit > 0) {
        t.quarterMsNumerator = 60000LL * beatUnit;
        t.quarterMsDenominator = 4LL * perMinute;
    } else if (soundTempo > 0) {
        t.quarterMsNumerator = 60000;
        t.quarterMsDenominator = soundTempo;
    } else {
        t.quarterMsNumerator = 1000;
        t.quarterMsDenominator = 1;
    }
}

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

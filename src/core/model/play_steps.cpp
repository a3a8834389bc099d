/*
 * Stores the order of play as steps and answers per-measure questions from look-up tables built by
 * index(). The tables are a counting sort of the step indices by measure (_offsets, _stepsOf), a
 * per-step run end, and a flag for any jump. Queries read only those tables, so index() must run
 * again after steps or measureCount change. Before it runs, timesPlayed gives 0, so firstStepOf
 * and lastStepOf give -1.
 */
#include "core/model/play_steps.h"

#include "core/model/music_model.h"

#include <algorithm>
#include <cstddef>

// ---------------------------------------------------------------- PlayOrder

PlayOrder PlayOrder::straight(int measureCount)
{
    PlayOrder o;
    // A negative count is clamped to 0, which gives an empty order.
    o.measureCount = std::max(0, measureCount);
    o.steps.reserve(std::size_t(o.measureCount));
    for (int m = 0; m < o.measureCount; ++m) {
        o.steps.push_back({m, 1});
    }
    // The queries read the tables, not steps, so they must be filled before the order is returned.
    o.index();
    return o;
}

void PlayOrder::index()
{
    const std::size_t n = std::size_t(std::max(0, measureCount));
    _offsets.assign(n + 1, 0);
    for (const PlayStep &s : steps) {
        // A step whose measure is outside 0..n-1 stays in steps but is left out of the per-measure
        // tables.
        if (s.measure >= 0 && std::size_t(s.measure) < n) {
            ++_offsets[std::size_t(s.measure) + 1];
        }
    }
    // Prefix sums: _offsets[m] is where measure m's steps begin. For measures played 1, 2 and 1
    // times, the counts 0,1,2,1 become 0,1,3,4.
    for (std::size_t m = 0; m < n; ++m) {
        _offsets[m + 1] += _offsets[m];
    }
    _stepsOf.assign(std::size_t(_offsets[n]), 0);
    // The steps are walked in order, so each measure's group comes out ascending, which passAt's
    // lower_bound and firstStepOf rely on.
    std::vector<int> fill(_offsets.begin(), _offsets.end() - 1);
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const int m = steps[s].measure;
        if (m >= 0 && std::size_t(m) < n) {
            _stepsOf[std::size_t(fill[std::size_t(m)]++)] = int(s);
        }
    }
    _runEnd.assign(steps.size(), 0);
    // The walk goes backwards so that _runEnd[s + 1] is already set. continuesAfter is false at
    // the last step, so s + 1 is never read past the end.
    for (std::size_t s = steps.size(); s-- > 0;) {
        _runEnd[s] = continuesAfter(int(s)) ? _runEnd[s + 1] : steps[s].measure;
    }
    // Any difference in count, or any step s that does not play measure s, counts as a jump.
    _jumps = steps.size() != n;
    for (std::size_t s = 0; s < steps.size() && !_jumps; ++s) {
        _jumps = steps[s].measure != int(s);
    }
}

int PlayOrder::firstStepOf(int measure) const
{
    return timesPlayed(measure) > 0 ? _stepsOf[std::size_t(_offsets[std::size_t(measure)])] : -1;
}

int PlayOrder::lastStepOf(int measure) const
{
    return timesPlayed(measure) > 0 ? _stepsOf[std::size_t(_offsets[std::size_t(measure) + 1] - 1)] : -1;
}

int PlayOrder::timesPlayed(int measure) const
{
    // This also gives 0 when index() has not filled _offsets.
    if (measure < 0 || std::size_t(measure) + 1 >= _offsets.size()) {
        return 0;
    }
    return _offsets[std::size_t(measure) + 1] - _offsets[std::size_t(measure)];
}

int PlayOrder::passAt(int measure, int from) const
{
    const int times = timesPlayed(measure);
    if (times == 0) {
        return 0;
    }
    const auto begin = _stepsOf.begin() + _offsets[std::size_t(measure)];
    const auto end = begin + times;
    // Example: a measure played at steps 2 and 7. From 5 the search finds step 7 and gives pass 2.
    // From 8 it finds nothing and gives times, 2.
    const auto it = std::lower_bound(begin, end, from);
    // The steps of one measure are its passes in order: the k-th is pass k.
    return it == end ? times : int(it - begin) + 1;
}

bool PlayOrder::continuesAfter(int s) const
{
    // This is false when a measure repeats itself straight away (m followed by m) as well as at
    // any other jump.
    return s >= 0 && std::size_t(s) + 1 < steps.size() && steps[std::size_t(s) + 1].measure == steps[std::size_t(s)].measure + 1;
}

int PlayOrder::straightRunEnd(int s) const
{
    if (s < 0 || std::size_t(s) >= _runEnd.size()) {
        return -1;
    }
    return _runEnd[std::size_t(s)];
}

std::vector<QString> PlayOrder::measureNumbers(const Score &score) const
{
    std::vector<QString> out;
    // The numbers come from the first part only, and the result is empty when there is none.
    if (score.parts.empty() || !score.parts.front()) {
        return out;
    }
    const auto &measures = score.parts.front()->measures;
    out.reserve(steps.size());
    for (const PlayStep &s : steps) {
        // A step whose measure the first part lacks gets an empty number, so the result stays
        // aligned with steps.
        out.push_back(s.measure >= 0 && std::size_t(s.measure) < measures.size() ? measures[std::size_t(s.measure)]->number
                                                                                  : QString());
    }
    return out;
}


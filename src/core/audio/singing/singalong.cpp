#include "core/audio/singing/singalong.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

SingAlongSession::SingAlongSession(const Part &part, double speedPercent, bool holdFermatas)
    : _notes(writtenNotes(part, speedPercent, holdFermatas)),
      _measureStartMs(measureStartsMs(part, speedPercent, holdFermatas))
{
}

void SingAlongSession::measureScheduled(int index, AudioFrame startFrame, AudioFrame lengthFrames)
{
    if (index < 0 || index + 1 >= int(_measureStartMs.size()) || lengthFrames <= 0) {
        return;
    }
    // Steps come in order of their start; a restart after a pause may come earlier than the last.
    while (!_schedule.empty() && _schedule.back().start >= startFrame) {
        _schedule.pop_back();
    }
    _schedule.push_back({index, startFrame, lengthFrames, ++_rounds});
}

const WrittenNote *SingAlongSession::noteAt(double scoreMs) const
{
    const auto it = std::upper_bound(_notes.begin(), _notes.end(), scoreMs,
                                     [](double t, const WrittenNote &n) { return t < n.startMs; });
    if (it == _notes.begin()) {
        return nullptr;
    }
    const WrittenNote &n = *(it - 1);
    return scoreMs < n.endMs ? &n : nullptr;
}

std::vector<SungPoint> SingAlongSession::add(const std::vector<ClockedPitch> &estimates)
{
    std::vector<SungPoint> added;
    for (const ClockedPitch &e : estimates) {
        const auto it = std::upper_bound(_schedule.begin(), _schedule.end(), e.frame,
                                         [](AudioFrame f, const Scheduled &s) { return f < s.start; });
        if (it == _schedule.begin()) {
            continue;
        }
        const Scheduled &s = *(it - 1);
        if (e.frame >= s.start + s.length) {
            continue;
        }
        SungPoint p;
        p.measureIndex = s.index;
        p.fraction = double(e.frame - s.start) / double(s.length);
        const double from = _measureStartMs[size_t(s.index)];
        const double to = _measureStartMs[size_t(s.index) + 1];
        p.scoreMs = from + p.fraction * (to - from);
        p.midi = e.midi;
        p.round = s.round;
        p.clear = e.clear && e.midi > 0;
        if (const WrittenNote *n = noteAt(p.scoreMs)) {
            p.writtenMidi = n->midi;
        }
        if (p.clear && p.writtenMidi > 0) {
            const double cents = std::abs(p.midi - p.writtenMidi) * 100;
            p.accuracy = cents <= inTuneCents ? SungAccuracy::inTune
                         : cents <= nearCents ? SungAccuracy::near
                                              : SungAccuracy::off;
        } else {
            // Singing in a rest is off; silence draws nothing.
            p.accuracy = p.clear ? SungAccuracy::off : SungAccuracy::silent;
        }
        _points.push_back(p);
        added.push_back(p);
    }
    return added;
}

Grading SingAlongSession::grade() const
{
    // A measure sung more than once (a loop, a repeat) counts as it was sung last.
    std::map<int, int> lastRound;
    for (const SungPoint &p : _points) {
        int &r = lastRound[p.measureIndex];
        r = std::max(r, p.round);
    }
    // The estimates on the straight timeline, in order, as a take would give them.
    std::vector<PitchEstimate> estimates;
    estimates.reserve(_points.size());
    for (const SungPoint &p : _points) {
        if (p.round == lastRound[p.measureIndex]) {
            estimates.push_back({p.scoreMs, p.midi, p.clear});
        }
    }
    std::stable_sort(estimates.begin(), estimates.end(),
                     [](const PitchEstimate &a, const PitchEstimate &b) { return a.timeMs < b.timeMs; });
    if (estimates.empty()) {
        return gradeTake({}, {});
    }
    // The notes of the measures the music reached count (played in full: a pause lets the measure end).
    std::set<int> played;
    for (const Scheduled &m : _schedule) {
        played.insert(m.index);
    }
    std::vector<WrittenNote> reached;
    for (const WrittenNote &n : _notes) {
        if (played.count(n.measureIndex)) {
            reached.push_back(n);
        }
    }
    return gradeTake(reached, estimates);
}

void SingAlongSession::clear()
{
    _schedule.clear();
    _points.clear();
}

/*
 * Grades one sung take against one part. writtenNotes walks the part's measures, timing each
 * measure from measureStartsMs and each note from the timing helpers, joining ties and marking
 * repeated pitches as having no onset of their own. gradeTake then takes those notes with pitch
 * estimates sorted by timeMs. For each note it searches that list in time windows shifted by
 * offsetMs, giving a median sung pitch, cents off and an onset error. It also builds totals,
 * medians and a count of misses per measure.
 */
#include "core/audio/singing/grading.h"

#include "core/layout/timing.h"
#include <algorithm>
#include <cmath>
#include <map>

namespace {

std::optional<double> median(std::vector<double> v)
{
    if (v.empty()) {
        return std::nullopt;
    }
    const size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + long(mid), v.end());
    double m = v[mid];
    // After nth_element every element before mid is no greater than v[mid], so the largest of them
    // is the other middle value: {4,1,3,2} gives v[2]=3 and max 2, so 2.5.
    if (v.size() % 2 == 0) {
        m = (m + *std::max_element(v.begin(), v.begin() + long(mid))) / 2;
    }
    return m;
}

// The estimates whose time lies in [from, to), found by binary search.
std::pair<size_t, size_t> within(const std::vector<PitchEstimate> &e, double from, double to, double offsetMs)
{
    // The bounds need e sorted by timeMs; the range is half-open and moved by offsetMs into take
    // time.
    const auto lo = std::lower_bound(e.begin(), e.end(), from + offsetMs,
                                     [](const PitchEstimate &p, double t) { return p.timeMs < t; });
    const auto hi = std::lower_bound(lo, e.end(), to + offsetMs,
                                     [](const PitchEstimate &p, double t) { return p.timeMs < t; });
    return {size_t(lo - e.begin()), size_t(hi - e.begin())};
}

// Near means heard and within one semitone either way.
bool near(const PitchEstimate &p, int midi) { return p.heard() && std::abs(p.midi - midi) <= 1.0; }

// The speed the times are taken at: the written tempo for a speed that plays nothing.
double gradingSpeed(double speedPercent) { return speedPercent > 0 ? speedPercent : 100.0; }

} // namespace

std::vector<double> measureStartsMs(const Part &part, double speedPercent, bool holdFermatas)
{
    const double speed = gradingSpeed(speedPercent);
    // Each measure adds its end, so two 2000 ms measures give {0, 2000, 4000}.
    std::vector<double> starts{0};
    starts.reserve(part.measures.size() + 1);
    for (const auto &m : part.measures) {
        starts.push_back(starts.back() + measureMilliseconds(*m, speed, holdFermatas));
    }
    return starts;
}

std::vector<WrittenNote> writtenNotes(const Part &part, double speedPercent, bool holdFermatas)
{
    std::vector<WrittenNote> out;
    const double speed = gradingSpeed(speedPercent);
    const std::vector<double> measureStarts = measureStartsMs(part, speedPercent, holdFermatas);
    bool tieOpen = false;
    size_t measureNo = 0;
    for (const auto &measure : part.measures) {
        const double measureStart = measureStarts[measureNo++];
        for (const auto &notePtr : measure->notes) {
            const Note &note = *notePtr;
            // Grace notes, later chord members and other sub-voices are dropped without touching
            // tieOpen.
            if (note.isGrace || note.chordPrevious || note.subVoiceNo != 1) {
                continue;
            }
            const double start = measureStart + noteDelayMilliseconds(note, speed, holdFermatas);
            // A note under a fermata is sung (and graded) over its held length.
            const double length = noteLengthMilliseconds(note, speed, holdFermatas);
            // A rest or unpitched note breaks any open tie; it still had its start and length
            // computed, but produces no note.
            if (note.isRest || note.isUnpitched || !note.pitch) {
                tieOpen = false;
                continue;
            }
            int midi = 0;
            try {
                midi = note.soundMidiIdentity();
            } catch (const std::exception &) {
                continue;
            }
            // A tie continued on the same pitch lengthens the previous note rather than adding
            // one.
            if (tieOpen && note.tieStopPart && !out.empty() && out.back().midi == midi) {
                out.back().endMs = start + length;
            } else {
                // The same pitch starting within 1 ms of the previous note's end gets onsetHeard
                // false.
                const bool sameAsBefore =
                    !out.empty() && out.back().midi == midi && std::abs(out.back().endMs - start) < 1.0;
                out.push_back({measure->indexInPart, measure->number, midi, start, start + length, !sameAsBefore});
            }
            tieOpen = note.tieStartPart != nullptr;
        }
    }
    return out;
}

Grading gradeTake(const std::vector<WrittenNote> &notes, const std::vector<PitchEstimate> &e, double offsetMs)
{
    Grading g;
    std::vector<double> cents, onsets;
    std::map<int, int> misses;
    for (size_t i = 0; i < notes.size(); ++i) {
        const WrittenNote &n = notes[i];
        NoteGrade grade{n, {}, {}, {}, false};
        const double length = n.endMs - n.startMs;
        // The middle of the note: a singer reaches the pitch a little after the
        // written start and leaves it a little before the end.
        const double from = n.startMs + std::min(100.0, 0.25 * length);
        const double to = n.endMs - std::min(40.0, 0.15 * length);
        const auto [a, b] = within(e, from, to, offsetMs);
        std::vector<double> pitches;
        for (size_t k = a; k < b; ++k) {
            if (e[k].voiced()) {
                pitches.push_back(e[k].midi);
            }
        }
        // A few stray estimates in a silent stretch are not singing.
        if (b > a && pitches.size() * 5 >= (b - a) * 2) {
            grade.sungMidi = median(pitches);
            // Sung 60.3 against written 60 gives 30 cents, which is in tune.
            grade.centsOff = (*grade.sungMidi - n.midi) * 100.0;
            grade.inTune = std::abs(*grade.centsOff) <= inTuneCents;
        }
        if (n.onsetHeard && grade.sungMidi) {
            // The first moment from which the sung pitch stays near the written
            // one for 30 ms, searched around the written start but not before
            // the previous note's middle.
            double searchFrom = n.startMs - 250;
            if (i > 0) {
                searchFrom = std::max(searchFrom, (notes[i - 1].startMs + notes[i - 1].endMs) / 2);
            }
            const double searchTo = std::min(n.startMs + 300, n.endMs);
            const auto [s, t] = within(e, searchFrom, searchTo, offsetMs);
            for (size_t k = s; k < t; ++k) {
                // Four consecutive near estimates are needed; the later three may lie past
                // searchTo. The found time is taken back to score time.
                if (k + 3 < e.size() && near(e[k], n.midi) && near(e[k + 1], n.midi) && near(e[k + 2], n.midi) &&
                    near(e[k + 3], n.midi)) {
                    grade.onsetErrorMs = e[k].timeMs - offsetMs - n.startMs;
                    break;
                }
            }
        }
        ++g.summary.notes;
        if (grade.sungMidi) {
            ++g.summary.sung;
            cents.push_back(*grade.centsOff);
        }
        if (grade.inTune) {
            ++g.summary.inTune;
        }
        // A note with no sung pitch is never in tune, so it counts as a miss.
        bool missed = !grade.inTune;
        if (grade.onsetErrorMs) {
            onsets.push_back(*grade.onsetErrorMs);
            if (*grade.onsetErrorMs > lateOrEarlyMs) {
                ++g.summary.late;
                missed = true;
            } else if (*grade.onsetErrorMs < -lateOrEarlyMs) {
                ++g.summary.early;
                missed = true;
            }
        }
        if (missed) {
            ++misses[n.measureIndex];
        }
        g.notes.push_back(grade);
    }
    // A part with no notes gives 0% rather than a division by zero.
    g.summary.inTunePercent = g.summary.notes ? 100.0 * g.summary.inTune / g.summary.notes : 0;
    g.summary.medianCentsOff = median(cents);
    g.summary.medianOnsetMs = median(onsets);
    std::vector<std::pair<int, int>> worst(misses.begin(), misses.end());
    // The map yields measures in ascending index order and the sort is stable, so among equal miss
    // counts the earlier measure comes first; only the top five are kept.
    std::stable_sort(worst.begin(), worst.end(), [](const auto &x, const auto &y) { return x.second > y.second; });
    if (worst.size() > 5) {
        worst.resize(5);
    }
    g.summary.worstMeasures = worst;
    return g;
}

#include "core/layout/score_layout.h"

#include "core/layout/accidentals.h"

#include "core/layout/timing.h"
#include "core/model/music_model.h"
#include "core/base/logging.h"
#include "core/base/read_problem.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

QString numText(double v) { return QString::number(v); }
QString numText(int v) { return QString::number(v); }

// Durations are ints in the model; sums that leave that range are refused
// rather than wrapped round.
int checkedInt(std::int64_t v, const char *what)
{
    if (v > INT_MAX || v < INT_MIN) {
        throw ReadProblemError(ReadProblem::tooLong, QString::fromUtf8(what) + QStringLiteral(" is too large: ")
                                                         + QString::number(static_cast<long long>(v)));
    }
    return static_cast<int>(v);
}

int clampToInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); }

int measureIndexOf(const Note *note)
{
    const Measure *m = note ? note->measure() : nullptr;
    return m ? m->indexInPart : 0;
}

// The layout of one score. It carries what the layout passes from note to
// note: the running volume and the hairpin's change, grace notes waiting for
// their main note, and how far the measure's notes reach. Where each note
// starts in its measure the reader has said (it follows backup and forward).
// The volume runs on from measure to measure and part to part.
class ScoreLayout {
public:
    explicit ScoreLayout(Score &score) : score(score) {}

    void run();

private:
    // Tempo and spacing of a part (its unset tempo values from the score).
    void settlePartTempo(Part &part);
    // Widens the measures whose syllables would run into each other (every part's, alike) and
    // moves what follows; beams are placed again.
    void widenForLyrics();
    // Room between the staves for fermatas: over a lower staff (below the lyrics above it), and under a staff.
    void makeRoomForFermatas();
    // Vertical room of a part: how far heads and stems reach above and below.
    void measureVerticalRoom(Part &part);
    void placeNoteVertically(Part &part, Note &note);
    void reachOf(Part &part, int staffPosition, int stemDirection);
    void layOutPart(Part &part);
    void layOutMeasure(Part &part, Measure &measure);
    void layOutNote(Measure &measure, Note &note);
    // Numbers the notes of a chord from the highest down (sub-voice 1 the highest).
    void numberChordVoices(Note &second);
    void placeGraces(Measure &measure, std::int64_t start, NoteType type, int mainDuration);
    // Times the accompaniment's notes as the voices' are (not drawn: its places follow the first
    // part's measures); a part that cannot be laid out is left out of it (logged).
    void layOutAccompaniment();
    void layOutAccompanimentPart(Part &part);

    Score &score;
    // Laying out a part of the accompaniment: it keeps to the voices' measures and adds nothing to the drawing.
    bool accompanimentPass = false;
    int currentVolume = 65;
    int wedgeVolumeChange = 0;
    std::vector<Note *> graces;
    // The furthest point the notes of the measure being laid out reach.
    std::int64_t measureReach = 0;
};

void ScoreLayout::run()
{
    settleTempo(score);
    makeRoomForFermatas();
    for (const auto &p : score.parts) {
        p->scoreTempo = &score.tempo();
        settlePartTempo(*p);
        measureVerticalRoom(*p);
    }
    for (const auto &p : score.parts) {
        p->scoreTempo = &score.tempo();
        layOutPart(*p);
        settleShownAccidentals(*p);
    }
    score.endHorPos = score.width;
    widenForLyrics();
    layOutAccompaniment();
    // The tempo map needs every note in its place.
    settleTempoChanges(score);
}

namespace {

// Syllables are drawn centred under their heads; a letter of the lyrics is about this wide.
constexpr double lyricLetterWidth = 8.5;
constexpr double syllableGap = 8, hyphenGap = 14;
// No measure is widened more than this for its lyrics.
constexpr double maxLyricWidening = 4;

double syllableWidth(const Lyric &lyric) { return lyricLetterWidth * double(lyric.text.size()); }

bool joinedByHyphen(const Lyric &lyric)
{
    return lyric.syllabic == LyricSyllabic::begin || lyric.syllabic == LyricSyllabic::middle;
}

} // namespace

void ScoreLayout::widenForLyrics()
{
    const std::size_t count = score.measureEndPositions.size();
    if (count == 0) {
        return;
    }
    const auto startOf = [&](std::size_t i) { return i == 0 ? 0.0 : score.measureEndPositions[i - 1]; };
    std::vector<double> factor(count, 1.0);
    for (const auto &p : score.parts) {
        // The syllable before, per verse: its note's place and measure, and how far it reaches right.
        struct Before {
            std::size_t measure = 0;
            double x = -1;
            double reach = 0;
        };
        std::vector<Before> before;
        for (const auto &m : p->measures) {
            const auto i = static_cast<std::size_t>(m->indexInPart);
            if (i >= count) {
                break;
            }
            std::vector<const Note *> sung;
            for (const auto &n : m->notes) {
                if (!n->lyrics.empty() && !n->isGrace) {
                    sung.push_back(n.get());
                }
            }
            std::stable_sort(sung.begin(), sung.end(), [](const Note *a, const Note *b) { return a->horPos < b->horPos; });
            for (const Note *n : sung) {
                for (std::size_t k = 0; k < n->lyrics.size(); ++k) {
                    if (before.size() <= k) {
                        before.resize(k + 1);
                    }
                    const double half = syllableWidth(n->lyrics[k]) / 2;
                    Before &b = before[k];
                    if (b.x >= 0) {
                        const double needed = b.reach + half;
                        if (b.measure == i && n->horPos > b.x) {
                            factor[i] = std::max(factor[i], needed / (n->horPos - b.x));
                        } else if (b.measure + 1 == i) {
                            // Over the bar line: the measure before gives what this one's start lacks.
                            const double tail = score.measureEndPositions[b.measure] - b.x;
                            const double head = n->horPos - startOf(i);
                            if (tail > 0 && head + tail < needed) {
                                factor[b.measure] = std::max(factor[b.measure], (needed - head) / tail);
                            }
                        }
                    }
                    b = {i, n->horPos, half + (joinedByHyphen(n->lyrics[k]) ? hyphenGap : syllableGap)};
                }
            }
        }
    }
    bool widened = false;
    for (double &f : factor) {
        f = std::min(f, maxLyricWidening);
        widened = widened || f > 1.0 + 1e-9;
    }
    if (!widened) {
        return;
    }
    std::vector<double> starts(count), ends(count);
    for (std::size_t i = 0; i < count; ++i) {
        starts[i] = i == 0 ? 0.0 : ends[i - 1];
        ends[i] = starts[i] + (score.measureEndPositions[i] - startOf(i)) * factor[i];
    }
    score.width = 0;
    for (const auto &p : score.parts) {
        p->width = 0;
        for (const auto &m : p->measures) {
            const auto i = static_cast<std::size_t>(m->indexInPart);
            if (i >= count) {
                break;
            }
            const double from = m->horPos, f = factor[i];
            const auto moved = [&](double x) { return starts[i] + (x - from) * f; };
            for (const auto &n : m->notes) {
                n->horPos = moved(n->horPos);
                n->endHorPos = moved(n->endHorPos);
                n->width *= f;
            }
            m->horPos = starts[i];
            m->width *= f;
            m->endHorPos = m->horPos + m->width;
            if (p->partIndex == 0) {
                // The first part's measures end exactly where the score says they do.
                m->endHorPos = ends[i];
                m->width = ends[i] - starts[i];
            }
            p->width = m->endHorPos;
        }
        p->endHorPos = p->horPos + p->width;
        score.width = std::max(score.width, p->width);
        for (Beam *beam : p->beamsInOrder) {
            placeBeam(*beam, *p);
        }
    }
    score.measureEndPositions = ends;
    score.endHorPos = score.width;
    score.measuresWidenedForLyrics = true;
}

void ScoreLayout::makeRoomForFermatas()
{
    // A fermata stands about 30 px over its staff, clear of the measure numbers (and of the lyrics of
    // the staff above, drawn a little taller than the room they are given); one under
    // the staff needs about 18 px before the lyrics.
    constexpr double roomOver = 38, roomUnder = 24;
    for (const auto &p : score.parts) {
        for (const auto &m : p->measures) {
            for (const auto &n : m->notes) {
                if (n->fermata > 0 && p->partIndex > 0 && !(n->voice >= 2 && n->stemDirection < 0)) {
                    // Over a note (or its stem) high above the staff it stands higher still.
                    double reach = 10; // a rest's top under the staff's top line
                    if (!n->isRest) {
                        const int position = static_cast<int>(n->baseTone) - clefOffset(p->partParameters->clef);
                        reach = (9 - position) * halfSpace - 12;
                        if (n->stemDirection == 1 && n->noteType != NoteType::whole) {
                            reach -= stemLength - 6;
                        }
                    }
                    score.maxSpaceBelow = std::max({score.maxSpaceBelow, roomOver, roomOver - 13 - reach});
                } else if (n->fermata != 0 && (n->fermata < 0 || (n->voice >= 2 && n->stemDirection < 0))) {
                    score.maxSpaceAbove = std::max(score.maxSpaceAbove, roomUnder);
                }
            }
        }
    }
}

void ScoreLayout::settlePartTempo(Part &part)
{
    const Score &s = score;
    if (part.beats == 0) part.beats = s.beats;
    if (part.beatType == 0) part.beatType = s.beatType;
    if (part.perMinute == 0) part.perMinute = s.perMinute;
    if (part.beatUnit == 0) part.beatUnit = s.beatUnit;
    if (part.soundTempo == 0) part.soundTempo = s.soundTempo;
    if (part.divisions == 0) part.divisions = s.divisions;

    // Scores of many short notes are spaced wider (counted over all parts).
    const auto &count = s.noteTypeCount;
    const double w = count[0], h = count[1], q = count[2], e = count[3], x = count[4];
    const double total = w + h + q + e + x;
    double factor = 1.7;
    if (total > 0) {
        if (x / total > 0.2) {
            factor = 3.2;
        } else if (e / total > 0.2) {
            factor = 2.8;
        } else if ((e + x) / total > 0.2) {
            factor = 1.6;
        } else if ((e + x) / total < 0.1) {
            factor = 1.5;
        }
    }
    // A document that never says its divisions counts four to the quarter, as the tempo does.
    int divs = part.divisions > 0 ? part.divisions : s.tempo().divisions;
    if (divs <= 0) {
        divs = 4;
    }
    part.partParameters->divisions = divs;
    part.partParameters->sizePerDivision = 30.0 / divs * factor;
    if (part.scoreTempo && part.scoreTempo->sizePerDivision == 0) {
        part.scoreTempo->sizePerDivision = part.partParameters->sizePerDivision;
    }
}

void ScoreLayout::measureVerticalRoom(Part &part)
{
    part.lowerExtent = staffHeight;
    part.upperExtent = 0;
    part.maxLyricLines = 0;
    try {
        for (const auto &m : part.measures) {
            for (const auto &n : m->notes) {
                placeNoteVertically(part, *n);
            }
        }
        part.spaceAbove = part.upperExtent > 0 ? 6 : 6 - part.upperExtent;
        score.maxSpaceAbove = std::max(score.maxSpaceAbove, part.spaceAbove);
        part.lyricsHeight = part.maxLyricLines * 11.0;
        part.spaceBelow = part.lowerExtent - staffHeight + 8;
        score.maxSpaceBelow = std::max(score.maxSpaceBelow, part.spaceBelow);
        // All parts share the largest gap.
        score.distanceBetweenParts =
            std::max(score.distanceBetweenParts, score.maxSpaceAbove + part.lyricsHeight + score.maxSpaceBelow);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("calculateDistanceBetweenParts ") + errorText(e));
    }
}

void ScoreLayout::placeNoteVertically(Part &part, Note &note)
{
    note.scoreTempo = &score.tempo();
    note.partParameters = part.partParameters;
    try {
        if (!note.isRest) {
            note.staffPosition = static_cast<int>(note.baseTone) - clefOffset(part.partParameters->clef);
            reachOf(part, note.staffPosition, note.stemDirection);
        }
    } catch (const std::exception &e) {
        logLine(QStringLiteral("note.calculateDistanceBetweenParts ") + errorText(e));
        return;
    }
    part.maxLyricLines = std::max(part.maxLyricLines, static_cast<int>(note.lyrics.size()));
}

void ScoreLayout::reachOf(Part &part, int position, int direction)
{
    // y of the head below the part's top line; a stem reaches a stem's length further.
    const double y = (9 - position) * halfSpace;
    if (direction < 1) {
        if (part.lowerExtent < y + stemLength) {
            part.lowerExtent = y + stemLength;
        } else if (y < part.upperExtent) {
            part.upperExtent = y;
        }
    } else {
        if (y > part.lowerExtent) {
            part.lowerExtent = y;
        } else if (y - stemLength < part.upperExtent) {
            part.upperExtent = y - stemLength;
        }
    }
}

void ScoreLayout::layOutPart(Part &part)
{
    part.vertPos = (score.distanceBetweenParts + staffHeight) * part.partIndex + topMargin;
    // Beams are placed one after the other in the order they began, as always,
    // but each as soon as its notes are laid out: right after their measure,
    // while those notes are still in the cache, instead of in one more walk
    // over the whole part at its end. Nothing moves on while grace notes wait
    // for their main note (their places are not final), and a beam that cannot
    // be placed waits for the end, where it fails just as it would there.
    auto nextBeam = part.beamsInOrder.begin();
    bool placeEarly = true;
    for (const auto &m : part.measures) {
        layOutMeasure(part, *m);
        if (!placeEarly || !graces.empty()) {
            continue;
        }
        for (; nextBeam != part.beamsInOrder.end(); ++nextBeam) {
            Beam &beam = **nextBeam;
            if (!beam.parts.empty() && measureIndexOf(beam.parts.back()->note) > m->indexInPart) {
                break;
            }
            try {
                placeBeam(beam, part);
            } catch (const std::exception &) {
                placeEarly = false;
                break;
            }
        }
    }
    part.endHorPos = part.horPos + part.width;
    score.width = std::max(score.width, part.width);
    for (; nextBeam != part.beamsInOrder.end(); ++nextBeam) {
        placeBeam(**nextBeam, part);
    }
}

void ScoreLayout::layOutMeasure(Part &p, Measure &m)
{
    m.startDuration = p.duration;
    m.scoreTempo = &score.tempo();
    m.partParameters = p.partParameters;
    m.vertPos = p.vertPos;
    const auto index = static_cast<size_t>(m.indexInPart);
    if (accompanimentPass) {
        // Not drawn: its measures stand where the voices' do (past their last, at its end).
        const std::size_t known = std::min(index, score.measureEndPositions.size());
        m.horPos = known == 0 ? 0.0 : score.measureEndPositions[known - 1];
    } else if (p.partIndex > 0 && index >= score.measureEndPositions.size()) {
        throw ReadProblemError(ReadProblem::moreMeasures,
                               QStringLiteral("Measure.calculatePositions: part ") + numText(p.partIndex)
                                   + QStringLiteral(" measure ") + m.number
                                   + QStringLiteral(": the part has more measures than the first part (which has ")
                                   + numText(static_cast<int>(score.measureEndPositions.size())) + QLatin1Char(')'),
                               m.number, p.voiceName.isEmpty() ? p.partName : p.voiceName);
    }
    // Every part's measures start where the first part's do.
    if (!accompanimentPass) {
        m.horPos = index == 0 ? 0.0 : score.measureEndPositions.at(index - 1);
    }
    // A measure is never shorter than its notes reach, nor than the reader found.
    measureReach = std::max(m.duration, 0);
    // Directions go before the measure's notes, so a dynamic anywhere in a
    // measure applies from its first note.
    for (const auto &d : m.directions) {
        if (d->noteIndex < static_cast<int>(m.notes.size())) {
            d->note = m.notes[static_cast<size_t>(d->noteIndex)].get();
        }
        if (d->text == QLatin1String("crescendo")) {
            wedgeVolumeChange = 20;
        } else if (d->text == QLatin1String("diminuendo")) {
            wedgeVolumeChange = -20;
        } else if (d->text == QLatin1String("stop")) {
            wedgeVolumeChange = 0;
        } else {
            const int v = dynamicsVolume(d->text);
            if (v >= 0) {
                currentVolume = v;
                wedgeVolumeChange = 0;
            }
        }
    }
    for (const auto &n : m.notes) {
        layOutNote(m, *n);
    }
    m.duration = checkedInt(measureReach, "the length of a measure");
    const double spd = m.partParameters->sizePerDivision;
    m.width = m.duration * spd;
    m.endHorPos = m.horPos + m.width;
    if (accompanimentPass) {
        // The voices' measures give the score its places and lengths.
    } else if (p.partIndex == 0) {
        score.measureEndPositions.push_back(m.endHorPos);
    } else if (score.measureEndPositions[index] != m.endHorPos) {
        logLine(QStringLiteral("calc measure: Measure ") + numText(m.numberValue) + QStringLiteral(" - part ")
                + numText(p.partIndex) + QStringLiteral(" - duration: ") + numText(m.duration)
                + QStringLiteral(" sizePerEighth: ") + numText(spd) + QStringLiteral(" - ") + numText(m.width)
                + QStringLiteral(" diff endposition: ") + numText(score.measureEndPositions[index])
                + QStringLiteral(" / ") + numText(m.endHorPos));
    }
    p.duration = checkedInt(static_cast<std::int64_t>(p.duration) + m.duration, "the length of a part");
    p.width += m.width;
}

void ScoreLayout::layOutNote(Measure &m, Note &n)
{
    const double spd = n.partParameters ? n.partParameters->sizePerDivision : 0.0;
    // Under a hairpin each note adds its share of the change (truncated per
    // note); chord followers and grace notes take the volume as it stands.
    if (!n.chordPrevious && !n.isGrace) {
        currentVolume = clampToInt(currentVolume + static_cast<std::int64_t>(n.duration) * wedgeVolumeChange / 60);
    }
    currentVolume = std::clamp(currentVolume, 30, 100);
    n.volume = currentVolume;
    if (!n.isRest) {
        n.staffPosition =
            static_cast<int>(n.baseTone) - clefOffset(n.partParameters ? n.partParameters->clef : Clef::treble);
    }
    n.vertPos = m.vertPos + (9 - n.staffPosition) * halfSpace;
    // Every note of the accompaniment sounds: its chords need no sub-voices.
    if (!accompanimentPass && n.chordPrevious && !n.chordPrevious->chordPrevious) {
        numberChordVoices(n);
    }
    n.width = n.duration * spd;
    if (n.isGrace) {
        graces.push_back(&n);
        return;
    }
    if (!graces.empty()) {
        placeGraces(m, n.startDuration, n.noteType, n.duration);
    }
    n.horPos = m.horPos + n.startDuration * spd;
    n.endHorPos = n.horPos + n.width;
    measureReach = std::max<std::int64_t>(measureReach, static_cast<std::int64_t>(n.startDuration) + n.duration);
    checkedInt(measureReach, "the length of a measure");
}

void ScoreLayout::numberChordVoices(Note &second)
{
    // Renumbering compares every note with all before it; a chord of
    // thousands of notes is no music and would take minutes.
    constexpr int maxChordNotes = 1000;
    int length = 2;
    for (const Note *n = second.chordNext; n; n = n->chordNext) {
        if (++length > maxChordNotes) {
            const Measure *m = second.measure();
            const Part *p = m ? m->part() : nullptr;
            throw ReadProblemError(ReadProblem::hugeChord,
                                   QStringLiteral("Note.calculateSubVoiceNo: measure ") + (m ? m->number : QString())
                                       + QStringLiteral(": a chord of more than ") + numText(maxChordNotes)
                                       + QStringLiteral(" notes"),
                                   m ? m->number : QString(), p ? (p->voiceName.isEmpty() ? p->partName : p->voiceName) : QString());
        }
    }
    // Each note in turn joins the ones before it: when its number is taken,
    // the lower notes move one down and it comes right after the higher ones.
    std::vector<Note *> list{second.chordPrevious};
    Note *note = &second;
    while (note) {
        const int m = note->soundMidiIdentity();
        int c = 0;
        const bool clash =
            std::any_of(list.begin(), list.end(), [&](Note *n) { return n->subVoiceNo == note->subVoiceNo; });
        if (clash) {
            for (Note *n : list) {
                if (n->soundMidiIdentity() < m) {
                    ++n->subVoiceNo;
                }
            }
            for (Note *n : list) {
                if (n->soundMidiIdentity() >= m) {
                    c = std::max(c, n->subVoiceNo);
                }
            }
        }
        note->subVoiceNo = c + 1;
        if (!note->chordNext) {
            break;
        }
        list.push_back(note);
        note = note->chordNext;
    }
}

void ScoreLayout::placeGraces(Measure &m, std::int64_t start, NoteType type, int mainDuration)
{
    // Right to left from the main note: each grace ends where the next begins,
    // overlapping the end of the note before; the main note keeps its place.
    const double mainLength = noteLength(type);
    std::int64_t a = start;
    for (auto it = graces.rbegin(); it != graces.rend(); ++it) {
        Note &g = **it;
        const double spd = g.partParameters ? g.partParameters->sizePerDivision : 0.0;
        if (g.duration == 0) {
            const double graceLength = noteLength(g.noteType);
            // A grace or main note of a value that is not drawn takes no time of its own.
            const double d = graceLength > 0 && mainLength > 0 ? graceLength * mainDuration / mainLength : 0.0;
            g.duration = static_cast<int>(std::clamp(std::trunc(d), 0.0, static_cast<double>(INT_MAX)));
        }
        g.startDuration = clampToInt(a - g.duration);
        g.horPos = m.horPos + static_cast<double>(a - g.duration) * spd;
        g.width = g.duration * spd;
        g.endHorPos = g.horPos + g.width;
        if (!g.chordPrevious) {
            a -= g.duration;
        }
    }
    graces.clear();
}

void ScoreLayout::layOutAccompaniment()
{
    auto &parts = score.accompaniment;
    for (auto it = parts.begin(); it != parts.end();) {
        try {
            layOutAccompanimentPart(**it);
            ++it;
        } catch (const std::exception &e) {
            // The voices are laid out already: a broken accompaniment costs only itself.
            accompanimentPass = false;
            graces.clear();
            logLine(QStringLiteral("calculatePositions: the accompaniment part ") + (*it)->id
                    + QStringLiteral(" is left out: ") + errorText(e));
            it = parts.erase(it);
        }
    }
    for (std::size_t k = 0; k < parts.size(); ++k) {
        parts[k]->partIndex = static_cast<int>(score.parts.size() + k);
    }
}

void ScoreLayout::layOutAccompanimentPart(Part &part)
{
    part.scoreTempo = &score.tempo();
    settlePartTempo(part);
    // Its own dynamics from its own start: the voices' volume does not run on into it.
    currentVolume = 65;
    wedgeVolumeChange = 0;
    graces.clear();
    part.duration = 0;
    part.width = 0;
    part.vertPos = 0;
    accompanimentPass = true;
    for (const auto &m : part.measures) {
        for (const auto &n : m->notes) {
            n->scoreTempo = &score.tempo();
            n->partParameters = part.partParameters;
        }
        layOutMeasure(part, *m);
    }
    accompanimentPass = false;
    graces.clear();
    part.endHorPos = part.horPos + part.width;
}

} // namespace

void layOutScore(Score &score) { ScoreLayout(score).run(); }

void placeBeam(Beam &beam, const Part &part)
{
    if (beam.parts.empty()) {
        return;
    }
    const Note &first = *beam.parts.front()->note;
    double start;
    if (beam.beamNumber == 1) {
        // The beam runs a stem's length beyond the first head, plus a quarter
        // of the rise to the last head, at half the slope of the heads.
        const double dy = beam.endNoteVertPos() - beam.startNoteVertPos();
        const double dx = beam.endNoteHorPos() - beam.startNoteHorPos();
        // A beam whose notes share one x (never ended, or all on one beat) lies flat.
        beam.slope = dx == 0 ? 0.0 : dy / (dx * 2);
        start = beam.startNoteVertPos() - beam.stemDirection * (dy / 4 + stemLength);
    } else {
        // A secondary beam follows its main beam.
        if (!first.beamPart1) {
            // A secondary beam without a main one (a stray element) lies where a main beam would.
            const Measure *m = first.measure();
            logLine(QStringLiteral("Beam.setPositions: beam ") + numText(beam.beamNumber)
                    + QStringLiteral(" in measure ") + (m ? m->number : QString())
                    + QStringLiteral(" has no main beam at its first note"));
            beam.slope = 0;
            start = first.vertPos - beam.stemDirection * stemLength;
        } else {
            beam.slope = Beam::getSlope(part, first);
            start = first.beamPart1->vertPos;
        }
    }
    for (BeamPart *p : beam.parts) {
        p->vertPos = beam.slope * (p->note->horPos - first.horPos) + start;
    }
}

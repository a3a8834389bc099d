// The beam, slur and tie ends of the notes, joined to their beams, slurs and
// ties of the part as the notes are read.
#include "core/reading/score_reader.h"

#include "core/base/logging.h"
#include "core/reading/music_xml.h"
#include "core/reading/score_reader_private.h"

#include <algorithm>
#include <array>

using namespace scorereading;

namespace {

constexpr std::array<const char *, 5> beamTexts = {"begin", "end", "continue", "forward hook", "backward hook"};

int measureIndexOf(const Note *note)
{
    const Measure *m = note ? note->measure() : nullptr;
    return m ? m->indexInPart : 0;
}

void orientationFromStems(const std::vector<SlurOrTiePart *> &parts, QString &orientation)
{
    if (!orientation.isEmpty()) {
        return;
    }
    for (const SlurOrTiePart *p : parts) {
        if (p->note && p->note->noteType != NoteType::whole) {
            orientation = p->note->stemDirection < 0 ? QStringLiteral("over") : QStringLiteral("under");
        }
    }
}

} // namespace

bool ScoreReader::registerBeamEnd(Part &part, BeamPart &end, const char *beamText)
{
    const int number = end.beamNumber;
    Note *note = end.note;
    end.beamType = lookup(beamTexts, beamText, BeamType::unknown);
    if (end.beamType == BeamType::begin) {
        // A beam of this number still open was never ended: its group ended before this one begins.
        for (Beam *open : openBeams) {
            if (open->beamNumber == number && open->stemDirection == note->stemDirection) {
                closeOpenBeams(part, open);
                break;
            }
        }
        end.beamId = ++part.beamCount;
        auto beam = std::make_unique<Beam>(number, note->stemDirection);
        beam->parts.reserve(4);
        beam->parts.push_back(&end);
        openBeams.push_back(beam.get());
        part.beamsInOrder.push_back(beam.get());
        part.beams.insert_or_assign(part.beams.end(), end.beamId, std::move(beam));
        return true;
    }
    if (part.beamCount < 1 || part.beams.empty()) {
        raise(QStringLiteral("beam ") + num(number) + QStringLiteral(" \"") + QString::fromUtf8(beamText)
              + QStringLiteral("\": no beam has begun in this part"));
    }
    // The beam to join is one of the last few; a hostile document with
    // thousands of stray ends must not make each of them walk all beams.
    constexpr int maxBeamsBack = 64;
    // Beams are numbered 1, 2, ... as they begin: the map's last is the newest.
    auto it = std::prev(part.beams.end());
    bool searched = true;
    while (it->first > 1 && it != part.beams.begin()) {
        const Beam &b = *it->second;
        if (!b.isClosed && b.beamNumber == number && b.stemDirection == note->stemDirection) {
            break;
        }
        if (part.beamCount - it->first + 1 >= maxBeamsBack) {
            searched = false;
            break;
        }
        --it;
    }
    end.beamId = it->first;
    Beam &beam = *it->second;
    if (searched && !beam.isClosed) {
        beam.parts.push_back(&end);
        if (end.beamType == BeamType::end) {
            beam.isClosed = true;
            openBeams.erase(std::remove(openBeams.begin(), openBeams.end(), &beam), openBeams.end());
        }
        return true;
    }
    return false;
}

void ScoreReader::closeOpenBeams(Part &part, Beam *only)
{
    size_t kept = 0;
    for (Beam *beam : openBeams) {
        if (only && beam != only) {
            openBeams[kept++] = beam;
            continue;
        }
        beam->isClosed = true;
        if (beam->parts.size() < 2) {
            // A beam over one note is no beam: the note keeps its flag.
            for (BeamPart *p : beam->parts) {
                Note *n = p->note;
                for (BeamPart **slot : {&n->beamPart1, &n->beamPart2, &n->beamPart3}) {
                    if (*slot == p) {
                        *slot = nullptr;
                    }
                }
            }
            beam->parts.clear();
        }
        const Note *last = beam->parts.empty() ? nullptr : beam->parts.back()->note;
        const Measure *m = last ? last->measure() : nullptr;
        logLine(QStringLiteral("Beam ") + num(beam->beamNumber) + QStringLiteral(" of part ") + part.id
                + QStringLiteral(" is never ended; it ends at its last note")
                + (m ? QStringLiteral(" in measure ") + m->number : QString()));
    }
    openBeams.resize(kept);
}

SlurOrTiePart *ScoreReader::registerSlurOrTieEnd(Part &part, bool isTie, Note &note, const QString *number,
                                                 const QString *type, const QString *orientation)
{
    SlurOrTiePart fresh;
    if (number) {
        const auto v = parseXmlInteger(*number);
        if (!v) {
            raise(QStringLiteral("number: \"") + *number + QStringLiteral("\" is not an integer"));
        }
        fresh.number = *v;
    }
    fresh.type = type ? *type : QString();
    fresh.orientation = orientation ? *orientation : QString();
    fresh.note = &note;
    fresh.isTie = isTie;
    SlurOrTiePart *end = &part.slurTiePartStore.emplace_back(std::move(fresh));
    // Real scores leave a handful of ends open; a hostile one could leave
    // thousands, and every stop walks the open list.
    constexpr size_t maxOpenEnds = 256;
    std::vector<SlurOrTiePart *> &open = isTie ? openTieParts : openSlurParts;
    if (open.size() >= maxOpenEnds) {
        logLine(QStringLiteral("registerSlurOrTiePart : more than ") + num(static_cast<int>(maxOpenEnds))
                + QStringLiteral(" open ends; the oldest is dropped"));
        open.erase(open.begin());
    }
    open.push_back(end);
    if (end->type == QLatin1String("stop")) {
        if (isTie) {
            closeTie(part, end);
        } else {
            closeSlur(part, end);
        }
    }
    return end;
}

void ScoreReader::closeSlur(Part &part, SlurOrTiePart *stop)
{
    const int n = ++slurTieCounter;
    auto slur = std::make_unique<Slur>();
    slur->parts.reserve(2);
    const int stopIndex = measureIndexOf(stop->note);
    // The ends still open stay in the list in their order; kept in place so
    // the list keeps its room for the next ones. A start more than five
    // measures back is out of reach and dropped.
    std::vector<SlurOrTiePart *> &open = openSlurParts;
    size_t kept = 0;
    for (SlurOrTiePart *e : open) {
        const bool inReach = measureIndexOf(e->note) + 5 >= stopIndex;
        if (e->number == stop->number) {
            e->id = n;
            if (inReach) {
                slur->parts.push_back(e);
                if (slur->orientation.isEmpty()) {
                    slur->orientation = e->orientation;
                }
            }
        } else if (inReach) {
            open[kept++] = e;
        }
    }
    open.resize(kept);
    orientationFromStems(slur->parts, slur->orientation);
    part.slurs.insert_or_assign(part.slurs.end(), n, std::move(slur));
}

void ScoreReader::closeTie(Part &part, SlurOrTiePart *stop)
{
    const int n = ++slurTieCounter;
    auto tie = std::make_unique<Tie>();
    tie->parts.reserve(2);
    const int stopIndex = measureIndexOf(stop->note);
    // Only the first open end in reach (two measures) can start the tie; the
    // stop end then always joins as its second part.
    bool firstDone = false;
    std::vector<SlurOrTiePart *> &open = openTieParts;
    size_t kept = 0;
    for (SlurOrTiePart *e : open) {
        if (measureIndexOf(e->note) + 2 < stopIndex) {
            continue;
        }
        bool matches;
        if (!firstDone) {
            matches = (e->orientation == stop->orientation || e->orientation.isEmpty() || stop->orientation.isEmpty())
                      && e->number == stop->number;
        } else {
            matches = e == stop;
        }
        if (matches) {
            e->id = n;
            tie->parts.push_back(e);
            if (tie->orientation.isEmpty()) {
                tie->orientation = e->orientation;
            }
        } else {
            open[kept++] = e;
        }
        firstDone = true;
    }
    open.resize(kept);
    orientationFromStems(tie->parts, tie->orientation);
    if (tie->parts.size() != 2) {
        const Note *note = stop->note;
        const Measure *m = note ? note->measure() : nullptr;
        QString pitch;
        if (note && note->pitch) {
            pitch = note->pitch->step + note->pitch->octave;
        }
        logLine(QStringLiteral("Tie ") + num(static_cast<int>(tie->parts.size())) + QStringLiteral(" parts ")
                + part.voiceName + QLatin1Char(':') + (m ? m->number : QString()) + QLatin1Char(' ') + stop->type
                + QLatin1Char(' ') + num(stop->number) + QLatin1Char(' ') + pitch + QLatin1Char(' ')
                + stop->orientation + QLatin1Char(' '));
    }
    part.ties.insert_or_assign(part.ties.end(), n, std::move(tie));
}

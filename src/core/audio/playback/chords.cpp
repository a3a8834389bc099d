/*
 * Builds, one measure at a time, the nested table of sounds handed to the player: delay from the
 * measure's start, then chord groups, then sounding length, then chords, then sounds.
 * ChordBuilder::_buildNextMeasure walks each part's notes in the measure, maps the part's
 * instrument to a voice of the selected preset, and passes sounding notes through
 * MeasureChords::addSound, which keys them by delay, to ChordGroup::addSound, which keys them by
 * length and merges ties. The PrevNoteTable kept across measures remembers what each part and
 * voice last sounded, so the end of a tie is not struck again. Accompaniment is added after the
 * sung parts, and transposition is stamped on every sound last.
 */
#include "core/audio/playback/chords.h"

#include "core/base/logging.h"
#include "core/layout/timing.h"
#include "core/settings/settings.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>
#include <stdexcept>

namespace {

// How long a note sounds from its own start: a tempo change or a hold within it counts.
int msOf(const Note &note, double speedPercent, bool holdFermatas)
{
    return noteLengthMilliseconds(note, speedPercent, holdFermatas);
}

// The tie an end belongs to; nullptr (logged) when it was never closed.
const Tie *findTie(const Part &part, const SlurOrTiePart &end)
{
    const auto it = part.ties.find(end.id);
    // A missing entry, a null tie or a tie with no parts all count as unclosed and are logged.
    if (it == part.ties.end() || !it->second || it->second->parts.empty()) {
        const Measure *m = end.note ? end.note->measure() : nullptr;
        logLine(QStringLiteral("addSound error tie %1 is not closed (measure %2)")
                    .arg(end.id)
                    .arg(m ? m->number : QString()));
        return nullptr;
    }
    return it->second.get();
}

// The tie's last part holds the note it ends on; a null last part gives nullptr.
const Note *lastNoteOf(const Tie &tie) { return tie.parts.back() ? tie.parts.back()->note : nullptr; }

} // namespace

QString PrevNoteTable::get(int partIndex, int voice) const
{
    const auto it = cells.find({partIndex, voice});
    return it == cells.end() ? QString() : it->second.last;
}

bool PrevNoteTable::sounded(int partIndex, int voice, const QString &identity) const
{
    const auto it = cells.find({partIndex, voice});
    if (it == cells.end()) {
        return false;
    }
    const Cell &c = it->second;
    // A match on any note of the chord last set, not only on the last note, lets each note of a
    // tied chord find its own start.
    return c.last == identity || std::find(c.chord.begin(), c.chord.end(), identity) != c.chord.end();
}

void PrevNoteTable::set(int partIndex, int voice, const QString &identity, bool inChord)
{
    // operator[] creates the cell on first use.
    Cell &c = cells[{partIndex, voice}];
    // A note without a chordPrevious starts a new chord list, and a chord note is appended. For
    // example, C then E (chorded to C) gives {C, E} with last E, and a following G gives {G}.
    if (!inChord) {
        c.chord.clear();
    }
    c.chord.push_back(identity);
    c.last = identity;
}

void Chord::addSound(const Note &note, double level)
{
    // The level is soundLevel times volumePercent times part factor. For example, 80 × 50 × 1 /
    // 10000 = 0.4, × 1.3 = 0.52, then × 1.0 for a note volume of 100. The result is capped at 1,
    // and the next line floors it at 0.
    const double v = std::min(1.0, level / 10000.0 * 1.3 * (note.volume / 100.0));
    sounds.push_back(Sound::of(note, std::max(0.0, v)));
}

void ChordGroup::addSound(const Part &part, const Note &note, double level, PrevNoteTable &prevNote,
                          double speedPercent, int lastMeasure, bool holdFermatas)
{
    // A tied note beyond lastMeasure does not follow in the order of play: the sound ends before it.
    const auto follows = [lastMeasure](const Note *n) {
        // A null note, or one without a measure, never counts as following.
        const Measure *m = n ? n->measure() : nullptr;
        return m && m->indexInPart <= lastMeasure;
    };
    // Any std::exception thrown while timing or identifying the note is logged, and the note is
    // dropped without reaching the player.
    try {
        // Summed wide: a chain of long ties at a crawling speed must not wrap around.
        std::int64_t t = msOf(note, speedPercent, holdFermatas);
        const QString identity = note.soundFileIdentity();

        // The end of a tie whose start was just sounded adds nothing: its length went to that note.
        if (note.tieStopPart && prevNote.sounded(part.partIndex, note.voice, identity)) {
            return;
        }

        if (note.tieStartPart) {
            // A tie that was never closed (some files write only its start) still lets the note
            // sound for its own length: silence would be the worse mistake.
            const Tie *tie = findTie(part, *note.tieStartPart);
            const Note *m = tie ? lastNoteOf(*tie) : nullptr;
            // Lengths merge only when the tie ends on the same baseTone. For example, a half note
            // tied to a quarter sounds for ms(half) + ms(quarter) as one sound.
            if (m && m->baseTone == note.baseTone && follows(m)) {
                t += msOf(*m, speedPercent, holdFermatas);
                // Follow a chain of ties over bar lines; a chain that comes back on itself is not sounded.
                std::set<const Note *> seen{&note, m};
                // The chain goes on for as long as the note just reached starts another tie.
                while (m->tieStartPart) {
                    tie = findTie(part, *m->tieStartPart);
                    const Note *e = tie ? lastNoteOf(*tie) : nullptr;
                    if (!e || !follows(e)) {
                        break;
                    }
                    const Note *first = tie->parts.front() ? tie->parts.front()->note : nullptr;
                    // A tie that ends on its own first note, or a note met twice, returns before
                    // any chord is added. The note then stays silent and prevNote is not updated.
                    if (e == first || !seen.insert(e).second) {
                        const Measure *measure = e->measure();
                        logLine(QStringLiteral("addSound - tie - loop measure ") + (measure ? measure->number : QString()));
                        return;
                    }
                    m = e;
                    // A note of another baseTone in the chain is passed through, but its length is
                    // not added.
                    if (m->baseTone == note.baseTone) {
                        t += msOf(*m, speedPercent, holdFermatas);
                    }
                }
            }
        }

        // The 64-bit sum is capped to fit the int key and field.
        const int ms = int(std::min<std::int64_t>(t, INT_MAX));
        // Each call adds one new Chord holding this single sound under its length.
        std::vector<Chord> &list = chords[ms];
        list.emplace_back();
        list.back().millisecondsDuration = ms;
        list.back().addSound(note, level);
        // Only sounded notes are recorded. inChord follows chordPrevious, so a tie's end can later
        // be matched against any note of this chord.
        prevNote.set(part.partIndex, note.voice, identity, note.chordPrevious != nullptr);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("addSound error ") + QString::fromUtf8(e.what()));
    }
}

void MeasureChords::addSound(const Part &part, const Note &note, double level, PrevNoteTable &prevNote,
                             int lastMeasure)
{
    // Each note gets a fresh ChordGroup under its delay, so notes starting together lie side by
    // side in one list.
    const int d = noteDelayMilliseconds(note, speedPercent, holdFermatas);
    std::vector<ChordGroup> &list = chordGroups[d];
    list.emplace_back();
    list.back().millisecondsDelay = d;
    list.back().addSound(part, note, level, prevNote, speedPercent, lastMeasure, holdFermatas);
}

// The count sums the sounds over all four levels of nesting.
int MeasureChords::soundCount() const
{
    int n = 0;
    for (const auto &[delay, groups] : chordGroups) {
        for (const ChordGroup &g : groups) {
            for (const auto &[ms, chords] : g.chords) {
                for (const Chord &c : chords) {
                    n += int(c.sounds.size());
                }
            }
        }
    }
    return n;
}

void ChordBuilder::_buildNextMeasure(int index, int lastIndex)
{
    // Past the last index, nextMeasureChords keeps whatever it held before.
    if (lastIndex < index) {
        return;
    }
    // The reset carries the current speed and fermata setting, which every addSound below reads. A
    // negative index leaves this empty table.
    nextMeasureChords = MeasureChords();
    nextMeasureChords.speedPercent = speedPercent;
    nextMeasureChords.holdFermatas = holdFermatas;
    if (index < 0) {
        return;
    }
    for (const auto &part : score.parts) {
        // Null parts, and parts shorter than the index, are skipped.
        if (!part || std::size_t(index) >= part->measures.size()) {
            continue;
        }
        for (const auto &note : part->measures[std::size_t(index)]->notes) {
            // An unpitched note (a clap, a spoken word) is drawn but has no piano tone.
            if (note && !note->isRest && !note->isUnpitched) {
                _playNote(*part, *note);
            }
        }
    }
    // Accompaniment comes after the sung notes, and transposition comes after both, so it also
    // reaches the accompaniment's sounds.
    _playAccompaniment(index);
    // With transpose 0 the sounds keep the transpose they were built with.
    if (transpose != 0) {
        for (auto &[delay, groups] : nextMeasureChords.chordGroups.entries) {
            for (ChordGroup &g : groups) {
                for (auto &[ms, chords] : g.chords.entries) {
                    for (Chord &c : chords) {
                        for (Sound &s : c.sounds) {
                            s.transpose = transpose;
                        }
                    }
                }
            }
        }
    }
}

void ChordBuilder::_playNote(const Part &part, const Note &note)
{
    int voice = -1;
    switch (part.instrument) {
    case Instrument::soprano:
    case Instrument::solo:
        voice = 0;
        break;
    case Instrument::alt:
        voice = 1;
        break;
    case Instrument::tenor:
        voice = 2;
        break;
    case Instrument::basso:
        voice = 3;
        break;
    case Instrument::sa:
        // stemDirection 1 takes the first of the pair (0 here, 2 for tb), and any other value
        // takes the second.
        voice = note.stemDirection == 1 ? 0 : 1;
        break;
    case Instrument::tb:
        voice = note.stemDirection == 1 ? 2 : 3;
        break;
    // Instrumental parts get no voice here; their notes enter only through _playAccompaniment.
    case Instrument::instrumental:
        return;
    }
    _playVoice(part, note, voice);
}

void ChordBuilder::_playVoice(const Part &part, const Note &note, int voice)
{
    // A voice index beyond the preset's instruments is skipped.
    if (!selectedPreset || voice < 0 || voice >= selectedPreset->instruments.size()) {
        return;
    }
    const InstrumentGroup &group = selectedPreset->instruments[voice];
    if (!_shallPlayVoice(part.soundIconColumn.flags, note)) {
        return;
    }
    // partLevels is indexed by partIndex; a part outside it plays at factor 1.0. A factor of 0 or
    // NaN silences the part on the next check.
    const double factor =
        part.partIndex >= 0 && std::size_t(part.partIndex) < partLevels.size() ? partLevels[std::size_t(part.partIndex)] : 1.0;
    if (!(factor > 0)) {
        return;
    }
    // soundsUntil is passed as the last measure, so a tie reaching beyond it ends there.
    nextMeasureChords.addSound(part, note, group.soundLevel * volumePercent * factor, prevNote,
                               soundsUntil);
}

void ChordBuilder::_playAccompaniment(int index)
{
    // An accompaniment level of 0 or NaN skips every accompaniment part.
    if (!selectedPreset || !(selectedPreset->accompaniment.soundLevel > 0)) {
        return;
    }
    const double level = selectedPreset->accompaniment.soundLevel * volumePercent;
    bool added = false;
    for (const auto &part : score.accompaniment) {
        // Percussion parts, parts with their sound icon off, and parts too short for the index are
        // left out.
        if (!part || part->percussion || !part->soundIconColumn.active() || std::size_t(index) >= part->measures.size()) {
            continue;
        }
        const double factor = part->partIndex >= 0 && std::size_t(part->partIndex) < partLevels.size()
                                  ? partLevels[std::size_t(part->partIndex)]
                                  : 1.0;
        if (!(factor > 0)) {
            continue;
        }
        for (const auto &note : part->measures[std::size_t(index)]->notes) {
            if (note && !note->isRest && !note->isUnpitched) {
                nextMeasureChords.addSound(*part, *note, level * factor, prevNote, soundsUntil);
                added = true;
            }
        }
    }
    if (!added) {
        return;
    }
    // An instrument reaches below (and above) the samples: its notes are played by their key.
    for (auto &[delay, groups] : nextMeasureChords.chordGroups.entries) {
        for (ChordGroup &g : groups) {
            for (auto &[ms, chords] : g.chords.entries) {
                for (Chord &c : chords) {
                    for (Sound &s : c.sounds) {
                        // The part is found through the sound's note. The flag is only ever
                        // switched on, for instrumental parts, and sung sounds keep their own
                        // value.
                        const Measure *m = s.note ? s.note->measure() : nullptr;
                        const Part *p = m ? m->part() : nullptr;
                        s.byKey = s.byKey || (p && p->instrument == Instrument::instrumental);
                    }
                }
            }
        }
    }
}

bool ChordBuilder::_shallPlayVoice(const std::array<bool, 3> &flags, const Note &note)
{
    // With all three flags off, the part stays silent.
    if (!flags[0] && !flags[1] && !flags[2]) {
        return false;
    }
    // Sub-voice numbers below 1 count as 1, and those above 3 count as 3.
    const int s = std::clamp(note.subVoiceNo, 1, 3);
    if (flags[std::size_t(s - 1)]) {
        return true;
    }
    // For example, with only flag 3 on and a chord holding sub-voices 1 and 2, the 2 sounds in
    // place of the missing 3. A 3 found either way along the chord keeps the 2 silent.
    if (s == 2 && flags[2]) {
        // A second voice stands in for a missing third one in its chord.
        for (const Note *n = note.chordNext; n; n = n->chordNext) {
            if (n->subVoiceNo == 3) {
                return false;
            }
        }
        for (const Note *n = note.chordPrevious; n; n = n->chordPrevious) {
            if (n->subVoiceNo == 3) {
                return false;
            }
        }
        return true;
    }
    // Any remaining case, such as sub-voice 1 with only flag 2 on, stays silent.
    return false;
}

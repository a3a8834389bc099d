#include "core/piano/note_range.h"

#include <algorithm>
#include <stdexcept>

namespace piano {

namespace {

// The white keys counted from C0, so that two positions compare as keys on the keyboard.
int whiteIndex(const NotePosition &p) { return p.octave * 7 + int(p.note); }

bool hasBlackKeyAbove(Note note) { return note != Note::E && note != Note::B; }

void requireWhite(const NotePosition &p)
{
    if (p.accidental != Accidental::none) {
        throw std::invalid_argument("NoteRange: " + p.name().toStdString() + " is not a white key");
    }
}

} // namespace

NoteRange::NoteRange(const NotePosition &first, const NotePosition &last)
    : allPositions(_positions(first, last, Accidental::sharp)), naturalPositions(_positions(first, last, Accidental::none))
{
}

QList<NotePosition> NoteRange::_positions(const NotePosition &first, const NotePosition &last, Accidental accidental)
{
    requireWhite(first);
    requireWhite(last);
    const int from = whiteIndex(first);
    const int to = whiteIndex(last);
    if (from > to) {
        throw std::invalid_argument("NoteRange: the first key " + first.name().toStdString() +
                                    " lies above the last key " + last.name().toStdString());
    }
    // Walking the white keys one by one gives the first octave from the first letter up to B, every
    // octave between whole, and the last octave from C up to the last letter; it also keeps a range
    // inside a single octave right.
    QList<NotePosition> out;
    out.reserve((to - from + 1) * 2);
    for (int i = from; i <= to; ++i) {
        const int letter = ((i % 7) + 7) % 7;
        const NotePosition white{Note(letter), (i - letter) / 7, Accidental::none};
        out.append(white);
        // Every black key is named by its sharp, whichever accidental asked for black keys.
        if (accidental != Accidental::none && i < to && hasBlackKeyAbove(white.note)) {
            out.append(NotePosition{white.note, white.octave, Accidental::sharp});
        }
    }
    return out;
}

NoteRange NoteRange::forClefs(const QList<Clef> &clefs)
{
    if (clefs.isEmpty()) {
        throw std::invalid_argument("NoteRange.forClefs: no clef given");
    }
    QList<Clef> sorted = clefs;
    std::stable_sort(sorted.begin(), sorted.end(), [](Clef a, Clef b) {
        return firstLineNotePosition(a).octave < firstLineNotePosition(b).octave;
    });
    return NoteRange(firstKey(sorted.constFirst()), lastKey(sorted.constLast()));
}

} // namespace piano

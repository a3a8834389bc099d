#pragma once
// An ordered run of piano keys from one white key to another, white and black.
#include "core/piano/clef.h"
#include "core/piano/note_position.h"

#include <QList>

namespace piano {

class NoteRange {
public:
    // From first to last, both white keys, first not above last; throws std::invalid_argument otherwise.
    NoteRange(const NotePosition &first, const NotePosition &last);

    // Every key, white and black, from low to high; the last key has no black key after it.
    QList<NotePosition> allPositions;
    // The white keys only, from low to high.
    QList<NotePosition> naturalPositions;

    // From the lowest clef's first key to the highest clef's last key (whatever their order);
    // throws std::invalid_argument for an empty list.
    static NoteRange forClefs(const QList<Clef> &clefs);

    // The white keys from first to last, with the black key (sharp) after each C, D, F, G and A but the
    // last unless accidental is none; throws std::invalid_argument as the constructor does.
    static QList<NotePosition> _positions(const NotePosition &first, const NotePosition &last, Accidental accidental);

    friend bool operator==(const NoteRange &, const NoteRange &) = default;
};

} // namespace piano

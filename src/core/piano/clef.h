#pragma once
// The piano's clefs, each with the note on its bottom staff line and the
// standard range of keys it asks for.
#include "core/piano/note_position.h"

namespace piano {

// In this order; not the score model's clef.
enum class Clef { bass, alto, treble };

// The note on the bottom staff line: G2, F3, E4.
NotePosition firstLineNotePosition(Clef clef);
// The first key of the clef's range: C2, C3, C4.
NotePosition firstKey(Clef clef);
// The last key of the clef's range: C4, C5, C6.
NotePosition lastKey(Clef clef);

} // namespace piano

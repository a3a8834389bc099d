/*
 * Maps each piano clef to the note on its bottom staff line and to its key range. Treble is
 * handled after the switch, as its fallback. The range always spans two octaves from a C.
 */
#include "core/piano/clef.h"

namespace piano {

NotePosition firstLineNotePosition(Clef clef)
{
    switch (clef) {
    case Clef::bass:
        return {Note::G, 2};
    case Clef::alto:
        return {Note::F, 3};
    case Clef::treble:
        break;
    }
    return {Note::E, 4};
}

NotePosition firstKey(Clef clef)
{
    switch (clef) {
    case Clef::bass:
        return {Note::C, 2};
    case Clef::alto:
        return {Note::C, 3};
    case Clef::treble:
        break;
    }
    return {Note::C, 4};
}

NotePosition lastKey(Clef clef)
{
    // Two octaves up from the first key.
    NotePosition last = firstKey(clef);
    // Only the octave changes, so the last key is always a C as well.
    last.octave += 2;
    return last;
}

} // namespace piano

#pragma once
// A key of the on-screen piano: letter, octave and accidental. The piano has
// its own small vocabulary, apart from the score model's notes and pitches.
#include <QString>

namespace piano {

// The seven letters, in the order of a keyboard octave.
enum class Note { C, D, E, F, G, A, B };

// Only sharp and none are ever made; a black key is named by its sharp.
enum class Accidental { sharp, flat, none };

struct NotePosition {
    Note note = Note::C;
    int octave = 4; // 4 is the octave of middle C
    Accidental accidental = Accidental::none;

    friend bool operator==(const NotePosition &, const NotePosition &) = default;

    // C4.
    static NotePosition middleC();

    // "C4", "C♯4", "D♭4".
    QString name() const;
    // The piano sample's identity, "C4" or "C4sharp" (a flat as the sharp of the letter below).
    QString soundIdentity() const;
    // Whether this is a black key (any accidental other than none).
    bool isBlack() const { return accidental != Accidental::none; }
};

// "C" ... "B".
QString letterName(Note note);

} // namespace piano

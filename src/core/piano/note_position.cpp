#include "core/piano/note_position.h"

#include <array>

namespace piano {

namespace {

// Semitones above C of each letter.
constexpr std::array<int, 7> semitoneOfLetter{0, 2, 4, 5, 7, 9, 11};

// The sample name of each semitone above C; the black keys by their sharps.
constexpr std::array<const char *, 12> sampleOfSemitone{"C",      "Csharp", "D",      "Dsharp", "E",      "F",
                                                        "Fsharp", "G",      "Gsharp", "A",      "Asharp", "B"};

} // namespace

NotePosition NotePosition::middleC() { return {Note::C, 4, Accidental::none}; }

QString letterName(Note note)
{
    static const std::array<QString, 7> letters{"C", "D", "E", "F", "G", "A", "B"};
    return letters[std::size_t(note)];
}

QString NotePosition::name() const
{
    QString sign;
    if (accidental == Accidental::sharp) {
        sign = QStringLiteral("\u266F");
    } else if (accidental == Accidental::flat) {
        sign = QStringLiteral("\u266D");
    }
    return letterName(note) + sign + QString::number(octave);
}

QString NotePosition::soundIdentity() const
{
    // Through the semitone, so that a flat (D♭4), or a sharp with no black key after its letter
    // (E♯4, B♯3), names the sample that actually sounds.
    int semitone = octave * 12 + semitoneOfLetter[std::size_t(note)];
    if (accidental == Accidental::sharp) {
        ++semitone;
    } else if (accidental == Accidental::flat) {
        --semitone;
    }
    const int inOctave = ((semitone % 12) + 12) % 12;
    const int soundingOctave = (semitone - inOctave) / 12;
    const QString sample = QString::fromLatin1(sampleOfSemitone[std::size_t(inOctave)]);
    // The octave digit goes after the letter: "C4sharp".
    return sample.left(1) + QString::number(soundingOctave) + sample.mid(1);
}

} // namespace piano

#include "core/piano/note_position.h"

#include "core/base/pitch.h"

#include <array>

namespace piano {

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
    // Through the key, so that a flat (D♭4), or a sharp with no black key after its letter
    // (E♯4, B♯3), names the sample that actually sounds.
    const int alter = accidental == Accidental::sharp ? 1 : accidental == Accidental::flat ? -1 : 0;
    const std::optional<int> key = midiKey(letterName(note), alter, octave);
    return key ? sampleIdentityOfKey(*key) : QString();
}

} // namespace piano

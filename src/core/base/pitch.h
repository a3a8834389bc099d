#pragma once
// The names of pitches: MIDI keys (C4 = 60) of written steps, the piano
// samples' identities ("C4sharp", a black key named by its sharp) and the
// names shown to the singer ("C#4"). Everything that turns a pitch into a key
// or a name goes through here, so the model, the piano, the sound and the
// grading agree on one spelling.
#include <QString>
#include <QStringView>
#include <optional>

// The range of a written note's sample identity once it is altered: C1..B6.
constexpr int lowestScoreKey = 24;  // C1
constexpr int highestScoreKey = 95; // B6

// Semitones above C of a step "C".."B" (or of a black key's name, "Csharp"); -1 for anything else.
int semitoneOfStep(QStringView step);
// The MIDI key of a step, alteration and octave (C4 = 60); nullopt when the step is no
// note name or the key leaves the int range.
std::optional<int> midiKey(QStringView step, int alter, int octave);
// The octave of an octave text ("4", " -1 "); nullopt when it is no integer.
std::optional<int> octaveNumber(QStringView text);

// Whether a key is a black key of the piano (named by its sharp).
bool isSharpKey(int key);
// The sample identity of a key ("C4sharp" for 61); "" below octave 0 or above octave 9.
QString sampleIdentityOfKey(int key);
// The key of a sample identity ("C4" 60, "C4sharp" 61); -1 when it is none.
int sampleIdentityKey(const QString &identity);

// The name shown for a key: "C#4", "A4".
QString midiName(int key);

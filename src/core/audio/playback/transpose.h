#pragma once
// Transposing the sound: a note plays the sample of its moved pitch, and where
// that lies beyond the sample set (C2..B7) the nearest sample is played faster
// or slower so it still sounds at the right pitch. The notes stay drawn as written.
#include <QString>

// The sample set's range as key numbers (60 is C4).
constexpr int lowestSampleKey = 36;   // C2
constexpr int highestSampleKey = 107; // B7
// How far the sound may be moved, in semitones either way.
constexpr int maxTranspose = 6;

struct SampleChoice {
    QString identity; // the sample to play
    double speed = 1; // its play speed, 1 inside the set
};
// The sample for key: its own inside the set, else the nearest one at the speed that reaches key's pitch.
SampleChoice sampleForKey(int key);

// The note sheet's text for a transposition: "+2", "-3", "" for none.
QString transposeText(int semitones);

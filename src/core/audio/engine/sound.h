#pragma once
// The piano samples: their names, the process-wide cache they are loaded into
// once, and Sound, one note to be played at a volume.
#include "core/audio/engine/audio_engine.h"

#include <QFuture>
#include <QString>
#include <QStringList>

class Note;

// One note to play. The sample name and octave are taken from the note when
// the sound is made, so playing never reaches back into the score.
struct Sound {
    const Note *note = nullptr;
    QString sampleSet = QStringLiteral("piano");
    double playVolume = 0;
    QString identity; // the note's soundFileIdentity, "C4sharp"
    QString octave;   // the written octave of the note's pitch, "4"
    int transpose = 0; // semitones the sound is moved from the written pitch
    // Played from the sample of its key as a moved sound is: beyond the sample set from the nearest
    // one, sped up or slowed (a piano's bass goes lower than any voice), rather than left silent.
    bool byKey = false;

    // Whether the sample is chosen by the sounding key (moved, or byKey) rather than by the written name.
    bool playsByKey() const { return transpose != 0 || byKey; }

    // The key number of the pitch it sounds at (written + transpose; 60 is C4); -1 when the identity has none.
    int soundingKey() const;

    // The sound of note at volume; throws std::runtime_error when the note has no playable pitch.
    static Sound of(const Note &note, double volume);

    // Sample key "piano/C4".
    QString soundFilePath() const;
    // The key one octave up ("piano/C5"), played at half speed.
    QString halfSpeedSoundFilePath() const;
    // The key one octave down ("piano/C3"), played at double speed.
    QString doubleSpeedSoundFilePath() const;
};

// The 72 sample identities C2..B7 in loading order (octaves 3, 4, 5, 6, 7, then 2).
const QStringList &sampleIdentities();

// The key with its octave digit moved by `octaves`; "" when the key has no octave digit.
QString shiftSampleKeyOctave(const QString &key, int octaves);

// Loads every sample from folder + identity + ".wav" into the cache, one per
// event-loop turn; the first failure is logged and ends the loading. A newer
// call supersedes one still running. The future finishes when loading ends.
QFuture<void> preloadSounds(AudioEngine &engine, const QString &folder = QStringLiteral("assets/sound/piano/"));

// The loaded sample of a key; throws std::runtime_error when the key is not in the cache.
AudioSample getSound(const QString &key);

// Keys now in the cache, sorted.
QStringList soundCacheKeys();

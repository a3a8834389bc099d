#pragma once
// SoundPlayer: plays the chords of a measure through the audio engine, every
// sound on its frame, choosing normal, half-speed or double-speed samples by
// how long it sounds; and single notes for the piano.
#include "core/audio/engine/audio_engine.h"
#include "core/audio/engine/sound.h"

#include <QFuture>
#include <QObject>
#include <map>
#include <utility>
#include <vector>

class MeasureChords;
class ChordGroup;
class Chord;

class SoundPlayer : public QObject {
    Q_OBJECT
public:
    // Chords shorter than this play from the octave-below sample at double speed.
    static constexpr int doubleSpeedBelowMs = 100;
    // Chords this long or longer add the octave-above sample at half speed.
    static constexpr int halfSpeedFromMs = 2000;
    static constexpr double halfSpeedFactor = 0.5;
    static constexpr double doubleSpeedFactor = 2.0;
    static constexpr double doubleSpeedVolume = 0.9;
    static constexpr double singleSoundVolume = 1.0;
    // Lowest and highest octave of the sample set.
    static constexpr int lowestOctave = 2;
    static constexpr int highestOctave = 7;

    // Takes the engine; nothing happens until initSoundPlayer.
    explicit SoundPlayer(AudioEngine &engine = AudioEngine::instance(), QObject *parent = nullptr);

    AudioEngine &audioEngine;

    // (Re)starts the engine and, when it runs, starts loading the samples; the future ends with the loading (at once when the engine failed).
    QFuture<void> initSoundPlayer(const QString &sampleFolder = QStringLiteral("assets/sound/piano/"));

    // Loads every sample from folder into this player's own set at once, leaving the process-wide
    // cache alone: a player on a thread of its own (the practice tracks) plays from it. False (logged) when one fails.
    bool loadOwnSamples(const QString &folder = QStringLiteral("assets/sound/piano/"));

    // A voice handed to the engine and the frame it starts on (so it can be taken back before then).
    using PlacedVoice = std::pair<VoiceHandle, AudioFrame>;
    // Plays every group at measureStart + its delay (nowFrame: from now); errors are logged. With
    // placed, every voice started is added to it.
    void playChords(const MeasureChords &chords, AudioFrame measureStart = nowFrame,
                    std::vector<PlacedVoice> *placed = nullptr);
    void playChordGroup(const ChordGroup &group, AudioFrame start);
    // Chooses the double-speed, normal or half-speed path by the chord's length.
    void choosePlayer(const Chord &chord, AudioFrame start);
    void playSoundFiles(const Chord &chord, AudioFrame start);
    void playHalfSpeedSoundFiles(const Chord &chord, AudioFrame start);
    void playDoubleSpeedSoundFiles(const Chord &chord, AudioFrame start);
    // Each plays one sound from start for ms milliseconds; a failure is logged and the sound stays silent.
    void playSoundFile(const Sound &sound, int ms, AudioFrame start);
    void playHalfSpeedSoundFile(const Sound &sound, int ms, AudioFrame start);
    void playDoubleSpeedSoundFile(const Sound &sound, int ms, AudioFrame start);

    // Plays "piano/<identity>" at full volume to its end (the piano keys); a failure is logged.
    void playSingleSound(const QString &identity);

private:
    AudioFrame _startOf(AudioFrame frame) const;
    AudioSample _sample(const QString &key) const;
    std::map<QString, AudioSample> _ownSamples;
    // Where playChords collects the voices it starts; null otherwise.
    std::vector<PlacedVoice> *_placed = nullptr;
    void _playVoice(const QString &key, double volume, double speed, int ms, AudioFrame start);
};

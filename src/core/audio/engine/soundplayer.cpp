/*
 * Turns a measure's chords into engine voices placed on audio frames. playChords fixes one base
 * frame for the whole measure and hands each group its own start frame. choosePlayer then sends
 * each chord down a path chosen by its length: under 100 ms the octave-below sample at double
 * speed, under 2000 ms the plain sample, and from 2000 ms the plain sample plus the octave-above
 * sample at half speed. Every path ends in _playVoice, which starts the voice, sets its speed and
 * schedules its stop. Samples come from the player's own set once one is loaded, otherwise from
 * the process-wide cache. _placed is set only while playChords runs.
 */
#include "core/audio/engine/soundplayer.h"

#include "core/audio/playback/chords.h"
#include "core/audio/playback/transpose.h"
#include "core/base/logging.h"

#include <QDateTime>
#include <QPromise>
#include <stdexcept>

namespace {

QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

// The written octave as a number; -1 when it is not a single digit.
int octaveOf(const Sound &sound) { return sound.octave.size() == 1 && sound.octave[0].isDigit() ? sound.octave.toInt() : -1; }

} // namespace

SoundPlayer::SoundPlayer(AudioEngine &engine, QObject *parent) : QObject(parent), audioEngine(engine) {}

QFuture<void> SoundPlayer::initSoundPlayer(const QString &sampleFolder)
{
    audioEngine.initialise();
    // A failed engine still gets a finished future, so a caller waiting on it goes on at once
    // instead of waiting for a load that never starts.
    if (!audioEngine.isInitialised()) {
        QPromise<void> done;
        done.start();
        done.finish();
        return done.future();
    }
    return preloadSounds(audioEngine, sampleFolder);
}

bool SoundPlayer::loadOwnSamples(const QString &folder)
{
    if (!audioEngine.isInitialised()) {
        audioEngine.initialise();
    }
    // The set is all or nothing: a partial set would be used on its own and make lookups of the
    // keys it lacks throw, instead of falling back to the cache.
    _ownSamples.clear();
    try {
        for (const QString &id : sampleIdentities()) {
            _ownSamples["piano/" + id] = audioEngine.loadSample(folder + id + ".wav");
        }
        return true;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("loadOwnSamples : ") + errorText(e));
        _ownSamples.clear();
        return false;
    }
}

AudioSample SoundPlayer::_sample(const QString &key) const
{
    // An empty set means the cache is used; a non-empty one is used alone, with no fallback to the
    // cache.
    if (_ownSamples.empty()) {
        return getSound(key);
    }
    const auto it = _ownSamples.find(key);
    if (it == _ownSamples.end()) {
        throw std::runtime_error("no sample loaded for " + key.toStdString());
    }
    return it->second;
}

AudioFrame SoundPlayer::_startOf(AudioFrame frame) const
{
    // "Now" for a whole measure: a few milliseconds ahead, so all its groups share one base.
    return frame >= 0 ? frame : audioEngine.currentFrame() + audioEngine.framesFor(10);
}

void SoundPlayer::playChords(const MeasureChords &chords, AudioFrame measureStart, std::vector<PlacedVoice> *placed)
{
    const AudioFrame base = _startOf(measureStart);
    _placed = placed;
    // Resets _placed on every way out, exceptions included, so a later play outside playChords
    // never adds to a vector the caller may have freed.
    struct Release {
        std::vector<PlacedVoice> *&to;
        ~Release() { to = nullptr; }
    } release{_placed};
    try {
        // Only group.millisecondsDelay places the group; the map's delay key is not read.
        for (const auto &[delay, groups] : chords.chordGroups) {
            for (const ChordGroup &group : groups) {
                playChordGroup(group, base + audioEngine.framesFor(group.millisecondsDelay));
            }
        }
    } catch (const std::exception &e) {
        logLine(QStringLiteral("playChords - AudioPlayer - ") + errorText(e));
    }
}

void SoundPlayer::playChordGroup(const ChordGroup &group, AudioFrame start)
{
    try {
        // Every chord of the group starts on the same frame; the map key does not offset it.
        for (const auto &[ms, list] : group.chords) {
            for (const Chord &chord : list) {
                choosePlayer(chord, start);
            }
        }
    } catch (const std::exception &e) {
        logLine(QStringLiteral("playChordGroup - AudioPlayer - ") + errorText(e));
    }
}

void SoundPlayer::choosePlayer(const Chord &chord, AudioFrame start)
{
    // For example, 50 ms takes the double-speed path, 100 ms the normal one, and 2000 ms the
    // half-speed one.
    const int d = chord.millisecondsDuration;
    if (d < doubleSpeedBelowMs) {
        playDoubleSpeedSoundFiles(chord, start);
        logLine(QStringLiteral("choosePlayer DoubleSpeed Chord ") + QString::number(d) + " " +
                QString::number(QDateTime::currentMSecsSinceEpoch()));
    } else if (d < halfSpeedFromMs) {
        playSoundFiles(chord, start);
    } else {
        playHalfSpeedSoundFiles(chord, start);
    }
}

void SoundPlayer::playSoundFiles(const Chord &chord, AudioFrame start)
{
    for (const Sound &s : chord.sounds) {
        playSoundFile(s, chord.millisecondsDuration, start);
    }
}

void SoundPlayer::playHalfSpeedSoundFiles(const Chord &chord, AudioFrame start)
{
    for (const Sound &s : chord.sounds) {
        playHalfSpeedSoundFile(s, chord.millisecondsDuration, start);
    }
}

void SoundPlayer::playDoubleSpeedSoundFiles(const Chord &chord, AudioFrame start)
{
    for (const Sound &s : chord.sounds) {
        playDoubleSpeedSoundFile(s, chord.millisecondsDuration, start);
    }
}

void SoundPlayer::_playVoice(const QString &key, double volume, double speed, int ms, AudioFrame start)
{
    // A missing sample throws here, before any voice exists. The stop falls ms after start: 500 ms
    // at 44100 frames per second gives start + 22050.
    const AudioSample sample = _sample(key);
    const VoiceHandle voice = audioEngine.play(sample, volume, start);
    if (_placed) {
        _placed->emplace_back(voice, start);
    }
    if (speed != 1.0) {
        audioEngine.setRelativePlaySpeed(voice, speed);
    }
    audioEngine.stop(voice, start + audioEngine.framesFor(ms));
}

namespace {

// The sample and speed that sound `sound` moved by `octaves` (its own sample an octave up or down
// for the half- and double-speed paths); beyond the sample set the nearest one, sped up or slowed.
SampleChoice choiceFor(const Sound &sound, int octaves)
{
    const int key = sound.soundingKey();
    // Goes by the written name when the identity has no key or the sound is not moved. mid() then
    // removes the "<set>/" prefix, leaving only the identity.
    if (key < 0 || !sound.playsByKey()) {
        // As written: the sample of that name, which may be missing (logged by the caller).
        const QString path = octaves == 0 ? sound.soundFilePath() : shiftSampleKeyOctave(sound.soundFilePath(), octaves);
        return {path.mid(sound.sampleSet.size() + 1), 1.0};
    }
    // A sounding key of 60 with octaves = 1 asks sampleForKey for key 72.
    return sampleForKey(key + 12 * octaves);
}

} // namespace

void SoundPlayer::playSoundFile(const Sound &sound, int ms, AudioFrame start)
{
    try {
        const SampleChoice c = choiceFor(sound, 0);
        // Resolves nowFrame here as well, since this method is also called on its own and not only
        // from playChords.
        _playVoice(sound.sampleSet + "/" + c.identity, sound.playVolume, c.speed, ms, _startOf(start));
    } catch (const std::exception &e) {
        logLine(QStringLiteral("playSoundFile - ") + sound.soundFilePath() + " - " + errorText(e));
    }
}

void SoundPlayer::playHalfSpeedSoundFile(const Sound &sound, int ms, AudioFrame start)
{
    // Resolved once, so the two voices of a long note start on the same frame.
    start = _startOf(start);
    try {
        // No sample an octave above the top one: the long note plays from its own sample only.
        const int key = sound.playsByKey() ? sound.soundingKey() : -1;
        // A written octave of 7 has no sample above it. An unreadable octave (-1) is not caught
        // here and goes on to the shifted path.
        if (key >= 0 ? key + 12 > highestSampleKey : octaveOf(sound) >= highestOctave) {
            playSoundFile(sound, ms, start);
            return;
        }
        // A long note sounds as two voices of equal volume and length: its own sample at its
        // normal speed, plus the octave-above sample slowed to half speed.
        playSoundFile(sound, ms, start);
        const SampleChoice c = choiceFor(sound, 1);
        _playVoice(sound.sampleSet + "/" + c.identity, sound.playVolume, halfSpeedFactor * c.speed, ms, start);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("playHalfSpeedSoundFile - ") + sound.soundFilePath() + " - " + errorText(e));
    }
}

void SoundPlayer::playDoubleSpeedSoundFile(const Sound &sound, int ms, AudioFrame start)
{
    start = _startOf(start);
    try {
        // No sample an octave below the bottom one: a short low note plays from its own sample
        // rather than staying silent.
        const int key = sound.playsByKey() ? sound.soundingKey() : -1;
        const int octave = octaveOf(sound);
        // A written octave of 2 plays its own sample at normal speed. An unreadable octave (-1) is
        // not treated as low.
        if (key >= 0 ? key - 12 < lowestSampleKey : (octave >= 0 && octave <= lowestOctave)) {
            playSoundFile(sound, ms, start);
            return;
        }
        const SampleChoice c = choiceFor(sound, -1);
        // The octave-below sample is played at 0.9 of the volume and at twice the speed choiceFor
        // gives.
        _playVoice(sound.sampleSet + "/" + c.identity, sound.playVolume * doubleSpeedVolume, doubleSpeedFactor * c.speed,
                   ms, start);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("playDoubleSpeedSoundFile - ") + sound.soundFilePath() + " - " + errorText(e));
    }
}

void SoundPlayer::playSingleSound(const QString &identity)
{
    try {
        // Reads only the process-wide cache, never this player's own set. The voice starts at the
        // next block and, with no stop, plays to the sample's end.
        audioEngine.play(getSound("piano/" + identity), singleSoundVolume);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("playSingleSound - AudioPlayer2 - Feil under avspilling av ") + identity + ": " +
                errorText(e));
    }
}

#pragma once
// Playback: the measure chain (play, pause, skip) placed on the audio clock.
// Measure k starts at frame F(k) = F(k-1) + length(k-1); its chord groups
// start at F(k) + their delay and every voice stops at its start + its sounding
// time, all handed to the engine ahead of time. The step that plays measure k
// runs a little before F(k), so nothing the UI thread does can move a note.
// The view follows the signals to move its play line on the same clock.
#include "core/audio/audio_engine.h"
#include "core/audio/chords.h"

#include <QObject>
#include <memory>

class Preset;
class Score;
class SoundPlayer;

enum class LastCommand { unknown, skipEmptyMeasures };

class Playback : public QObject {
    Q_OBJECT
public:
    // How long before its first frame a measure is handed to the engine.
    static constexpr int lookAheadMs = 50;
    // How often a chain held at speed 0 looks whether the speed was raised.
    static constexpr int speedPollMs = 100;

    Playback(Score &score, SoundPlayer &soundPlayer, QObject *parent = nullptr);
    ~Playback() override;

    Score &score;
    SoundPlayer &soundPlayer;
    LastCommand lastCommand = LastCommand::unknown;
    ChordBuilder builder;
    MeasureChords currentMeasureChords;

    bool isPlaying() const { return _isPlaying; }
    // True while a chain is held because the speed is 0.
    bool isWaitingForSpeed() const { return _waiting; }

    // Starts playing from the current measure with the preset's voice levels; nothing while playing.
    void playMusic(const Preset &preset);
    // Stops after the measure now sounding; the next play starts from the following measure.
    void pauseMusic();
    // Moves to the next measure worth hearing and stops playing (first skip: any notes; later: sounding parts).
    void skipMeasures();
    // The next measure after the current one with any note; the last measure when none.
    int skipEmptyMeasures();
    // The same, looking only at parts with a sound icon on.
    int skipEmptyActiveMeasures();
    // Stops the chain (navigation, view closing); sounds already placed still finish.
    void stopPlaying();
    // Stops playing and moves current and target measure to index (emits moveToMeasure first).
    void movePositionsToMeasure(int index);

    // One step of the chain: plays measure i from startFrame and prepares i + 1.
    void playMeasureIntervals(int i, int last, AudioFrame startFrame);
    // Makes the prepared measure current and hands it to the player from startFrame.
    void _playMeasure(AudioFrame startFrame);

    // Frame at which the last measure handed to the engine ends (-1 before any).
    AudioFrame scheduledEndFrame() const { return _scheduledEnd; }

signals:
    // Play was pressed: reset the line's animation and jump the scroll to the view start.
    void playStarted();
    // Measure index starts sounding in startsInMs (from now, as heard) and lasts lengthMs:
    // the line should reach the start of index + 1 then. Frames are on the engine's clock.
    void measureStarted(int index, int lengthMs, int startsInMs, qint64 startFrame, qint64 lengthFrames);
    // The chain is held at speed 0 before measure index.
    void waitingForSpeed(int index);
    // The view should move line and scroll to measure index (skip).
    void moveToMeasure(int index);
    void playingChanged(bool playing);
    // The chain passed the last measure.
    void ended();

private:
    void _setPlaying(bool on);
    int _lastIndex() const;
    bool _measureHasNote(int index, bool activeOnly) const;
    int _skip(bool activeOnly);
    void _step(int chain, int i, int last, AudioFrame start);

    bool _isPlaying = false;
    bool _waiting = false;
    int _chain = 0;
    int _builtIndex = -1;
    AudioFrame _scheduledEnd = -1;
    AudioFrame _resumeAt = -1;
    std::unique_ptr<Preset> _selectedPreset;
};

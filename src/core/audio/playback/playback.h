#pragma once
// Playback: the measure chain (play, pause, skip) placed on the audio clock.
// The chain steps through the order of play (the score's repeats and jumps as
// written, or straight through): step k starts at frame F(k) = F(k-1) +
// length(k-1); its chord groups start at F(k) + their delay and every voice
// stops at its start + its sounding time, all handed to the engine ahead of
// time. F(k) follows from the frames alone, never from when a timer fired:
// step k is handed over well before F(k) (scheduleAheadMs), so a UI thread
// held up for less than that moves no note; one held up longer loses the notes
// of that measure already due, and the measures after it stay on their frames.
// A measure is built, timed and handed over in one go, at one speed: a change
// of speed or of the fermata holds takes effect from the first measure not yet
// announced (the ones handed over but not announced are taken back and handed
// over anew). Step k is announced (signals, current measure) a little before
// F(k) (lookAheadMs). A jump back is just the next step: it starts on the frame
// the step before ends. The view follows the signals to move its play line on
// the same clock.
//
// Playback owns the transport: where playing stands, the speed and volume,
// the loop, the count-in and the metronome. Nothing of it is kept in the score,
// and the pages and the view ask playback for it.
#include "core/audio/engine/audio_engine.h"
#include "core/audio/engine/soundplayer.h"
#include "core/audio/playback/chords.h"
#include "core/layout/play_order.h"

#include <QObject>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Preset;
class Score;

enum class LastCommand { unknown, skipEmptyMeasures };

// What the singer set for playing, and where playing stands.
struct Transport {
    // The measure playing starts from, or the one sounding; one past the last after the end.
    int currentMeasure = 0;
    // 100 plays the written tempo; 0 holds the chain before the next measure.
    double speedPercent = 100;
    double volumePercent = 50;
    // The repeats and jumps as written, or every measure once.
    bool asWritten = true;
    // Steps of the order played over and over; -1 when there is no loop.
    int loopFirst = -1;
    int loopLast = -1;
    bool countIn = false;
    bool metronome = false;
    // Notes under a fermata held (as written), or played in time.
    bool holdFermatas = true;
};

class Playback : public QObject {
    Q_OBJECT
public:
    // How long before its first frame a measure is announced (signals, current measure); a start
    // begins this long after play is pressed.
    static constexpr int lookAheadMs = 50;
    // How long before its first frame a measure is handed to the engine: the longest hold-up of the
    // UI thread that moves no note.
    static constexpr int scheduleAheadMs = 500;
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
    const Transport &transport() const { return _transport; }
    // The measure playing starts from, or the one sounding (one past the last after the end).
    int currentMeasure() const { return _transport.currentMeasure; }
    // The speed in percent of the written tempo; while playing, from the first measure not yet announced.
    void setSpeedPercent(double percent);
    double speedPercent() const { return _transport.speedPercent; }
    void setVolumePercent(double percent) { _transport.volumePercent = percent; }
    double volumePercent() const { return _transport.volumePercent; }
    // The score was read anew: playing stops and starts again at its first measure, at the
    // written speed and the default volume, without a loop.
    void scoreReplaced();
    // True while a chain is held because the speed is 0.
    bool isWaitingForSpeed() const { return _waiting; }

    // Whether the chain follows the repeats and jumps as written (the default) or plays every measure once.
    bool playAsWritten() const { return _transport.asWritten; }
    // Switches between the two; the current measure stays, at its first pass when the order changes.
    void setPlayAsWritten(bool asWritten);
    // The order the chain steps through: the score's as written, or straight through.
    const PlayOrder &order() const;
    // The step at the current measure: the one the chain stands on, else that measure's first pass
    // (the next measure played after it, when it is never played); the number of steps after the end; -1 without measures.
    int currentStep() const;
    // The pass of the current step (1 for a measure played once); 0 when there is no current step.
    int currentPass() const;

    // Starts playing from the current measure with the preset's voice levels; nothing while playing.
    void playMusic(const Preset &preset);
    // The accompaniment's level (0 to 100) while playing: measures handed to the engine from now on take
    // it (one handed over ahead of its start keeps the level it was handed over with).
    void setAccompanimentLevel(double level);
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
    // Stops playing and moves current and target measure to index, at its first pass (emits moveToMeasure first).
    void movePositionsToMeasure(int index);
    // Stops playing and moves to step s of the order (kept within the steps; nothing without steps).
    void moveToStep(int s);
    // One step back or forward through the order, to its first step, and to the last pass of the last measure.
    void stepBackward();
    void stepForward();
    void moveToStart();
    void moveToEnd();

    // Plays steps first..last of the order over and over: after last the chain goes on with first, on
    // the frame last ends. A chain outside the passage plays on and loops once it reaches it. An
    // empty or reversed range (or -1) clears the loop; so does switching the order.
    void setLoop(int first, int last);
    void clearLoop() { setLoop(-1, -1); }
    bool hasLoop() const { return _transport.loopFirst >= 0; }
    int loopFirst() const { return _transport.loopFirst; }
    int loopLast() const { return _transport.loopLast; }
    // The step played after step s: the loop's first after its last, else s + 1.
    int nextStep(int s) const;

    // Whether fermatas are held; while playing, from the first measure not yet announced.
    void setHoldFermatas(bool hold);
    bool holdFermatas() const { return _transport.holdFermatas; }

    // One measure of clicks (the time signature's beats, the first one strong) before the music starts.
    void setCountIn(bool on) { _transport.countIn = on; }
    bool countIn() const { return _transport.countIn; }
    // Frames of one beat of the current measure at the current speed; 0 when it is not known.
    double beatFrames() const;

    // Makes the prepared measure current and hands it to the player from startFrame, leaving out the
    // notes whose frame has passed; the voices started are added to placed (when given).
    void _playMeasure(AudioFrame startFrame, std::vector<SoundPlayer::PlacedVoice> *placed = nullptr);

    // The count-in clicks of the last start, as started on the engine (frames); empty without a count-in.
    const std::vector<AudioFrame> &countInFrames() const { return _countInFrames; }
    // A click on every beat of each measure's time signature while the music plays (the count-in's clicks,
    // the first beat of a measure strong; a pickup's beats are counted back from its end).
    void setMetronome(bool on) { _transport.metronome = on; }
    bool metronome() const { return _transport.metronome; }
    // The frames of the metronome's clicks since the start (for tests).
    const std::vector<AudioFrame> &metronomeFrames() const { return _metronomeFrames; }

    // Frame at which the last measure handed to the engine ends (-1 before any; where the sound
    // stops after a pause took back measures not yet begun).
    AudioFrame scheduledEndFrame() const { return _scheduledEnd; }

    // The piano switches of the preset (four voices, then the accompaniment) the parts were last set from; nothing after the
    // score was replaced. A voice switched on or off on the sheet stays through page visits until
    // another preset is chosen.
    std::optional<std::array<bool, 5>> voicesFromPreset;

signals:
    // Play was pressed: reset the line's animation and jump the scroll to the view start.
    void playStarted();
    // Measure index starts sounding in startsInMs (from now, as heard) and lasts lengthMs:
    // the line should reach the start of index + 1 then. Frames are on the engine's clock.
    void measureStarted(int index, int lengthMs, int startsInMs, qint64 startFrame, qint64 lengthFrames);
    // Step `step` of the order (measure index, its pass) starts sounding in startsInMs (sent with measureStarted).
    void stepStarted(int step, int measure, int pass, int startsInMs);
    // The chain is held at speed 0 before measure index.
    void waitingForSpeed(int index);
    // The view should move line and scroll to measure index (skip, moves through the order).
    void moveToMeasure(int index);
    void playingChanged(bool playing);
    // The chain passed the last measure.
    void ended();

private:
    // A step handed to the engine: kept until it has sounded, so it can be taken back before it is announced.
    struct Handed {
        std::uint64_t id = 0;
        int step = -1;
        int measure = -1;
        // The step handed over before it (-1 for the first of a start).
        int previous = -1;
        AudioFrame start = 0;
        AudioFrame length = 0;
        int lengthMs = 0;
        // Where its sounds begin: its start, or the count-in's first click.
        AudioFrame from = 0;
        bool announced = false;
        // The tie table as it stood before the step was built.
        PrevNoteTable tiesBefore;
        std::vector<SoundPlayer::PlacedVoice> voices;
    };

    void _setPlaying(bool on);
    int _lastIndex() const;
    bool _measureHasNote(int index, bool activeOnly) const;
    int _skip(bool activeOnly);
    void _step(int chain, int s, AudioFrame start);
    void _announce(std::uint64_t id);
    void _finish(int chain);
    // Calls fn on frame at, at once when that has passed.
    void _atFrame(AudioFrame at, std::function<void()> fn);
    // Takes back the steps handed over but neither announced nor begun (with keepCountIn, not one
    // whose count-in was started); false when there is none.
    bool _takeBackUnannounced(bool keepCountIn);
    // A change that makes the steps handed over but not announced wrong: they are taken back and
    // the chain goes on after the last one kept with the step that follows it now.
    void _handOverAgain();
    void _build(int s, int previous);
    void _playCountIn(AudioFrame &start);
    void _playMetronome(int measure, AudioFrame start, AudioFrame length, double speed, bool holdFermatas,
                        std::vector<SoundPlayer::PlacedVoice> &placed);
    // Plays a click at the frame; 0 when it could not be played (logged).
    VoiceHandle _click(bool strong, AudioFrame at);
    void _moveTo(int index, int step);

    Transport _transport;
    bool _isPlaying = false;
    bool _waiting = false;
    int _chain = 0;
    // The step the chain stands on (or a move put it on); -1 when only the current measure tells.
    int _currentStep = -1;
    // The last step handed to the engine (-1 before the first of a start).
    int _lastHanded = -1;
    std::deque<Handed> _handed;
    std::uint64_t _handSerial = 0;
    // The count-in's clicks, waiting for the first step to take them.
    std::vector<SoundPlayer::PlacedVoice> _countInVoices;
    mutable PlayOrder _straight;
    AudioFrame _scheduledEnd = -1;
    AudioFrame _resumeAt = -1;
    std::vector<AudioFrame> _countInFrames;
    std::vector<AudioFrame> _metronomeFrames;
    AudioSample _strongClick;
    AudioSample _weakClick;
    std::unique_ptr<Preset> _selectedPreset;
};

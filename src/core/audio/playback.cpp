#include "core/audio/playback.h"

#include "core/model/music_model.h"
#include "core/settings/settings.h"
#include "core/audio/soundplayer.h"

#include <algorithm>
#include <cmath>

Playback::Playback(Score &score, SoundPlayer &soundPlayer, QObject *parent)
    : QObject(parent), score(score), soundPlayer(soundPlayer), builder(score)
{
}

Playback::~Playback() = default;

void Playback::_setPlaying(bool on)
{
    _waiting = false;
    if (_isPlaying == on) {
        return;
    }
    _isPlaying = on;
    emit playingChanged(on);
}

int Playback::_lastIndex() const
{
    if (score.parts.empty() || !score.parts.front()) {
        return -1;
    }
    return int(score.parts.front()->measures.size()) - 1;
}

void Playback::playMusic(const Preset &preset)
{
    if (_isPlaying) {
        return;
    }
    emit playStarted();
    _selectedPreset = std::make_unique<Preset>(preset);
    builder.selectedPreset = _selectedPreset.get();
    // A tie remembered from an earlier run (or another score) must not silence the first note.
    builder.prevNote.clear();
    const int chain = ++_chain;
    _setPlaying(true);

    AudioEngine &engine = soundPlayer.audioEngine;
    const int last = _lastIndex();
    const int i = score.parameters().currentMeasureIndex;
    // At speed 0 nothing is built: the held chain builds the measure when the speed is raised.
    _builtIndex = -1;
    if (score.parameters().speedPercent > 0) {
        builder._buildNextMeasure(i, last);
        _builtIndex = i;
    }

    // After a pause the measure then sounding is let finish, so the new chain
    // starts where the line arrives and the beat goes on.
    AudioFrame start = engine.currentFrame() + engine.framesFor(lookAheadMs);
    if (_resumeAt > start) {
        start = _resumeAt;
    }
    _resumeAt = -1;
    _step(chain, i, last, start);
}

void Playback::playMeasureIntervals(int i, int last, AudioFrame startFrame) { _step(_chain, i, last, startFrame); }

void Playback::_step(int chain, int i, int last, AudioFrame start)
{
    if (chain != _chain || !_isPlaying) {
        return; // paused, stopped, or replaced by a newer press of play
    }
    ScoreCurrentParameters &par = score.parameters();
    AudioEngine &engine = soundPlayer.audioEngine;
    par.currentMeasureIndex = i;
    last = std::min(last, _lastIndex()); // the score may have been read anew meanwhile
    if (last < i) {
        _setPlaying(false);
        emit ended();
        return;
    }

    // Speed 0 holds the chain before this measure until the speed is raised.
    if (!(par.speedPercent > 0) || !std::isfinite(par.speedPercent)) {
        if (!_waiting) {
            _waiting = true;
            _builtIndex = -1; // built at the old speed: build it again at the speed it will play at
            emit waitingForSpeed(i);
        }
        engine.callAtFrame(engine.currentFrame() + engine.framesFor(speedPollMs), this,
                           [this, chain, i, last, start] { _step(chain, i, last, start); });
        return;
    }
    const AudioFrame earliest = engine.currentFrame() + engine.framesFor(lookAheadMs);
    if (_waiting) {
        _waiting = false;
        start = std::max(start, earliest);
    } else if (start < engine.currentFrame()) {
        // The UI thread was held up past the measure's start: begin it now rather than all at once.
        start = earliest;
    }
    if (_builtIndex != i) {
        builder._buildNextMeasure(i, last);
    }

    const Measure *measure = score.parts.front()->measures[std::size_t(i)].get();
    const int t = std::max(0, measure ? measure->millisecondsDuration() : 0);
    const AudioFrame length = engine.framesFor(t);
    const int startsIn = int(std::lround(engine.millisecondsUntil(start) +
                                         1000.0 * engine.outputLatencyFrames() / engine.sampleRate()));
    emit measureStarted(i, t, std::max(0, startsIn), start, length);
    if (chain != _chain || !_isPlaying) {
        return; // a listener stopped playing
    }
    _playMeasure(start);

    const AudioFrame next = start + length;
    _scheduledEnd = next;
    engine.callAtFrame(next - engine.framesFor(lookAheadMs), this,
                       [this, chain, i, last, next] { _step(chain, i + 1, last, next); });
    builder._buildNextMeasure(i + 1, last);
    _builtIndex = i + 1 <= last && par.speedPercent > 0 ? i + 1 : -1;
}

void Playback::_playMeasure(AudioFrame startFrame)
{
    currentMeasureChords = builder.nextMeasureChords;
    soundPlayer.playChords(currentMeasureChords, startFrame);
}

void Playback::pauseMusic()
{
    if (!_isPlaying) {
        return;
    }
    const bool held = _waiting;
    _setPlaying(false);
    if (!held) {
        // The measure now sounding was handed over in full and finishes; play goes on after it.
        score.parameters().currentMeasureIndex += 1;
        _resumeAt = _scheduledEnd;
    }
}

void Playback::stopPlaying()
{
    _resumeAt = -1;
    _setPlaying(false);
}

void Playback::movePositionsToMeasure(int index)
{
    stopPlaying();
    emit moveToMeasure(index);
    score.parameters().currentMeasureIndex = index;
    score.parameters().targetMeasureIndex = index;
}

bool Playback::_measureHasNote(int index, bool activeOnly) const
{
    for (const auto &part : score.parts) {
        if (!part || std::size_t(index) >= part->measures.size() || (activeOnly && !part->soundIconColumn.active())) {
            continue;
        }
        for (const auto &note : part->measures[std::size_t(index)]->notes) {
            if (note && !note->isRest) {
                return true;
            }
        }
    }
    return false;
}

int Playback::_skip(bool activeOnly)
{
    const int last = _lastIndex();
    if (last < 0) {
        return -1;
    }
    for (int i = score.parameters().currentMeasureIndex + 1; i <= last - 1; ++i) {
        if (_measureHasNote(i, activeOnly)) {
            movePositionsToMeasure(i);
            return i;
        }
    }
    movePositionsToMeasure(last);
    return last;
}

int Playback::skipEmptyMeasures() { return _skip(false); }

int Playback::skipEmptyActiveMeasures() { return _skip(true); }

void Playback::skipMeasures()
{
    if (score.parameters().currentMeasureIndex < 0) {
        return;
    }
    if (lastCommand == LastCommand::skipEmptyMeasures) {
        skipEmptyActiveMeasures();
    } else {
        skipEmptyMeasures();
    }
    lastCommand = LastCommand::skipEmptyMeasures;
}

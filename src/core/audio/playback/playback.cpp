#include "core/audio/playback/playback.h"

#include "core/model/music_model.h"
#include "core/settings/settings.h"
#include "core/audio/engine/soundplayer.h"
#include "core/layout/timing.h"

#include "core/base/logging.h"

#include <algorithm>
#include <cmath>

namespace {

// The level of the count-in clicks (the samples themselves tell strong from weak).
constexpr double clickVolume = 0.6;

} // namespace

Playback::Playback(Score &score, SoundPlayer &soundPlayer, QObject *parent)
    : QObject(parent), score(score), soundPlayer(soundPlayer), builder(score)
{
}

Playback::~Playback() = default;

void Playback::scoreReplaced()
{
    stopPlaying();
    _currentStep = -1;
    _builtStep = -1;
    builder.prevNote.clear();
    builder.transpose = 0;
    voicesFromPreset.reset();
    const Transport kept = _transport;
    _transport = Transport();
    // The singer's way of practising stays; what belonged to the score before goes.
    _transport.asWritten = kept.asWritten;
    _transport.countIn = kept.countIn;
    _transport.metronome = kept.metronome;
    _transport.holdFermatas = kept.holdFermatas;
}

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

const PlayOrder &Playback::order() const
{
    const int n = _lastIndex() + 1;
    if (_transport.asWritten && score.playOrder.measureCount == n && !score.playOrder.steps.empty()) {
        return score.playOrder;
    }
    if (_straight.measureCount != n || int(_straight.steps.size()) != n) {
        _straight = PlayOrder::straight(n);
    }
    return _straight;
}

void Playback::setPlayAsWritten(bool asWritten)
{
    if (_transport.asWritten == asWritten) {
        return;
    }
    _transport.asWritten = asWritten;
    // A step of the other order means nothing in this one: the current measure is taken at its first pass.
    _currentStep = -1;
    _transport.loopFirst = _transport.loopLast = -1;
    _builtStep = -1;
    if (!_isPlaying) {
        return;
    }
    // Playing goes on: the measure now sounding finishes, and the chain carries
    // on from where that measure stands in the new order.
    AudioEngine &engine = soundPlayer.audioEngine;
    const int chain = ++_chain;
    const int s = currentStep();
    _currentStep = s;
    if (_waiting) {
        const AudioFrame now = engine.currentFrame();
        engine.callAtFrame(now + engine.framesFor(speedPollMs), this, [this, chain, s, now] { _step(chain, s, now); });
        return;
    }
    const AudioFrame next = _scheduledEnd;
    engine.callAtFrame(next - engine.framesFor(lookAheadMs), this, [this, chain, s, next] { _step(chain, s + 1, next); });
}

int Playback::currentStep() const
{
    const PlayOrder &o = order();
    const int n = _lastIndex() + 1;
    const int m = _transport.currentMeasure;
    if (n <= 0 || m < 0) {
        return -1;
    }
    if (m >= n) {
        return int(o.steps.size());
    }
    if (_currentStep >= 0 && std::size_t(_currentStep) < o.steps.size() && o.steps[std::size_t(_currentStep)].measure == m) {
        return _currentStep;
    }
    if (const int first = o.firstStepOf(m); first >= 0) {
        return first;
    }
    // A measure the order never reaches (after a fine, say): on with the first later measure that sounds.
    for (std::size_t k = 0; k < o.steps.size(); ++k) {
        if (o.steps[k].measure > m) {
            return int(k);
        }
    }
    return int(o.steps.size());
}

int Playback::currentPass() const
{
    const int s = currentStep();
    const PlayOrder &o = order();
    return s >= 0 && std::size_t(s) < o.steps.size() ? o.steps[std::size_t(s)].pass : 0;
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
    const int s = currentStep();
    // At speed 0 nothing is built: the held chain builds the measure when the speed is raised.
    _builtStep = -1;
    if (_transport.speedPercent > 0 && s >= 0 && std::size_t(s) < order().steps.size()) {
        _build(s, -1);
        _builtStep = s;
    }

    // After a pause the measure then sounding is let finish, so the new chain
    // starts where the line arrives and the beat goes on.
    AudioFrame start = engine.currentFrame() + engine.framesFor(lookAheadMs);
    if (_resumeAt > start) {
        start = _resumeAt;
    }
    _resumeAt = -1;
    _countInFrames.clear();
    _metronomeFrames.clear();
    if (_transport.countIn) {
        _playCountIn(start);
    }
    _step(chain, s, start);
}

void Playback::setAccompanimentLevel(double level)
{
    if (_selectedPreset) {
        _selectedPreset->accompaniment.soundLevel = std::clamp(level, 0.0, 100.0);
    }
}

void Playback::setLoop(int first, int last)
{
    const int count = int(order().steps.size());
    if (first < 0 || last < first || last >= count) {
        _transport.loopFirst = _transport.loopLast = -1;
    } else {
        _transport.loopFirst = first;
        _transport.loopLast = last;
    }
    // The step prepared to follow the one sounding may not be the one that follows now: prepare it anew.
    if (_isPlaying && !_waiting && _currentStep >= 0 && _scheduledEnd >= 0) {
        AudioEngine &engine = soundPlayer.audioEngine;
        const int chain = ++_chain;
        const int following = nextStep(_currentStep);
        const AudioFrame next = _scheduledEnd;
        _builtStep = -1;
        engine.callAtFrame(next - engine.framesFor(lookAheadMs), this,
                           [this, chain, following, next] { _step(chain, following, next); });
    }
}

int Playback::nextStep(int s) const
{
    if (hasLoop() && s == _transport.loopLast) {
        return _transport.loopFirst;
    }
    return s + 1;
}

double Playback::beatFrames() const
{
    const ScoreTempo &par = score.tempo();
    const double speed = _transport.speedPercent;
    const int beatType = par.beatType > 0 ? par.beatType : 4;
    const QuarterLength quarter = quarterAt(score, std::max(0, _transport.currentMeasure), 0);
    if (!(speed > 0) || !std::isfinite(speed) || quarter.denominator <= 0) {
        return 0;
    }
    const double quarterMs = double(quarter.numerator) / double(quarter.denominator);
    const double beatMs = quarterMs * 4.0 / beatType * 100.0 / speed;
    return beatMs * soundPlayer.audioEngine.sampleRate() / 1000.0;
}

bool Playback::_click(bool strong, AudioFrame at)
{
    AudioEngine &engine = soundPlayer.audioEngine;
    AudioSample &sample = strong ? _strongClick : _weakClick;
    const QString path = QString::fromLatin1(strong ? "assets/sound/click/strong.wav" : "assets/sound/click/weak.wav");
    try {
        if (sample.isNull() || sample.owner != &engine) {
            sample = engine.loadSample(path);
        }
        try {
            engine.play(sample, clickVolume, at);
        } catch (const std::exception &) {
            // Loaded before the engine was restarted: load it anew once.
            sample = engine.loadSample(path);
            engine.play(sample, clickVolume, at);
        }
        return true;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("click - ") + QString::fromUtf8(e.what()));
        return false;
    }
}

void Playback::_playCountIn(AudioFrame &start)
{
    const double beat = beatFrames();
    const int beats = std::clamp(score.tempo().beats > 0 ? score.tempo().beats : 4, 1, 32);
    if (!(beat > 0)) {
        return; // speed 0: the held chain starts without clicks
    }
    for (int k = 0; k < beats; ++k) {
        const AudioFrame at = start + AudioFrame(std::llround(k * beat));
        if (_click(k == 0, at)) {
            _countInFrames.push_back(at);
        }
    }
    // The music comes in on the beat after the last click.
    start += AudioFrame(std::llround(beats * beat));
}

void Playback::_playMetronome(int measure, AudioFrame start, AudioFrame length)
{
    const double beat = beatFrames();
    if (!(beat > 0) || length <= 0) {
        return;
    }
    if (!measurePace(score, measure, _transport.holdFermatas).empty()) {
        // The tempo changes within the measure (or a fermata holds it): each beat where the music has it.
        const int beatType = score.tempo().beatType > 0 ? score.tempo().beatType : 4;
        const double beatQuarters = 4.0 / beatType;
        AudioEngine &engine = soundPlayer.audioEngine;
        for (int k = 0; k < 64; ++k) {
            const int ms = spanMilliseconds(score, measure, 0, k * beatQuarters, _transport.speedPercent,
                                            _transport.holdFermatas);
            const AudioFrame at = start + engine.framesFor(ms);
            if (at >= start + length) {
                break;
            }
            if (_click(k == 0, at)) {
                _metronomeFrames.push_back(at);
            }
        }
        return;
    }
    // The beats that fall in this measure, the first one strong (a pickup measure has fewer).
    const int beats = std::clamp(int(std::lround(double(length) / beat)), 1, 64);
    for (int k = 0; k < beats; ++k) {
        const AudioFrame at = start + AudioFrame(std::llround(k * beat));
        if (at < start + length && _click(k == 0, at)) {
            _metronomeFrames.push_back(at);
        }
    }
}


void Playback::_build(int s, int previous)
{
    const PlayOrder &o = order();
    if (s < 0 || std::size_t(s) >= o.steps.size()) {
        return;
    }
    // After a jump (or the turn of a loop) the notes that end ties begin this measure
    // afresh: the note they were tied from did not sound just before.
    if (s > 0 && (previous != s - 1 || !o.continuesAfter(s - 1))) {
        builder.prevNote.clear();
    }
    // A note tied over the bar line where the music jumps stops at the jump, and so at the loop's end.
    builder.soundsUntil = o.straightRunEnd(s);
    if (hasLoop() && s >= _transport.loopFirst && s <= _transport.loopLast && std::size_t(_transport.loopLast) < o.steps.size()) {
        builder.soundsUntil = std::min(builder.soundsUntil, o.steps[std::size_t(_transport.loopLast)].measure);
    }
    builder.speedPercent = _transport.speedPercent;
    builder.volumePercent = _transport.volumePercent;
    builder.holdFermatas = _transport.holdFermatas;
    builder._buildNextMeasure(o.steps[std::size_t(s)].measure, _lastIndex());
}

void Playback::_step(int chain, int s, AudioFrame start)
{
    if (chain != _chain || !_isPlaying) {
        return; // paused, stopped, or replaced by a newer press of play
    }
    AudioEngine &engine = soundPlayer.audioEngine;
    const PlayOrder &o = order(); // the score may have been read anew meanwhile
    const int last = _lastIndex();
    if (s < 0 || std::size_t(s) >= o.steps.size() || o.steps[std::size_t(s)].measure > last) {
        _transport.currentMeasure = last + 1;
        _currentStep = int(o.steps.size());
        _setPlaying(false);
        emit ended();
        return;
    }
    const int i = o.steps[std::size_t(s)].measure;
    const int previous = _currentStep;
    _transport.currentMeasure = i;
    _currentStep = s;

    // Speed 0 holds the chain before this measure until the speed is raised.
    const double speed = _transport.speedPercent;
    if (!(speed > 0) || !std::isfinite(speed)) {
        if (!_waiting) {
            _waiting = true;
            _builtStep = -1; // built at the old speed: build it again at the speed it will play at
            emit waitingForSpeed(i);
        }
        engine.callAtFrame(engine.currentFrame() + engine.framesFor(speedPollMs), this,
                           [this, chain, s, start] { _step(chain, s, start); });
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
    if (_builtStep != s) {
        _build(s, previous);
    }

    const Measure *measure = score.parts.front()->measures[std::size_t(i)].get();
    const int t = std::max(0, measure ? measureMilliseconds(*measure, speed, _transport.holdFermatas) : 0);
    const AudioFrame length = engine.framesFor(t);
    const int startsIn = std::max(0, int(std::lround(engine.millisecondsUntil(start) +
                                                     1000.0 * engine.outputLatencyFrames() / engine.sampleRate())));
    const int pass = o.steps[std::size_t(s)].pass;
    emit measureStarted(i, t, startsIn, start, length);
    emit stepStarted(s, i, pass, startsIn);
    if (chain != _chain || !_isPlaying) {
        return; // a listener stopped playing
    }
    _playMeasure(start);
    if (_transport.metronome) {
        _playMetronome(i, start, length);
    }

    const AudioFrame next = start + length;
    _scheduledEnd = next;
    const int following = nextStep(s);
    engine.callAtFrame(next - engine.framesFor(lookAheadMs), this,
                       [this, chain, following, next] { _step(chain, following, next); });
    _builtStep = -1;
    if (following >= 0 && std::size_t(following) < order().steps.size() && speed > 0) {
        _build(following, s);
        _builtStep = following;
    }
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
        // The measure now sounding was handed over in full and finishes; play goes on with the step after it.
        const PlayOrder &o = order();
        const int next = nextStep(currentStep());
        _currentStep = next;
        _transport.currentMeasure =
            next >= 0 && std::size_t(next) < o.steps.size() ? o.steps[std::size_t(next)].measure : _lastIndex() + 1;
        _resumeAt = _scheduledEnd;
    }
}

void Playback::stopPlaying()
{
    _resumeAt = -1;
    _setPlaying(false);
}

void Playback::_moveTo(int index, int step)
{
    stopPlaying();
    _currentStep = step;
    emit moveToMeasure(index);
    _transport.currentMeasure = index;
}

void Playback::movePositionsToMeasure(int index) { _moveTo(index, -1); }

void Playback::moveToStep(int s)
{
    const PlayOrder &o = order();
    if (o.steps.empty()) {
        return;
    }
    s = std::clamp(s, 0, int(o.steps.size()) - 1);
    _moveTo(o.steps[std::size_t(s)].measure, s);
}

void Playback::stepBackward()
{
    const int s = currentStep();
    if (s > 0) {
        moveToStep(s - 1);
    }
}

void Playback::stepForward()
{
    const int s = currentStep();
    if (s >= 0 && std::size_t(s) + 1 < order().steps.size()) {
        moveToStep(s + 1);
    }
}

void Playback::moveToStart() { moveToStep(0); }

void Playback::moveToEnd()
{
    const int last = _lastIndex();
    if (last < 0) {
        return;
    }
    const int s = order().lastStepOf(last);
    if (s >= 0) {
        moveToStep(s);
    } else {
        movePositionsToMeasure(last);
    }
}

bool Playback::_measureHasNote(int index, bool activeOnly) const
{
    for (const auto &part : score.parts) {
        if (!part || std::size_t(index) >= part->measures.size() || (activeOnly && !part->soundIconColumn.active())) {
            continue;
        }
        for (const auto &note : part->measures[std::size_t(index)]->notes) {
            if (note && !note->isRest && !note->isUnpitched) {
                return true;
            }
        }
    }
    return false;
}

int Playback::_skip(bool activeOnly)
{
    const PlayOrder &o = order();
    const int count = int(o.steps.size());
    if (count == 0) {
        return -1;
    }
    // Through the order of play: the next step worth hearing, or the last step.
    for (int s = currentStep() + 1; s <= count - 2; ++s) {
        if (_measureHasNote(o.steps[std::size_t(s)].measure, activeOnly)) {
            moveToStep(s);
            return o.steps[std::size_t(s)].measure;
        }
    }
    moveToStep(count - 1);
    return o.steps.back().measure;
}

int Playback::skipEmptyMeasures() { return _skip(false); }

int Playback::skipEmptyActiveMeasures() { return _skip(true); }

void Playback::skipMeasures()
{
    if (_transport.currentMeasure < 0) {
        return;
    }
    if (lastCommand == LastCommand::skipEmptyMeasures) {
        skipEmptyActiveMeasures();
    } else {
        skipEmptyMeasures();
    }
    lastCommand = LastCommand::skipEmptyMeasures;
}

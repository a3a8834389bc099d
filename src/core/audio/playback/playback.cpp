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

// The time signature in force at measure index (the last one written up to it, else the score's
// first); 4/4 where none is known.
std::pair<int, int> playbackTimeSignatureAt(const Score &score, int index)
{
    int beats = score.tempo().beats;
    int beatType = score.tempo().beatType;
    if (!score.parts.empty() && score.parts.front()) {
        const auto &measures = score.parts.front()->measures;
        const int end = std::min<int>(index + 1, int(measures.size()));
        for (int j = 0; j < end; ++j) {
            const Measure *m = measures[std::size_t(j)].get();
            const Attributes *a = m ? m->attributes.get() : nullptr;
            if (a && a->beats > 0 && a->beatType > 0) {
                beats = a->beats;
                beatType = a->beatType;
            }
        }
    }
    return {std::clamp(beats > 0 ? beats : 4, 1, 64), beatType > 0 ? beatType : 4};
}

// The measure's written length in quarter notes; 0 when it is not known.
double playbackMeasureQuarters(const Score &score, int index)
{
    if (score.parts.empty() || !score.parts.front() || index < 0 ||
        std::size_t(index) >= score.parts.front()->measures.size()) {
        return 0;
    }
    const Measure *m = score.parts.front()->measures[std::size_t(index)].get();
    if (!m) {
        return 0;
    }
    const int divisions = m->partParameters && m->partParameters->divisions > 0 ? m->partParameters->divisions
                                                                                : score.tempo().divisions;
    return divisions > 0 ? double(m->duration) / divisions : 0;
}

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
    _lastHanded = -1;
    _handed.clear();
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
    if (!_isPlaying) {
        return;
    }
    // Playing goes on: the measure now sounding finishes, and the chain carries
    // on from where that measure stands in the new order.
    AudioEngine &engine = soundPlayer.audioEngine;
    if (_waiting) {
        const int chain = ++_chain;
        const int s = currentStep();
        _currentStep = s;
        const AudioFrame now = engine.currentFrame();
        engine.callAtFrame(now + engine.framesFor(speedPollMs), this, [this, chain, s, now] { _step(chain, s, now); });
        return;
    }
    // Steps of the old order handed over ahead are taken back; the one announced stands in the new order.
    _takeBackUnannounced(true);
    _currentStep = currentStep();
    _lastHanded = _currentStep;
    const int chain = ++_chain;
    const int following = _currentStep + 1;
    const AudioFrame next = _scheduledEnd;
    _atFrame(next - engine.framesFor(scheduleAheadMs),
             [this, chain, following, next] { _step(chain, following, next); });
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
    _lastHanded = -1;
    _handed.clear();
    _countInVoices.clear();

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
    // The steps handed over to follow the one sounding may not be the ones that follow now.
    if (_isPlaying && !_waiting && _lastHanded >= 0 && _scheduledEnd >= 0) {
        _handOverAgain();
    }
}

void Playback::setSpeedPercent(double percent)
{
    const bool changed = percent != _transport.speedPercent;
    _transport.speedPercent = percent;
    if (changed && _isPlaying && !_waiting && _lastHanded >= 0) {
        _handOverAgain();
    }
}

void Playback::setHoldFermatas(bool hold)
{
    const bool changed = hold != _transport.holdFermatas;
    _transport.holdFermatas = hold;
    if (changed && _isPlaying && !_waiting && _lastHanded >= 0) {
        _handOverAgain();
    }
}

void Playback::_handOverAgain()
{
    AudioEngine &engine = soundPlayer.audioEngine;
    // A count-in already clicking goes on at the speed it began with, and so does the measure after it.
    _takeBackUnannounced(true);
    const int chain = ++_chain;
    const int following = nextStep(_lastHanded);
    const AudioFrame next = _scheduledEnd;
    _atFrame(next - engine.framesFor(scheduleAheadMs),
             [this, chain, following, next] { _step(chain, following, next); });
}

bool Playback::_takeBackUnannounced(bool keepCountIn)
{
    AudioEngine &engine = soundPlayer.audioEngine;
    // A voice whose start falls in the block the device may be mixing now is left to sound.
    const AudioFrame safe = engine.currentFrame() + engine.outputLatencyFrames();
    auto first = std::find_if(_handed.begin(), _handed.end(), [&](const Handed &h) {
        return !h.announced && h.from >= safe && !(keepCountIn && h.from < h.start);
    });
    if (first == _handed.end()) {
        return false;
    }
    builder.prevNote = first->tiesBefore;
    _lastHanded = first->previous;
    _scheduledEnd = first->from;
    for (auto it = first; it != _handed.end(); ++it) {
        for (const auto &[voice, at] : it->voices) {
            engine.stop(voice, at - 1);
        }
    }
    const AudioFrame cut = first->from;
    _handed.erase(first, _handed.end());
    std::erase_if(_metronomeFrames, [cut](AudioFrame f) { return f >= cut; });
    std::erase_if(_countInFrames, [cut](AudioFrame f) { return f >= cut; });
    return true;
}

void Playback::_atFrame(AudioFrame at, std::function<void()> fn)
{
    AudioEngine &engine = soundPlayer.audioEngine;
    engine.callAtFrame(std::max(at, engine.currentFrame()), this, std::move(fn));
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

VoiceHandle Playback::_click(bool strong, AudioFrame at)
{
    AudioEngine &engine = soundPlayer.audioEngine;
    AudioSample &sample = strong ? _strongClick : _weakClick;
    const QString path = QString::fromLatin1(strong ? "assets/sound/click/strong.wav" : "assets/sound/click/weak.wav");
    try {
        if (sample.isNull() || sample.owner != &engine) {
            sample = engine.loadSample(path);
        }
        try {
            return engine.play(sample, clickVolume, at);
        } catch (const std::exception &) {
            // Loaded before the engine was restarted: load it anew once.
            sample = engine.loadSample(path);
            return engine.play(sample, clickVolume, at);
        }
    } catch (const std::exception &e) {
        logLine(QStringLiteral("click - ") + QString::fromUtf8(e.what()));
        return 0;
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
        if (const VoiceHandle v = _click(k == 0, at)) {
            _countInFrames.push_back(at);
            _countInVoices.emplace_back(v, at);
        }
    }
    // The music comes in on the beat after the last click.
    start += AudioFrame(std::llround(beats * beat));
}

void Playback::_playMetronome(int measure, AudioFrame start, AudioFrame length, double speed, bool holdFermatas,
                              std::vector<SoundPlayer::PlacedVoice> &placed)
{
    if (!(speed > 0) || !std::isfinite(speed) || length <= 0) {
        return;
    }
    AudioEngine &engine = soundPlayer.audioEngine;
    const auto [beats, beatType] = playbackTimeSignatureAt(score, measure);
    const double beatQuarters = 4.0 / beatType;
    const double barQuarters = beats * beatQuarters;
    const double quarters = playbackMeasureQuarters(score, measure);
    // A pickup (a first measure shorter than its time signature) holds the last beats of a bar:
    // they are counted back from its end, so the strong click waits for the first full bar.
    const bool pickup = measure == 0 && quarters > 0 && quarters < barQuarters - 1e-9;
    const double offset = pickup ? barQuarters - quarters : 0;
    const AudioFrame now = engine.currentFrame();
    for (int k = int(std::ceil(offset / beatQuarters - 1e-9)); k < 256; ++k) {
        const double inBar = k * beatQuarters; // the beat's place in a full bar
        const double q = inBar - offset;       // and in this measure
        // The beat where the music has it: through tempo changes and held fermatas, in whole
        // milliseconds as the notes are.
        const int ms = spanMilliseconds(score, measure, 0, q, speed, holdFermatas);
        const AudioFrame at = start + engine.framesFor(ms);
        if (at >= start + length || (quarters > 0 && q >= quarters - 1e-9)) {
            break;
        }
        if (at < now) {
            continue; // handed over late: the beats already due are left out
        }
        const bool strong = std::fmod(inBar, barQuarters) < 1e-9;
        if (const VoiceHandle v = _click(strong, at)) {
            _metronomeFrames.push_back(at);
            placed.emplace_back(v, at);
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
    const AudioFrame announceAt = start - engine.framesFor(lookAheadMs);
    if (s < 0 || std::size_t(s) >= o.steps.size() || o.steps[std::size_t(s)].measure > last) {
        // The end is told when the last measure is as near its end as a measure is to its start when announced.
        _atFrame(announceAt, [this, chain] { _finish(chain); });
        return;
    }
    const int i = o.steps[std::size_t(s)].measure;

    // Speed 0 holds the chain before this measure until the speed is raised.
    const double speed = _transport.speedPercent;
    if (!(speed > 0) || !std::isfinite(speed)) {
        if (!_waiting && engine.currentFrame() < announceAt) {
            // The measure before still sounds: the hold begins where this one would be announced.
            _atFrame(announceAt, [this, chain, s, start] { _step(chain, s, start); });
            return;
        }
        if (!_waiting) {
            _waiting = true;
            _transport.currentMeasure = i;
            _currentStep = s;
            emit waitingForSpeed(i);
        }
        engine.callAtFrame(engine.currentFrame() + engine.framesFor(speedPollMs), this,
                           [this, chain, s, start] { _step(chain, s, start); });
        return;
    }
    if (_waiting) {
        // The speed was raised: the chain sets off anew from now.
        _waiting = false;
        start = std::max(start, engine.currentFrame() + engine.framesFor(lookAheadMs));
    } else if (start < engine.currentFrame()) {
        // The UI thread was held up past the measure's start: it keeps its frame (so do the measures
        // after it), and the notes already due are left out.
        logLine(QStringLiteral("playback: measure %1 handed over %2 ms late")
                    .arg(i + 1)
                    .arg(-engine.millisecondsUntil(start), 0, 'f', 0));
    }

    Handed h;
    h.id = ++_handSerial;
    h.step = s;
    h.measure = i;
    h.previous = _lastHanded;
    h.start = start;
    h.from = _countInFrames.empty() || _lastHanded >= 0 ? start : std::min(start, _countInFrames.front());
    h.tiesBefore = builder.prevNote;
    h.voices = std::move(_countInVoices);
    _countInVoices.clear();
    // Built, timed and handed over at one speed and one way of holding fermatas, so the measure
    // ends where its notes do.
    _build(s, _lastHanded);
    const MeasureChords &chords = builder.nextMeasureChords;
    const Measure *measure = score.parts.front()->measures[std::size_t(i)].get();
    h.lengthMs = std::max(0, measure ? measureMilliseconds(*measure, chords.speedPercent, chords.holdFermatas) : 0);
    h.length = engine.framesFor(h.lengthMs);
    _playMeasure(start, &h.voices);
    if (_transport.metronome) {
        _playMetronome(i, start, h.length, chords.speedPercent, chords.holdFermatas, h.voices);
    }
    _lastHanded = s;
    const AudioFrame next = start + h.length;
    _scheduledEnd = next;
    const AudioFrame now = engine.currentFrame();
    while (_handed.size() > 1 && _handed.front().announced && _handed.front().start + _handed.front().length < now) {
        _handed.pop_front(); // sounded in full: nothing of it can be taken back
    }
    const std::uint64_t id = h.id;
    _handed.push_back(std::move(h));

    const int following = nextStep(s);
    engine.callAtFrame(std::max(next - engine.framesFor(scheduleAheadMs), now), this,
                       [this, chain, following, next] { _step(chain, following, next); });
    if (announceAt <= now) {
        _announce(id);
    } else {
        engine.callAtFrame(announceAt, this, [this, id] { _announce(id); });
    }
}

void Playback::_announce(std::uint64_t id)
{
    const auto it = std::find_if(_handed.begin(), _handed.end(), [id](const Handed &h) { return h.id == id; });
    if (it == _handed.end() || it->announced || !_isPlaying) {
        return; // taken back, or playing stopped
    }
    it->announced = true;
    const Handed h = *it;
    AudioEngine &engine = soundPlayer.audioEngine;
    _transport.currentMeasure = h.measure;
    _currentStep = h.step;
    const PlayOrder &o = order();
    const int pass = std::size_t(h.step) < o.steps.size() ? o.steps[std::size_t(h.step)].pass : 1;
    const int startsIn = std::max(0, int(std::lround(engine.millisecondsUntil(h.start) +
                                                     1000.0 * engine.outputLatencyFrames() / engine.sampleRate())));
    emit measureStarted(h.measure, h.lengthMs, startsIn, h.start, h.length);
    if (_isPlaying) {
        emit stepStarted(h.step, h.measure, pass, startsIn);
    }
}

void Playback::_finish(int chain)
{
    if (chain != _chain || !_isPlaying) {
        return;
    }
    _transport.currentMeasure = _lastIndex() + 1;
    _currentStep = int(order().steps.size());
    _setPlaying(false);
    emit ended();
}

void Playback::_playMeasure(AudioFrame startFrame, std::vector<SoundPlayer::PlacedVoice> *placed)
{
    currentMeasureChords = builder.nextMeasureChords;
    AudioEngine &engine = soundPlayer.audioEngine;
    const AudioFrame now = engine.currentFrame();
    if (startFrame >= 0 && startFrame < now) {
        // Handed over late: what was due before now is left out rather than struck all at once.
        MeasureChords due = currentMeasureChords;
        for (auto &[delay, groups] : due.chordGroups.entries) {
            std::erase_if(groups, [&](const ChordGroup &g) {
                return startFrame + engine.framesFor(g.millisecondsDelay) < now;
            });
        }
        soundPlayer.playChords(due, startFrame, placed);
        return;
    }
    soundPlayer.playChords(currentMeasureChords, startFrame, placed);
}

void Playback::pauseMusic()
{
    if (!_isPlaying) {
        return;
    }
    const bool held = _waiting;
    _setPlaying(false);
    if (!held) {
        // The measure now sounding was handed over in full and finishes; the ones handed over after it
        // but not announced are taken back, and play goes on with the step after it.
        _takeBackUnannounced(false);
        const PlayOrder &o = order();
        const int next = _lastHanded >= 0 ? nextStep(_lastHanded) : currentStep();
        _currentStep = next;
        _transport.currentMeasure =
            next >= 0 && std::size_t(next) < o.steps.size() ? o.steps[std::size_t(next)].measure : _lastIndex() + 1;
        _resumeAt = _scheduledEnd;
    }
}

void Playback::stopPlaying()
{
    _resumeAt = -1;
    if (_isPlaying && !_waiting) {
        // Sounds already begun finish; measures handed over ahead and not announced do not sound.
        _takeBackUnannounced(false);
    }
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

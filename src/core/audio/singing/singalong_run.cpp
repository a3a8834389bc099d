/*
 * Ties the microphone to playback for one voice. start() opens the microphone, links to three
 * playback signals and starts the poll timer. A press of play begins a new run, each scheduled
 * measure is passed to every session, and a pause arms the end-of-run timer. poll() moves the
 * microphone's estimates into the per-part sessions and emits the new points. result() grades the
 * sessions, and take() cuts the kept recording so it begins at the run's first measure frame.
 * Index k of _sessions always matches _parts[k], because _newRun rebuilds both together.
 */
#include "core/audio/singing/singalong_run.h"

#include "core/dictionary/dictionary.h"

#include "core/audio/playback/playback.h"
#include "core/audio/engine/wav.h"
#include "core/model/music_model.h"

#include <algorithm>
#include <cmath>

namespace {

// How long after the last sound a run's grades are made: the singer holds the last note that long.
constexpr int dieAwayMs = 250;

} // namespace

SingAlongRun::SingAlongRun(Score &score, Playback &playback, const AudioEngine &clock, QObject *parent)
    : QObject(parent), _score(score), _playback(playback), _clock(clock)
{
    _poll.setInterval(pollMs);
    _poll.setTimerType(Qt::PreciseTimer);
    connect(&_poll, &QTimer::timeout, this, &SingAlongRun::poll);
    _endOfRun.setSingleShot(true);
    // The last poll places the estimates heard during the die-away, so the grades read after
    // runEnded include them.
    connect(&_endOfRun, &QTimer::timeout, this, [this] {
        poll();
        emit runEnded();
    });
}

SingAlongRun::~SingAlongRun() { stop(); }

// Null parts are skipped, and instrumental parts never match. Solo and S/A parts count for voice 0
// and T/B parts for voice 2, so one part can be followed by only one voice.
std::vector<int> SingAlongRun::partsOfVoice(const Score &score, int voice)
{
    std::vector<int> out;
    for (std::size_t i = 0; i < score.parts.size(); ++i) {
        const Part *p = score.parts[i].get();
        if (!p) {
            continue;
        }
        bool sings = false;
        switch (p->instrument) {
        case Instrument::soprano: sings = voice == 0; break;
        case Instrument::alt: sings = voice == 1; break;
        case Instrument::tenor: sings = voice == 2; break;
        case Instrument::basso: sings = voice == 3; break;
        case Instrument::solo: sings = voice == 0; break;
        case Instrument::sa: sings = voice == 0; break; // the written upper line is the soprano's
        case Instrument::tb: sings = voice == 2; break;
        case Instrument::instrumental: break;
        }
        if (sings) {
            out.push_back(int(i));
        }
    }
    return out;
}

QString SingAlongRun::start(int voice, double offsetMs, int transpose)
{
    // Stopping first drops any earlier microphone and signal links, so a second start never
    // doubles the connections.
    stop();
    if (voice < 0 || voice > 3) {
        return shownText(TextKey::noMicVoice);
    }
    std::vector<int> parts = partsOfVoice(_score, voice);
    if (parts.empty()) {
        return shownText(TextKey::noSuchVoice).arg(shownVoiceName(voice));
    }
    // Every cheaper check runs before a device is opened. If opening fails, the microphone is
    // released and its error text is returned.
    if (captureDevices().isEmpty()) {
        return shownText(TextKey::noMicrophone);
    }
    _mic = std::make_unique<Microphone>(_clock);
    if (!_mic->start(std::isfinite(offsetMs) ? offsetMs : 0)) {
        const QString why = _mic->error();
        _mic.reset();
        return why;
    }
    _parts = std::move(parts);
    _transpose = transpose;
    _newRun();
    // A start while the music already plays counts as a run, so a pause later still arms the end
    // of run.
    _running = _playback.isPlaying();
    _links.push_back(connect(&_playback, &Playback::playStarted, this, [this] {
        _endOfRun.stop();
        _newRun();
        _running = true;
    }));
    _links.push_back(connect(&_playback, &Playback::measureStarted, this,
                             [this](int index, int, int, qint64 startFrame, qint64 lengthFrames) {
                                 // Only the first measure of a run sets _runStart. take() uses it
                                 // as the frame where the saved recording begins.
                                 if (_runStart < 0) {
                                     _runStart = startFrame;
                                     _runFirstMeasure = index;
                                 }
                                 for (auto &s : _sessions) {
                                     s->measureScheduled(index, startFrame, lengthFrames);
                                 }
                             }));
    _links.push_back(connect(&_playback, &Playback::playingChanged, this, [this](bool playing) {
        // This fires only for a run in progress, so a repeated not-playing signal does not re-arm
        // the timer.
        if (!playing && _running) {
            _runStopped();
        }
    }));
    _poll.start();
    return {};
}

void SingAlongRun::stop()
{
    // Disconnecting keeps the lambdas, which capture this, from running after stop. A _runStart of
    // -1 makes take() empty.
    for (const auto &link : _links) {
        disconnect(link);
    }
    _links.clear();
    _poll.stop();
    _endOfRun.stop();
    if (_mic) {
        _mic->stop();
        _mic.reset(); // the take goes with it
    }
    _sessions.clear();
    _parts.clear();
    _running = false;
    _runStart = -1;
}

void SingAlongRun::_newRun()
{
    _sessions.clear();
    // A speed of zero or less falls back to 100 percent.
    const double speed = _playback.speedPercent() > 0 ? _playback.speedPercent() : 100;
    // A score read anew in place may have fewer parts: only the parts still there are followed.
    std::erase_if(_parts, [this](int i) { return std::size_t(i) >= _score.parts.size() || !_score.parts[std::size_t(i)]; });
    for (const int i : _parts) {
        _sessions.push_back(std::make_unique<SingAlongSession>(*_score.parts[std::size_t(i)], speed,
                                                               _playback.holdFermatas()));
    }
    _runStart = -1;
    _runFirstMeasure = -1;
    if (_mic) {
        // A new take with every run: the last run's is dropped.
        _mic->setKeepTake(false);
        _mic->setKeepTake(true);
        _mic->takeEstimates(); // what was heard between runs belongs to no measure
    }
}

void SingAlongRun::_runStopped()
{
    _running = false;
    // The sound handed over goes on to its end; the singer with it.
    const AudioFrame end = _playback.scheduledEndFrame();
    // An end at or below 0 means nothing is scheduled, and the wait is just the die-away plus the
    // output latency. For example, an end 48000 frames ahead at 48000 Hz gives 1000 ms. With 1024
    // frames of latency (21 ms), the timer runs 1000 + 250 + 21 = 1271 ms.
    const double leftMs = end > 0 ? std::max(0.0, 1000.0 * double(end - _clock.currentFrame()) / _clock.sampleRate()) : 0;
    _endOfRun.start(int(std::lround(leftMs)) + dieAwayMs +
                    int(std::lround(1000.0 * _clock.outputLatencyFrames() / _clock.sampleRate())));
}

void SingAlongRun::poll()
{
    if (!_mic) {
        return;
    }
    std::vector<ClockedPitch> heard = _mic->takeEstimates();
    if (heard.empty() || _sessions.empty()) {
        return;
    }
    if (_transpose != 0) {
        // The singer sings what they hear; the notes on the page stand as written.
        for (ClockedPitch &e : heard) {
            if (e.midi > 0) {
                e.midi -= _transpose;
            }
        }
    }
    for (std::size_t k = 0; k < _sessions.size(); ++k) {
        // Every session gets the same estimates, and each places only those inside its own
        // scheduled measures.
        std::vector<SungPoint> added = _sessions[k]->add(heard);
        if (!added.empty()) {
            emit pointsAdded(_parts[k], added);
        }
    }
}

std::optional<SingAlongResult> SingAlongRun::result() const
{
    std::optional<SingAlongResult> best;
    // Sessions with no points, no graded notes or a part no longer in the score are skipped. The
    // strict comparison keeps the earlier part on a tie.
    for (std::size_t k = 0; k < _sessions.size(); ++k) {
        if (_sessions[k]->points().empty()) {
            continue;
        }
        Grading g = _sessions[k]->grade();
        if (g.summary.notes == 0) {
            continue;
        }
        if (std::size_t(_parts[k]) >= _score.parts.size() || !_score.parts[std::size_t(_parts[k])]) {
            continue;
        }
        if (!best || g.summary.inTunePercent > best->grading.summary.inTunePercent) {
            const Part &part = *_score.parts[std::size_t(_parts[k])];
            // The voice name is used when there is one, else the part name.
            best = SingAlongResult{_parts[k], part.voiceName.isEmpty() ? part.partName : part.voiceName, std::move(g)};
        }
    }
    return best;
}

// Without a microphone, the playback clock's rate is given.
int SingAlongRun::takeRate() const { return _mic ? _mic->sampleRate() : _clock.sampleRate(); }

std::vector<float> SingAlongRun::take() const
{
    if (!_mic || _runStart < 0) {
        return {};
    }
    std::vector<float> kept = _mic->keptTake();
    const std::optional<AudioFrame> start = _mic->keptTakeStartFrame();
    if (!start) {
        return {};
    }
    const AudioFrame from = *start;
    // Clock frames to captured samples (the two rates are usually the same).
    const AudioFrame skip = AudioFrame(std::llround(double(_runStart - from) * _mic->sampleRate() / _clock.sampleRate()));
    if (skip >= 0) {
        kept.erase(kept.begin(), kept.begin() + std::min<std::ptrdiff_t>(std::ptrdiff_t(skip), std::ptrdiff_t(kept.size())));
    } else {
        kept.insert(kept.begin(), std::size_t(-skip), 0.0f);
    }
    return kept;
}

QString SingAlongRun::saveTake(const QString &path) const
{
    // An empty take (no run, or nothing kept) gives a message instead of a file. A failure of the
    // WAV writer is returned as its own text.
    const std::vector<float> samples = take();
    if (samples.empty()) {
        return shownText(TextKey::nothingHeardToSave);
    }
    try {
        writeWavFile(path, samples.data(), std::int64_t(samples.size()), 1, takeRate());
    } catch (const std::exception &e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

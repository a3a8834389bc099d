#include "core/audio/singing/calibration.h"

#include "core/dictionary/dictionary.h"

#include "core/audio/singing/aubio_library.h"
#include "core/audio/singing/microphone.h"
#include "core/base/logging.h"


#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Onsets through aubio's high-frequency-content detector: claps and the consonants of sung
// syllables are broadband, and in tests it places a clap within about 3 ms.
constexpr uint_t onsetWindow = 1024;
constexpr uint_t onsetHop = 256;
// One clap rings for a while; a second onset inside it is the same clap.
constexpr double minimumOnsetGapMs = 100;
// An answer must stand this far (as a factor of level) above the room's noise, and above a
// level no clap reaches that is not heard at all.
constexpr double aboveNoise = 4.0;  // 12 dB
constexpr double audibleLevel = 1e-3; // -60 dBFS
constexpr double levelBlockMs = 5;
// An onset is moved back at most this far, to where the level first came to this part of its peak.
constexpr double backtrackMs = 50;
constexpr double riseFraction = 0.1;
constexpr double clickVolume = 0.6;

QString noResult(const QString &why) { return shownText(TextKey::noResult).arg(why); }

double toMs(double frames, int rate) { return frames * 1000.0 / rate; }

AudioFrame toFrames(double ms, int rate) { return AudioFrame(std::llround(ms * rate / 1000.0)); }

// The sample positions where aubio finds an onset.
std::vector<std::int64_t> onsetsOf(const std::vector<float> &capture, int rate)
{
    std::vector<std::int64_t> found;
    const AubioLibrary *aubio = nullptr;
    try {
        aubio = &aubioLibrary();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("measureMicOffset: ") + QString::fromUtf8(e.what()));
        return found;
    }
    using Onset = std::unique_ptr<aubio_onset_t, decltype(aubio->deleteOnset)>;
    using Vector = std::unique_ptr<fvec_t, decltype(aubio->deleteVector)>;
    Onset onset(aubio->newOnset("hfc", onsetWindow, onsetHop, uint_t(rate)), aubio->deleteOnset);
    Vector in(aubio->newVector(onsetHop), aubio->deleteVector);
    Vector out(aubio->newVector(1), aubio->deleteVector);
    if (!onset || !in || !out) {
        logLine(QStringLiteral("measureMicOffset: aubio could not make an onset detector"));
        return found;
    }
    aubio->onsetSetMinimumGapMs(onset.get(), smpl_t(minimumOnsetGapMs));
    // The last hop is filled up with silence; the tail after the last answer is long enough
    // for the detector's look-ahead.
    for (std::size_t at = 0; at < capture.size(); at += onsetHop) {
        const std::size_t n = std::min<std::size_t>(onsetHop, capture.size() - at);
        std::fill(in->data, in->data + onsetHop, smpl_t(0));
        std::copy(capture.begin() + std::ptrdiff_t(at), capture.begin() + std::ptrdiff_t(at + n), in->data);
        aubio->onsetDo(onset.get(), in.get(), out.get());
        if (out->data[0] > 0) {
            found.push_back(std::int64_t(aubio->onsetLast(onset.get())));
        }
    }
    return found;
}

// Root-mean-square level of each block of the capture.
std::vector<double> blockLevels(const std::vector<float> &capture, std::size_t block)
{
    std::vector<double> levels;
    for (std::size_t at = 0; at < capture.size(); at += block) {
        const std::size_t end = std::min(capture.size(), at + block);
        double sum = 0;
        for (std::size_t i = at; i < end; ++i) {
            sum += double(capture[i]) * capture[i];
        }
        levels.push_back(std::sqrt(sum / double(end - at)));
    }
    return levels;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Candidate {
    int click;
    double ms; // onset − click
};

} // namespace

CalibrationResult measureMicOffset(const std::vector<float> &capture, int rate, AudioFrame captureStart,
                                   const std::vector<AudioFrame> &clickFrames)
{
    using namespace calibration;
    CalibrationResult result;
    const int clicks = int(clickFrames.size());
    result.answersMs.assign(std::size_t(clicks), std::nullopt);
    if (clicks == 0 || rate <= 0) {
        result.error = noResult(shownText(TextKey::noClicksToMeasure));
        return result;
    }
    if (capture.empty()) {
        result.error = noResult(shownText(TextKey::micRecordedNothing));
        return result;
    }

    // The room's noise: the level most of the capture stays above (the claps are short).
    const std::size_t block = std::size_t(std::max<AudioFrame>(1, toFrames(levelBlockMs, rate)));
    const std::vector<double> levels = blockLevels(capture, block);
    std::vector<double> sorted = levels;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 5), sorted.end());
    const double noise = sorted[sorted.size() / 5];
    const double needed = std::max(audibleLevel, noise * aboveNoise);
    auto standsOut = [&](std::int64_t at) {
        // The loudest block from just before the onset to 50 ms after it.
        const std::int64_t first = std::max<std::int64_t>(0, at / std::int64_t(block) - 1);
        const std::int64_t last =
            std::min<std::int64_t>(std::int64_t(levels.size()) - 1, (at + toFrames(50, rate)) / std::int64_t(block));
        for (std::int64_t b = first; b <= last; ++b) {
            if (levels[std::size_t(b)] >= needed) {
                return true;
            }
        }
        return false;
    };

    // aubio places an onset where the change is strongest, which for a voice swelling in is well
    // after it began: each is moved back to where its sound first rose out of what came before.
    const std::size_t fine = std::size_t(std::max<AudioFrame>(1, toFrames(1, rate)));
    const std::vector<double> envelope = blockLevels(capture, fine);
    auto beginning = [&](std::int64_t at) {
        const std::int64_t here = at / std::int64_t(fine);
        const std::int64_t reach = toFrames(backtrackMs, rate) / std::int64_t(fine);
        double peak = 0;
        for (std::int64_t b = std::max<std::int64_t>(0, here - reach);
             b <= std::min<std::int64_t>(std::int64_t(envelope.size()) - 1, here + reach); ++b) {
            peak = std::max(peak, envelope[std::size_t(b)]);
        }
        const double quiet = std::max(noise * 2, peak * riseFraction);
        std::int64_t b = std::min<std::int64_t>(here, std::int64_t(envelope.size()) - 1);
        while (b > 0 && here - b < reach && envelope[std::size_t(b - 1)] >= quiet) {
            --b;
        }
        // No quiet moment within reach (a sound going on, or loud noise): aubio's own place is the better guess.
        if (here - b >= reach) {
            return at;
        }
        return std::min(at, b * std::int64_t(fine));
    };

    std::vector<Candidate> candidates;
    for (const std::int64_t found : onsetsOf(capture, rate)) {
        if (!standsOut(found)) {
            continue;
        }
        const std::int64_t at = beginning(found);
        const AudioFrame frame = captureStart + at;
        for (int k = 0; k < clicks; ++k) {
            const double ms = toMs(double(frame - clickFrames[std::size_t(k)]), rate);
            if (ms >= -earliestAnswerMs && ms <= latestAnswerMs) {
                candidates.push_back({k, ms});
            }
        }
    }
    if (candidates.empty()) {
        result.error = noResult(shownText(TextKey::heardNoClaps));
        return result;
    }

    // The delay most clicks agree on. Each candidate is tried as the centre; a click counts when one
    // of its answers lies within the agreement of it, the nearest one.
    struct Centre {
        double ms;
        int agreeing;
        double spread;
    };
    std::vector<Centre> centres;
    for (const Candidate &c : candidates) {
        std::vector<double> nearest(std::size_t(clicks), agreementMs + 1);
        for (const Candidate &other : candidates) {
            nearest[std::size_t(other.click)] = std::min(nearest[std::size_t(other.click)], std::abs(other.ms - c.ms));
        }
        Centre centre{c.ms, 0, 0};
        for (const double distance : nearest) {
            if (distance <= agreementMs) {
                ++centre.agreeing;
                centre.spread += distance;
            }
        }
        centres.push_back(centre);
    }
    const int most = std::max_element(centres.begin(), centres.end(), [](const Centre &a, const Centre &b) {
                         return a.agreeing < b.agreeing;
                     })->agreeing;
    const int neededAnswers = clicks > 2 ? clicks - 1 : clicks;
    if (most < neededAnswers) {
        result.error = noResult(shownText(TextKey::clapsInTimeWithFew).arg(most).arg(clicks));
        return result;
    }
    // Two groups that agree as well: the click itself heard through loudspeakers and the clap after
    // it. The clap is the later one. Within the group, the tightest centre.
    std::vector<Centre> best;
    std::copy_if(centres.begin(), centres.end(), std::back_inserter(best),
                 [most](const Centre &c) { return c.agreeing == most; });
    std::sort(best.begin(), best.end(), [](const Centre &a, const Centre &b) { return a.ms < b.ms; });
    std::size_t groupStart = best.size() - 1;
    while (groupStart > 0 && best[groupStart].ms - best[groupStart - 1].ms <= agreementMs) {
        --groupStart;
    }
    const Centre chosen = *std::min_element(best.begin() + std::ptrdiff_t(groupStart), best.end(),
                                            [](const Centre &a, const Centre &b) { return a.spread < b.spread; });

    std::vector<double> answers;
    for (const Candidate &c : candidates) {
        const double distance = std::abs(c.ms - chosen.ms);
        std::optional<double> &answer = result.answersMs[std::size_t(c.click)];
        if (distance <= agreementMs && (!answer || distance < std::abs(*answer - chosen.ms))) {
            answer = c.ms;
        }
    }
    for (const std::optional<double> &answer : result.answersMs) {
        if (answer) {
            answers.push_back(*answer);
        }
    }
    result.offsetMs = median(answers);
    return result;
}

// ---------------------------------------------------------------- MicCalibration

MicCalibration::MicCalibration(AudioEngine &engine, Microphone &microphone) : _engine(engine), _microphone(microphone)
{
}

MicCalibration::~MicCalibration()
{
    if (_state == State::waitingForCapture || _state == State::listening) {
        _microphone.stop();
        _microphone.setKeepTake(false);
    }
}

bool MicCalibration::start()
{
    _result = CalibrationResult();
    _clicks.clear();
    _captureStart.reset();
    if (!_engine.isInitialised()) {
        _finish(shownText(TextKey::soundDoesNotWork));
        return false;
    }
    if (Microphone::captureDevices().isEmpty()) {
        _finish(shownText(TextKey::noMicrophone));
        return false;
    }
    // Measured against the stamps alone: a delay stored earlier must not be taken off twice.
    _microphone.setKeepTake(true);
    if (!_microphone.start(0)) {
        const QString error = _microphone.error();
        _microphone.setKeepTake(false);
        _finish(error.isEmpty() ? shownText(TextKey::noMicrophone) : error);
        return false;
    }
    if (_microphone.sampleRate() != _engine.sampleRate()) {
        _microphone.stop();
        _microphone.setKeepTake(false);
        _finish(shownText(TextKey::ratesDiffer)
                    .arg(_microphone.sampleRate())
                    .arg(_engine.sampleRate()));
        return false;
    }
    _state = State::waitingForCapture;
    _waited.start();
    _deadlineMs = captureTimeoutMs;
    return true;
}

bool MicCalibration::_playClicks()
{
    using namespace calibration;
    const int rate = _engine.sampleRate();
    const AudioFrame spacing = toFrames(clickSpacingMs, rate);
    // On the capture's own beat grid: whole beats later when the capture began too long ago for the
    // first click to be placed in time (a test that plays the capture from a file relies on it).
    AudioFrame first = *_captureStart + toFrames(leadInMs, rate);
    const AudioFrame earliest = _engine.currentFrame() + toFrames(100, rate);
    if (first < earliest) {
        first += (earliest - first + spacing - 1) / spacing * spacing;
    }
    try {
        const AudioSample strong = _engine.loadSample(QStringLiteral("assets/sound/click/strong.wav"));
        const AudioSample weak = _engine.loadSample(QStringLiteral("assets/sound/click/weak.wav"));
        for (int k = 0; k < clickCount; ++k) {
            const AudioFrame at = first + k * spacing;
            _engine.play(k == 0 ? strong : weak, clickVolume, at);
            _clicks.push_back(at);
        }
    } catch (const std::exception &e) {
        logLine(QStringLiteral("calibration: the clicks cannot be played: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    // Listening ends when the capture holds the last answer and what onset detection looks past it.
    _listenUntil = _clicks.back() + toFrames(latestAnswerMs + 100, rate);
    return true;
}

bool MicCalibration::poll()
{
    if (_state == State::finished || _state == State::idle) {
        return _state == State::finished;
    }
    if (_state == State::waitingForCapture) {
        _captureStart = _microphone.keptTakeStartFrame();
        if (!_captureStart) {
            if (_waited.elapsed() > _deadlineMs) {
                _finish(shownText(TextKey::micGivesNoSound));
            }
            return isFinished();
        }
        if (!_playClicks()) {
            _finish(shownText(TextKey::clicksNotPlayed));
            return true;
        }
        _state = State::listening;
        // The capture runs in real time: it must reach the end in about the time left, and some.
        const double leftMs = std::max(0.0, toMs(double(_listenUntil - _engine.currentFrame()), _engine.sampleRate()));
        _deadlineMs = _waited.elapsed() + qint64(leftMs) + captureTimeoutMs;
    }
    const AudioFrame reached = *_captureStart + AudioFrame(_microphone.keptTakeSize());
    if (reached < _listenUntil) {
        if (_waited.elapsed() > _deadlineMs) {
            _finish(shownText(TextKey::micStopped));
        }
        return isFinished();
    }
    _microphone.stop();
    const std::vector<float> take = _microphone.keptTake();
    _microphone.setKeepTake(false);
    _result = measureMicOffset(take, _engine.sampleRate(), *_captureStart, _clicks);
    _state = State::finished;
    if (_result.ok()) {
        logLine(QStringLiteral("calibration: the singer's delay is %1 ms").arg(*_result.offsetMs, 0, 'f', 1));
    } else {
        logLine(QStringLiteral("calibration: %1").arg(_result.error));
    }
    return true;
}

void MicCalibration::_finish(const QString &error)
{
    if (_state == State::waitingForCapture || _state == State::listening) {
        _microphone.stop();
        _microphone.setKeepTake(false);
    }
    _result.offsetMs.reset();
    _result.error = error;
    _state = State::finished;
    logLine(QStringLiteral("calibration: %1").arg(error));
}

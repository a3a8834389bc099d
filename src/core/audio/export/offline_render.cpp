#include "core/audio/export/offline_render.h"

#include "core/layout/timing.h"
#include "core/audio/playback/playback.h"
#include "core/audio/engine/soundplayer.h"
#include "core/model/music_model.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Frames per pull of the mixer: large enough to be cheap, small enough for a lively progress bar.
constexpr AudioFrame blockFrames = 8192;

// Frames the steps of the order last at playback's speed (the ringing out not counted).
AudioFrame orderFrames(const Playback &playback, const AudioEngine &engine)
{
    const Score &score = playback.score;
    if (score.parts.empty() || !score.parts.front()) {
        return 0;
    }
    const auto &measures = score.parts.front()->measures;
    AudioFrame total = 0;
    for (const auto &step : playback.order().steps) {
        if (step.measure >= 0 && std::size_t(step.measure) < measures.size() && measures[std::size_t(step.measure)]) {
            total += engine.framesFor(std::max(0, measureMilliseconds(*measures[std::size_t(step.measure)], playback.speedPercent(),
                                                                          playback.holdFermatas())));
        }
    }
    return total;
}

} // namespace

OfflineRenderResult renderScoreOffline(Score &score, SdlAudioEngine &engine, SoundPlayer &player,
                                       const OfflineRenderRequest &request,
                                       const std::function<void(const float *, int)> &sink,
                                       const std::function<bool(double)> &progress)
{
    OfflineRenderResult result;
    Playback playback(score, player);
    playback.setPlayAsWritten(request.asWritten);
    playback.builder.partLevels = request.partLevels;
    playback.builder.transpose = request.transpose;
    playback.setSpeedPercent(request.speedPercent);
    playback.setVolumePercent(request.volumePercent);
    playback.setHoldFermatas(request.holdFermatas);
    playback.moveToStart();
    QObject::connect(&playback, &Playback::measureStarted, [&](int, int, int, qint64 start, qint64) {
        if (result.first < 0) {
            result.first = start;
        }
    });
    const AudioFrame expected = std::max<AudioFrame>(1, orderFrames(playback, engine));
    playback.playMusic(request.preset);
    // The file begins where the first measure does: the look-ahead before it is not written.
    if (result.first < 0) {
        result.first = engine.currentFrame();
    }
    engine.renderOffline(result.first, {});

    const AudioFrame limit = result.first + AudioFrame(request.maxSeconds * engine.sampleRate());
    const auto keep = [&](const float *s, int n) {
        sink(s, n);
        result.frames += n;
    };
    while (playback.isPlaying() || engine.activeVoices() > 0) {
        if (engine.currentFrame() > limit) {
            playback.stopPlaying();
            throw std::runtime_error("the score plays for more than six hours at this speed");
        }
        engine.renderOffline(engine.currentFrame() + blockFrames, keep);
        if (progress && !progress(std::min(1.0, double(result.frames) / double(expected)))) {
            playback.stopPlaying();
            // The voices already handed over ring out unheard, so the engine is quiet for the next render.
            while (engine.activeVoices() > 0 && engine.currentFrame() <= limit) {
                engine.renderOffline(engine.currentFrame() + blockFrames, {});
            }
            return result;
        }
    }
    result.completed = true;
    return result;
}

#pragma once
// The offline render: a score played through the real playback path on an
// offline engine, pulled as fast as the machine allows. --render-wav and the
// practice tracks both go through here, so a file sounds as the note sheet plays.
#include "core/audio/engine/audio_engine.h"
#include "core/settings/settings.h"

#include <functional>
#include <vector>

class Score;
class SoundPlayer;

struct OfflineRenderRequest {
    Preset preset{QString()};
    bool asWritten = true;            // the repeats as written, or every measure once
    std::vector<double> partLevels;   // level factor per part (see ChordBuilder::partLevels)
    int transpose = 0;                // semitones the sound is moved
    double speedPercent = 100;        // 100 the written tempo
    double volumePercent = 50;
    bool holdFermatas = true;         // notes under a fermata held, or played in time
    double maxSeconds = 6 * 3600.0;   // longer is taken for a mistake
};

struct OfflineRenderResult {
    bool completed = false;  // false when progress asked to stop
    AudioFrame first = -1;   // the engine frame where the first measure began
    AudioFrame frames = 0;   // frames handed to the sink
};

// Plays the score from its first step through Playback on the offline engine (whose
// samples the player has loaded) and hands each rendered block, from the first
// measure's frame until the last voice has ended, to sink. progress gets the
// share done (0..1) after each block and stops the render by returning false.
// Throws std::runtime_error when the render would pass maxSeconds or the sink throws.
OfflineRenderResult renderScoreOffline(Score &score, SdlAudioEngine &engine, SoundPlayer &player,
                                       const OfflineRenderRequest &request,
                                       const std::function<void(const float *, int)> &sink,
                                       const std::function<bool(double)> &progress = {});

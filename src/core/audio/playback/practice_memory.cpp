/*
 * Keeps a snapshot of playback settings and part sound flags per score location in a bounded list,
 * and puts it back into a Playback on request. restore reads through memo and applies the values
 * through Playback's setters where it has them.
 */
#include "core/audio/playback/practice_memory.h"

#include "core/audio/playback/playback.h"
#include "core/audio/playback/transpose.h"
#include "core/model/music_model.h"

#include <algorithm>

void PracticeMemory::keep(const QString &location, const Playback &playback)
{
    // Nothing is kept for an empty location or a score without parts, so a kept memo never has an
    // empty voice list.
    if (location.isEmpty() || playback.score.parts.empty()) {
        return;
    }
    PracticeMemo memo;
    memo.speedPercent = playback.speedPercent();
    memo.volumePercent = playback.volumePercent();
    memo.loopFirst = playback.loopFirst();
    memo.loopLast = playback.loopLast();
    memo.transpose = playback.builder.transpose;
    for (const auto &part : playback.score.parts) {
        memo.voices.push_back(part->soundIconColumn.flags);
    }
    memo.voicesFromPreset = playback.voicesFromPreset;
    // Removing the old entry before appending moves this location to the newest end, so the trim
    // below drops the least recently kept score: a 41st entry erases the first.
    std::erase_if(_kept, [&](const auto &entry) { return entry.first == location; });
    _kept.emplace_back(location, std::move(memo));
    if (_kept.size() > std::size_t(maxScores)) {
        _kept.erase(_kept.begin());
    }
}

std::optional<PracticeMemo> PracticeMemory::memo(const QString &location) const
{
    const auto found =
        std::find_if(_kept.begin(), _kept.end(), [&](const auto &entry) { return entry.first == location; });
    if (found == _kept.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool PracticeMemory::restore(const QString &location, Playback &playback) const
{
    const std::optional<PracticeMemo> kept = memo(location);
    if (!kept) {
        return false;
    }
    playback.setSpeedPercent(kept->speedPercent);
    playback.setVolumePercent(kept->volumePercent);
    playback.builder.transpose = std::clamp(kept->transpose, -maxTranspose, maxTranspose);
    // The file may have changed since: a loop beyond its steps is dropped by setLoop itself.
    playback.setLoop(kept->loopFirst, kept->loopLast);
    auto &parts = playback.score.parts;
    // Flags are put back only when the part count still matches; otherwise both the flags and the
    // preset switches stay as the score now has them.
    if (kept->voices.size() == parts.size()) {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            parts[i]->soundIconColumn.flags = kept->voices[i];
        }
        playback.voicesFromPreset = kept->voicesFromPreset;
    }
    return true;
}

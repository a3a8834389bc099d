#pragma once
// A recorded take for grading, read from its file block by block: mixed to
// mono and brought to the pitch tracker's rate with libsamplerate, so a take
// recorded at any rate is heard alike (the tracker's window is a number of
// samples) and a take of any length costs the same memory.
#include "core/audio/singing/pitch_tracker.h"

#include <QString>
#include <cstdint>
#include <vector>

// The rate every take is tracked at.
inline constexpr int takeTrackingRate = 44100;
// More channels than this is no recording of a singer but a broken or hostile header.
inline constexpr int maxTakeChannels = 16;

struct TrackedTake {
    int fileRate = 0;        // as the file holds it
    int channels = 0;        // as the file holds it
    std::int64_t frames = 0; // read from the file, at fileRate
    std::vector<PitchEstimate> estimates; // at takeTrackingRate, timeMs from the start of the take
};

// Tracks the pitch of the take at path. Throws std::runtime_error naming the
// path when it cannot be read, holds no sound, claims more than
// maxTakeChannels channels or an impossible rate, or is cut short (its header
// announces more sound than the file holds).
TrackedTake trackTakeFile(const QString &path);

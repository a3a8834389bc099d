#pragma once
// What the singer set for practising one score (speed, loop, transposition and
// which voices sound), kept by the score's location while other scores are
// practised, so it comes back when that score is opened again. The way of
// practising that belongs to the singer rather than to a score (count-in,
// metronome, order of play) stays in the transport across scores.
#include <QString>

#include <array>
#include <optional>
#include <vector>

class Playback;

struct PracticeMemo {
    double speedPercent = 100;
    double volumePercent = 50;
    int loopFirst = -1;
    int loopLast = -1;
    int transpose = 0;
    // Each part's sound flags (sub-voice 1, 2, 3+), in the order of the parts.
    std::vector<std::array<bool, 3>> voices;
    std::optional<std::array<bool, 5>> voicesFromPreset;
};

class PracticeMemory {
public:
    // Scores remembered at most; the one practised longest ago goes first.
    static constexpr int maxScores = 40;

    // Keeps what playback (and its score's parts) holds now under location; nothing for "".
    void keep(const QString &location, const Playback &playback);
    // Puts what was kept for location back into playback and its score (after the score was
    // read anew); a loop or voices that no longer fit the score are left out. False when
    // nothing was kept for location.
    bool restore(const QString &location, Playback &playback) const;
    // What was kept for location; nothing when none.
    std::optional<PracticeMemo> memo(const QString &location) const;

private:
    // Oldest first.
    std::vector<std::pair<QString, PracticeMemo>> _kept;
};

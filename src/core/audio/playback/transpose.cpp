/*
 * Picks the sample and play speed for a key, and formats a transposition.
 */
#include "core/audio/playback/transpose.h"

#include "core/base/pitch.h"

#include <algorithm>
#include <cmath>

SampleChoice sampleForKey(int key)
{
    const int nearest = std::clamp(key, lowestSampleKey, highestSampleKey);
    // Key 110 lies above 107, so sample 107 plays at 2^(3/12), about 1.19; keys inside the set get
    // speed 1.
    return {sampleIdentityOfKey(nearest), std::pow(2.0, (key - nearest) / 12.0)};
}

QString transposeText(int semitones)
{
    if (semitones == 0) {
        return {};
    }
    return semitones > 0 ? QStringLiteral("+%1").arg(semitones) : QStringLiteral("-%1").arg(-semitones);
}

#pragma once
// What the playback tests share: a preset sounding all four voices, a measure of
// quarters, and a sample set of clicks whose onsets show in a render as spikes.
#include "core/audio/engine/sound.h"
#include "core/audio/engine/wav.h"
#include "core/files/future_wait.h"
#include "core/settings/settings.h"
#include "musicxml_builder.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace playbacksupport {

inline void waitFor(const QFuture<void> &f) { ASSERT_TRUE(waitOnEventLoop(f, 20000)); }

// Soprano, alto, tenor and bass, each on the piano at full level.
inline Preset fullPreset()
{
    QList<InstrumentGroup> groups;
    for (const char *name : {"Soprano", "Alto", "Tenor", "Basso"}) {
        groups << InstrumentGroup(nullptr, "test", name, InstrumentValues{.piano = true, .soundLevel = 100});
    }
    return Preset("test", groups);
}

// One quarter note of each pitch given, in order.
inline QString quarters(std::initializer_list<const char *> pitches)
{
    QString out;
    for (const char *p : pitches) {
        out += musicxml::playedNote(p, 1);
    }
    return out;
}

// Every sample is a single click on its first frame, so each onset shows as one spike.
inline void writeClickSet(const QString &folder)
{
    std::vector<float> click(2000, 0.0f);
    click[0] = 0.9f;
    for (const QString &id : sampleIdentities()) {
        writeWavFile(folder + "/" + id + ".wav", click.data(), std::int64_t(click.size()), 1, 44100);
    }
}

} // namespace playbacksupport

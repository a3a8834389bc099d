#pragma once
// What the sound benchmarks share.
#include "core/settings/settings.h"

// All four choir voices on the piano at full level.
inline Preset choirPreset()
{
    QList<InstrumentGroup> groups;
    for (const char *name : {"Soprano", "Alto", "Tenor", "Basso"}) {
        groups << InstrumentGroup(nullptr, "bench", name, InstrumentValues{.piano = true, .soundLevel = 100});
    }
    return Preset("bench", groups);
}

#pragma once
// aubio, the pitch and onset library, is opened when singing is first heard or
// timed, not when the program starts: it brings a whole media stack with it
// (libavcodec and its codecs, TLS, SVG: some 16 MB of pages and 60 libraries)
// that reading, drawing and playing a score never need.
#include <aubio/aubio.h>

#include <QString>

struct AubioLibrary {
    decltype(&new_aubio_pitch) newPitch;
    decltype(&del_aubio_pitch) deletePitch;
    decltype(&aubio_pitch_do) pitchDo;
    decltype(&aubio_pitch_set_unit) pitchSetUnit;
    decltype(&aubio_pitch_set_silence) pitchSetSilence;
    decltype(&aubio_pitch_get_confidence) pitchConfidence;
    decltype(&new_aubio_onset) newOnset;
    decltype(&del_aubio_onset) deleteOnset;
    decltype(&aubio_onset_do) onsetDo;
    decltype(&aubio_onset_get_last) onsetLast;
    decltype(&aubio_onset_set_minioi_ms) onsetSetMinimumGapMs;
    decltype(&new_fvec) newVector;
    decltype(&del_fvec) deleteVector;
};

// The library's functions, opened on the first call (from any thread); raises
// std::runtime_error naming the library and why it could not be opened.
const AubioLibrary &aubioLibrary();

/*
 * Loads the aubio shared library at run time and looks up its pitch, onset and vector functions
 * into one table of pointers. The load and the lookups run once per run under std::call_once;
 * every later call returns the same table or throws again with the same message, so a failed load
 * is not retried.
 */
#include "core/audio/singing/aubio_library.h"

#include <QLibrary>

#include <mutex>
#include <stdexcept>

namespace {

// The soname of the library the program is built against (libaubio5 in Debian 12).
constexpr int aubioSoVersion = 5;

struct Opened {
    AubioLibrary functions{};
    QString error;
};

template <typename F>
void resolve(QLibrary &library, F &slot, const char *name, QString &error)
{
    // A missing symbol leaves its slot null; only the first missing name is reported, so the error
    // names one function.
    slot = reinterpret_cast<F>(library.resolve(name));
    if (!slot && error.isEmpty()) {
        error = QStringLiteral("%1 has no function %2").arg(library.fileName(), QString::fromLatin1(name));
    }
}

Opened open()
{
    Opened opened;
    // Kept loaded for the rest of the run: detectors made from it may live until exit.
    static QLibrary library(QStringLiteral("aubio"), aubioSoVersion);
    // When loading fails, the message comes from QLibrary and no function is looked up.
    if (!library.load()) {
        opened.error = library.errorString();
        return opened;
    }
    AubioLibrary &f = opened.functions;
    QString &e = opened.error;
    resolve(library, f.newPitch, "new_aubio_pitch", e);
    resolve(library, f.deletePitch, "del_aubio_pitch", e);
    resolve(library, f.pitchDo, "aubio_pitch_do", e);
    resolve(library, f.pitchSetUnit, "aubio_pitch_set_unit", e);
    resolve(library, f.pitchSetSilence, "aubio_pitch_set_silence", e);
    resolve(library, f.pitchConfidence, "aubio_pitch_get_confidence", e);
    resolve(library, f.newOnset, "new_aubio_onset", e);
    resolve(library, f.deleteOnset, "del_aubio_onset", e);
    resolve(library, f.onsetDo, "aubio_onset_do", e);
    resolve(library, f.onsetLast, "aubio_onset_get_last", e);
    resolve(library, f.onsetSetMinimumGapMs, "aubio_onset_set_minioi_ms", e);
    resolve(library, f.newVector, "new_fvec", e);
    resolve(library, f.deleteVector, "del_fvec", e);
    return opened;
}

} // namespace

const AubioLibrary &aubioLibrary()
{
    static std::once_flag once;
    static Opened opened;
    std::call_once(once, [] { opened = open(); });
    // One missing function makes the whole table unusable: callers get an exception rather than a
    // table with null slots.
    if (!opened.error.isEmpty()) {
        throw std::runtime_error("The pitch library (aubio) could not be opened: " + opened.error.toStdString());
    }
    return opened.functions;
}

#include "core/audio/engine/sound.h"

#include "core/audio/playback/transpose.h"
#include "core/base/logging.h"
#include "core/base/pitch.h"
#include "core/model/music_model.h"

#include <QCoreApplication>
#include <QPromise>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

std::map<QString, AudioSample> &soundCache()
{
    static std::map<QString, AudioSample> cache;
    return cache;
}

// Bumped by every preload; an older chain that sees a newer number stops.
int preloadRun = 0;

// Loads sample index into the cache; false (logged) when it fails.
bool loadOne(AudioEngine &engine, const QString &folder, int index)
{
    try {
        const QString &id = sampleIdentities()[index];
        soundCache()["piano/" + id] = engine.loadSample(folder + id + ".wav");
        return true;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("preloadSounds : ") + QString::fromUtf8(e.what()));
        return false;
    }
}

void preloadStep(AudioEngine *engine, QString folder, int run, int index, std::shared_ptr<QPromise<void>> promise)
{
    if (run != preloadRun || index >= sampleIdentities().size() || !loadOne(*engine, folder, index)) {
        promise->finish();
        return;
    }
    // One sample per turn of the event loop: the window stays responsive while the set loads.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [=] { preloadStep(engine, folder, run, index + 1, promise); },
        Qt::QueuedConnection);
}

} // namespace

Sound Sound::of(const Note &note, double volume)
{
    Sound s;
    s.note = &note;
    s.playVolume = volume;
    s.identity = note.soundFileIdentity(); // raises without a pitch
    s.octave = note.pitch ? note.pitch->octave : QString();
    return s;
}

int Sound::soundingKey() const
{
    const int key = sampleIdentityKey(identity);
    return key < 0 ? -1 : key + transpose;
}

QString Sound::soundFilePath() const { return sampleSet + "/" + identity; }

QString Sound::halfSpeedSoundFilePath() const { return shiftSampleKeyOctave(soundFilePath(), 1); }

QString Sound::doubleSpeedSoundFilePath() const { return shiftSampleKeyOctave(soundFilePath(), -1); }

QString shiftSampleKeyOctave(const QString &key, int octaves)
{
    // The octave is the second character of the identity after "<set>/".
    const qsizetype slash = key.indexOf('/');
    const qsizetype at = slash + 2;
    if (at >= key.size() || !key[at].isDigit()) {
        return {};
    }
    const int octave = key[at].digitValue() + octaves;
    return key.left(at) + QString::number(octave) + key.mid(at + 1);
}

const QStringList &sampleIdentities()
{
    static const QStringList ids = [] {
        QStringList out;
        for (int octave : {3, 4, 5, 6, 7, 2}) {
            // The white keys of the octave first, then the black ones.
            for (bool black : {false, true}) {
                for (int key = (octave + 1) * 12; key < (octave + 2) * 12; ++key) {
                    if (isSharpKey(key) == black) {
                        out << sampleIdentityOfKey(key);
                    }
                }
            }
        }
        return out;
    }();
    return ids;
}

QFuture<void> preloadSounds(AudioEngine &engine, const QString &folder)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    const int run = ++preloadRun;
    if (!QCoreApplication::instance()) {
        // Without an event loop there is nothing to interleave with: load at once.
        for (int i = 0; i < sampleIdentities().size() && loadOne(engine, folder, i); ++i) {
        }
        promise->finish();
        return future;
    }
    AudioEngine *e = &engine;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [=] { preloadStep(e, folder, run, 0, promise); }, Qt::QueuedConnection);
    return future;
}

AudioSample getSound(const QString &key)
{
    const auto it = soundCache().find(key);
    if (it == soundCache().end()) {
        throw std::runtime_error("no sample loaded for " + key.toStdString());
    }
    return it->second;
}

QStringList soundCacheKeys()
{
    QStringList keys;
    for (const auto &[key, sample] : soundCache()) {
        keys << key;
    }
    return keys;
}

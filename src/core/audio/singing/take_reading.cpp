#include "core/audio/singing/take_reading.h"

#include <QFile>
#include <QtEndian>

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

constexpr sf_count_t blockFrames = 8192;

[[noreturn]] void refuse(const QString &path, const QString &why)
{
    throw std::runtime_error(QStringLiteral("the take %1 %2").arg(path, why).toStdString());
}

// A WAV file whose data chunk announces more bytes than follow it was cut off
// while it was written or copied; libsndfile reads what is there without a
// word. "" when the header and the file agree (or the file is no WAV).
QString cutShort(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE") {
        return {};
    }
    int blockAlign = 0;
    int rate = 0;
    qint64 at = 12;
    // A handful of chunks come before the sound; a header that never reaches it is no concern here.
    for (int chunk = 0; chunk < 64 && file.seek(at); ++chunk) {
        const QByteArray header = file.read(8);
        if (header.size() < 8) {
            return {};
        }
        const quint32 size = qFromLittleEndian<quint32>(header.constData() + 4);
        if (header.startsWith("fmt ")) {
            const QByteArray fmt = file.read(16);
            if (fmt.size() == 16) {
                rate = int(qFromLittleEndian<quint32>(fmt.constData() + 4));
                blockAlign = qFromLittleEndian<quint16>(fmt.constData() + 12);
            }
        } else if (header.startsWith("data")) {
            const qint64 present = file.size() - (at + 8);
            // 0 and 0xFFFFFFFF stand for "not known" in recorders that stream.
            if (size == 0 || size == 0xFFFFFFFFu || qint64(size) <= present) {
                return {};
            }
            const auto seconds = [&](qint64 bytes) {
                return blockAlign > 0 && rate > 0 ? QString::number(double(bytes) / blockAlign / rate, 'f', 2)
                                                  : QStringLiteral("?");
            };
            return QStringLiteral("is cut short: its header announces %1 s of sound, the file holds %2 s")
                .arg(seconds(size), seconds(present));
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

struct SoundFile {
    SNDFILE *file = nullptr;
    ~SoundFile()
    {
        if (file) {
            sf_close(file);
        }
    }
};

struct Resampler {
    SRC_STATE *state = nullptr;
    ~Resampler()
    {
        if (state) {
            src_delete(state);
        }
    }
};

} // namespace

TrackedTake trackTakeFile(const QString &path)
{
    SF_INFO info{};
    SoundFile in;
    in.file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!in.file) {
        refuse(path, QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(sf_strerror(nullptr))));
    }
    if (info.channels < 1 || info.channels > maxTakeChannels) {
        refuse(path, QStringLiteral("claims %1 channels; a take has 1 to %2").arg(info.channels).arg(maxTakeChannels));
    }
    if (info.samplerate < 1000 || info.samplerate > 768000) {
        refuse(path, QStringLiteral("claims a rate of %1 samples a second").arg(info.samplerate));
    }
    if (const QString cut = cutShort(path); !cut.isEmpty()) {
        refuse(path, cut);
    }
    TrackedTake take;
    take.fileRate = info.samplerate;
    take.channels = info.channels;

    Resampler resampler;
    const double ratio = double(takeTrackingRate) / info.samplerate;
    if (info.samplerate != takeTrackingRate) {
        int error = 0;
        // Band-limited: a tone above half the new rate must vanish, not fold back as another pitch.
        resampler.state = src_new(SRC_SINC_FASTEST, 1, &error);
        if (!resampler.state) {
            refuse(path, QStringLiteral("cannot be resampled: %1").arg(QString::fromUtf8(src_strerror(error))));
        }
    }
    PitchTracker tracker(takeTrackingRate);
    std::vector<float> block(std::size_t(blockFrames * info.channels));
    std::vector<float> mono(static_cast<std::size_t>(blockFrames));
    std::vector<float> resampled(std::size_t(double(blockFrames) * ratio) + 64);
    for (bool last = false; !last;) {
        const sf_count_t got = sf_readf_float(in.file, block.data(), blockFrames);
        last = got < blockFrames;
        for (sf_count_t f = 0; f < got; ++f) {
            float sum = 0;
            for (int c = 0; c < info.channels; ++c) {
                sum += block[std::size_t(f * info.channels + c)];
            }
            mono[std::size_t(f)] = sum / float(info.channels);
        }
        take.frames += got;
        if (!resampler.state) {
            tracker.process(mono.data(), got, take.estimates);
            continue;
        }
        SRC_DATA data{};
        data.data_in = mono.data();
        data.input_frames = long(got);
        data.src_ratio = ratio;
        data.end_of_input = last ? 1 : 0;
        // The converter may hold input back; at the end it is drained until it gives nothing more.
        do {
            data.data_out = resampled.data();
            data.output_frames = long(resampled.size());
            if (const int error = src_process(resampler.state, &data)) {
                refuse(path, QStringLiteral("cannot be resampled: %1").arg(QString::fromUtf8(src_strerror(error))));
            }
            tracker.process(resampled.data(), data.output_frames_gen, take.estimates);
            data.data_in += data.input_frames_used;
            data.input_frames -= data.input_frames_used;
        } while (data.input_frames > 0 || (last && data.output_frames_gen > 0));
    }
    if (take.frames == 0) {
        refuse(path, QStringLiteral("holds no sound"));
    }
    return take;
}

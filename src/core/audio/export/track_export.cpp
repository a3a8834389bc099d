/*
 * Maps the three track formats to libsndfile format codes and file suffixes, writes tracks through
 * a hidden partial file, clears partial files left by dead processes, and decodes any track back
 * into float samples. A TrackWriter is used in order: the constructor opens the partial file and
 * sets tags and compression, write() appends clamped frames, and finish() closes the file and
 * renames it over the target path. Destroying a writer before finish() closes and deletes the
 * partial file, so a cancelled or failed track leaves nothing under its name. Every failure is
 * thrown as std::runtime_error naming the path.
 */
#include "core/audio/export/track_export.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

int sndFormat(TrackFormat format)
{
    switch (format) {
    case TrackFormat::wav:
        return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case TrackFormat::mp3:
        return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    case TrackFormat::ogg:
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    }
    // An enum value outside the three cases sets no format bits here.
    return 0;
}

std::runtime_error failure(const QString &path, const QString &what)
{
    return std::runtime_error(QStringLiteral("cannot write %1: %2").arg(path, what).toStdString());
}

} // namespace

std::optional<TrackFormat> trackFormatFromName(const QString &name)
{
    // Lower-casing first makes "MP3", "Mp3" and "mp3" all map to the same format.
    const QString n = name.toLower();
    if (n == QLatin1String("wav")) {
        return TrackFormat::wav;
    }
    if (n == QLatin1String("mp3")) {
        return TrackFormat::mp3;
    }
    if (n == QLatin1String("ogg")) {
        return TrackFormat::ogg;
    }
    return std::nullopt;
}

QString trackSuffix(TrackFormat format)
{
    switch (format) {
    case TrackFormat::wav:
        return QStringLiteral("wav");
    case TrackFormat::mp3:
        return QStringLiteral("mp3");
    case TrackFormat::ogg:
        return QStringLiteral("ogg");
    }
    return {};
}

QString safeTrackName(const QString &title)
{
    QString out;
    out.reserve(title.size());
    // Each UTF-16 unit is checked on its own. For example, " Ave/Maria " becomes "Ave_Maria" once
    // the blanks at the ends are trimmed.
    for (const QChar c : title) {
        out += (c == QLatin1Char('/') || c.category() == QChar::Other_Control) ? QLatin1Char('_') : c;
    }
    out = out.trimmed();
    // A name of dots alone would mean this folder or the one above.
    if (out.isEmpty() || out.count(QLatin1Char('.')) == out.size()) {
        return QStringLiteral("score");
    }
    return out;
}

struct TrackWriter::Impl {
    SNDFILE *file = nullptr;
    ~Impl()
    {
        if (file) {
            sf_close(file);
        }
    }
};

TrackWriter::TrackWriter(const QString &path, TrackFormat format, int channels, int sampleRate,
                         const TrackTags &tags)
    : _impl(std::make_unique<Impl>()), _path(path), _channels(channels)
{
    const QFileInfo info(path);
    if (!info.absoluteDir().exists()) {
        throw failure(path, QStringLiteral("the folder does not exist"));
    }
    // The process's number in the name tells a later export whether the writer is still at work.
    _partial = info.absoluteDir().filePath(QStringLiteral(".%1.%2-%3.part")
                                               .arg(info.fileName())
                                               .arg(QCoreApplication::applicationPid())
                                               .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
    SF_INFO sfinfo{};
    sfinfo.samplerate = sampleRate;
    sfinfo.channels = channels;
    sfinfo.format = sndFormat(format);
    // In write mode the container comes from sfinfo.format, not from the ".part" suffix.
    _impl->file = sf_open(QFile::encodeName(_partial).constData(), SFM_WRITE, &sfinfo);
    if (!_impl->file) {
        // With a null handle, sf_strerror reports the error of the last failed open.
        const QString why = QString::fromLocal8Bit(sf_strerror(nullptr));
        QFile::remove(_partial);
        throw failure(path, why);
    }
    // Tags go in before the first samples: Ogg and MP3 write them at the start.
    const auto tag = [&](int kind, const QString &text) {
        if (!text.isEmpty()) {
            sf_set_string(_impl->file, kind, text.toUtf8().constData());
        }
    };
    tag(SF_STR_TITLE, tags.title);
    tag(SF_STR_ARTIST, tags.artist);
    tag(SF_STR_ALBUM, tags.album);
    tag(SF_STR_COMMENT, tags.comment);
    if (format != TrackFormat::wav) {
        // A good voice quality at a size a phone keeps many of (about 128 kbit/s stereo for MP3).
        double quality = 0.6;
        sf_command(_impl->file, SFC_SET_COMPRESSION_LEVEL, &quality, sizeof quality);
    }
}

TrackWriter::~TrackWriter()
{
    // After finish() the handle is null, so only a writer that was never finished gets here. Its
    // partial file is closed and removed.
    if (_impl && _impl->file) {
        sf_close(_impl->file);
        _impl->file = nullptr;
        QFile::remove(_partial);
    }
}

void TrackWriter::write(const float *samples, std::int64_t frames)
{
    if (!_impl->file) {
        throw failure(_path, QStringLiteral("the track is already finished"));
    }
    // The caller's buffer is copied rather than changed. It holds frames times _channels floats,
    // and values beyond full scale are cut at ±1 before reaching the encoder.
    std::vector<float> clamped(samples, samples + frames * _channels);
    for (float &v : clamped) {
        v = std::clamp(v, -1.0f, 1.0f);
    }
    // A short write counts as a failure, and _frames grows only after a full write.
    if (sf_writef_float(_impl->file, clamped.data(), frames) != frames) {
        throw failure(_path, QString::fromLocal8Bit(sf_strerror(_impl->file)));
    }
    _frames += frames;
}

void TrackWriter::finish()
{
    if (!_impl->file) {
        throw failure(_path, QStringLiteral("the track is already finished"));
    }
    // Closing flushes the encoder's last data. A nonzero result is a libsndfile error number.
    const int closed = sf_close(_impl->file);
    // The handle is cleared before any throw, so the destructor never closes the file a second
    // time and a repeated finish() throws "already finished".
    _impl->file = nullptr;
    if (closed != 0) {
        QFile::remove(_partial);
        throw failure(_path, QString::fromLocal8Bit(sf_error_number(closed)));
    }
    // rename() replaces an older file of the same name in one step.
    if (std::rename(QFile::encodeName(_partial).constData(), QFile::encodeName(_path).constData()) != 0) {
        // If the rename fails, any older file at the target path stays as it was.
        QFile::remove(_partial);
        throw failure(_path, QStringLiteral("the finished track could not be put in place"));
    }
}

int removeAbandonedPartialTracks(const QString &folder)
{
    // This matches the partial names the constructor builds: a dot, the track name, the process
    // number in group 1, a hyphen, 8 hex digits and ".part".
    static const QRegularExpression withProcess(QStringLiteral("^\\..+\\.(\\d+)-[0-9a-f]{8}\\.part$"));
    static const QRegularExpression older(QStringLiteral("^\\..+\\.[0-9a-f]{8}\\.part$"));
    int removed = 0;
    // QDir::Hidden is needed because every partial name starts with a dot.
    const QFileInfoList entries = QDir(folder).entryInfoList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        bool abandoned = false;
        if (const QRegularExpressionMatch m = withProcess.match(entry.fileName()); m.hasMatch()) {
            // kill with signal 0 sends nothing and only tests whether the process exists. ESRCH
            // means it does not. Any other error, such as a process of another user, keeps the
            // file, and this process's own files are never touched.
            const qint64 pid = m.captured(1).toLongLong();
            // No such process (any more): its writer cannot come back for the file.
            abandoned = pid > 0 && pid != QCoreApplication::applicationPid() && ::kill(pid_t(pid), 0) != 0
                        && errno == ESRCH;
        } else if (older.match(entry.fileName()).hasMatch()) {
            // Named before writers gave their process: left alone for an hour, then surely abandoned.
            abandoned = entry.lastModified().secsTo(QDateTime::currentDateTime()) > 3600;
        }
        // Only files actually deleted are counted; a failed remove is passed over silently.
        if (abandoned && QFile::remove(entry.absoluteFilePath())) {
            ++removed;
        }
    }
    return removed;
}

DecodedTrack readTrack(const QString &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        throw std::runtime_error(
            QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(sf_strerror(nullptr))).toStdString());
    }
    DecodedTrack t;
    t.sampleRate = info.samplerate;
    t.channels = info.channels;
    const auto text = [&](int kind) {
        const char *s = sf_get_string(file, kind);
        return s ? QString::fromUtf8(s) : QString();
    };
    t.title = text(SF_STR_TITLE);
    t.album = text(SF_STR_ALBUM);
    // Compressed streams do not always know their length ahead: read in blocks.
    std::vector<float> block(size_t(4096) * size_t(std::max(1, info.channels)));
    sf_count_t n = 0;
    while ((n = sf_readf_float(file, block.data(), 4096)) > 0) {
        // Only n times channels values are taken from the block, so a short last block adds no
        // leftover samples from the previous read.
        t.samples.insert(t.samples.end(), block.begin(), block.begin() + n * info.channels);
        t.frames += n;
    }
    sf_close(file);
    return t;
}

#pragma once
// Audio tracks written through libsndfile: WAV (16-bit PCM), MP3 (LAME, inside
// libsndfile 1.2) and Ogg Vorbis, with the score's title and the part's name as
// tags. One library serves all three formats and reads them back for checking.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

enum class TrackFormat { wav, mp3, ogg };

// The format named "wav", "mp3" or "ogg" (any case); nothing for another name.
std::optional<TrackFormat> trackFormatFromName(const QString &name);
// The file suffix of the format, without the dot.
QString trackSuffix(TrackFormat format);

// A title made safe for a file name: "/" and control characters become "_",
// blanks at the ends go; an empty result becomes "score".
QString safeTrackName(const QString &title);

struct TrackTags {
    QString title;  // shown by players as the track's title
    QString artist; // the program's name
    QString album;  // the score's title
    QString comment;
};

// Writes one track block by block. Nothing appears under the file's name until
// finish(): the samples go to a hidden file beside it, which finish() renames
// into place and which a writer dropped before that (cancelled, failed) removes.
class TrackWriter {
public:
    // Opens the file for writing; throws std::runtime_error naming the path when it cannot.
    TrackWriter(const QString &path, TrackFormat format, int channels, int sampleRate, const TrackTags &tags);
    ~TrackWriter();
    TrackWriter(const TrackWriter &) = delete;
    TrackWriter &operator=(const TrackWriter &) = delete;

    // Appends interleaved frames (clamped to -1..1); throws std::runtime_error when the write fails.
    void write(const float *samples, std::int64_t frames);
    // Closes the stream and puts the file in place; throws std::runtime_error when that fails.
    void finish();
    std::int64_t frames() const { return _frames; }
    QString path() const { return _path; }

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    QString _path;
    QString _partial;
    int _channels;
    std::int64_t _frames = 0;
};

// Removes the hidden files that writers of an export that died (killed, crashed) left in folder:
// those whose process is gone, and unnamed ones older than an hour. The number removed; never fails.
int removeAbandonedPartialTracks(const QString &folder);

// What a decoded track holds.
struct DecodedTrack {
    int sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0;
    QString title;
    QString album;
    std::vector<float> samples; // interleaved
};

// Reads a track of any format libsndfile knows; throws std::runtime_error naming the path when it cannot.
DecodedTrack readTrack(const QString &path);

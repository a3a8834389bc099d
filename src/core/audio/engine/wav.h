#pragma once
// Reading and writing RIFF/WAVE files. Samples are held as interleaved floats
// in -1..1 so the mixer never has to care about the stored format.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

struct WavData {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved, frames() * channels values

    std::int64_t frames() const { return channels > 0 ? std::int64_t(samples.size()) / channels : 0; }
};

// Where the samples of a WAV image are and how they are stored.
struct WavLayout {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    bool isFloat = false;
    std::size_t dataOffset = 0; // from the start of the image
    std::int64_t frames = 0;    // whole frames present
};

// Reads the header chunks of a WAV image; throws std::runtime_error on bad or unsupported input.
WavLayout inspectWav(const QByteArray &bytes);

// Decodes a WAV image (PCM 8/16/24/32-bit or 32-bit float); throws std::runtime_error on bad input.
WavData decodeWav(const QByteArray &bytes);

// Reads a WAV file from disk or from the resource (":/..."); throws std::runtime_error naming the path.
WavData readWavFile(const QString &path);

// Encodes interleaved floats as a 16-bit PCM WAV image (values are clamped to -1..1).
QByteArray encodeWav16(const float *samples, std::int64_t frames, int channels, int sampleRate);

// Writes a 16-bit PCM WAV file; throws std::runtime_error naming the path when it cannot be written.
void writeWavFile(const QString &path, const float *samples, std::int64_t frames, int channels, int sampleRate);

class QSaveFile;

// Writes a 16-bit PCM WAV file block by block. Nothing appears under the
// file's name until finish(); a writer dropped before that leaves no file.
class WavWriter {
public:
    // Opens the file for writing; throws std::runtime_error naming the path when it cannot.
    WavWriter(const QString &path, int channels, int sampleRate);
    ~WavWriter();
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;

    // Appends interleaved frames (clamped to -1..1); throws std::runtime_error when the write fails.
    void write(const float *samples, std::int64_t frames);
    // Completes the header and puts the file in place; throws std::runtime_error when that fails.
    void finish();
    std::int64_t frames() const { return _frames; }

private:
    QString _path;
    std::unique_ptr<QSaveFile> _file;
    int _channels;
    int _sampleRate;
    std::int64_t _frames = 0;
    QByteArray _buffer;
};

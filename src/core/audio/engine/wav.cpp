/*
 * Converts between RIFF/WAVE byte images and interleaved float samples in -1..1. inspectWav walks
 * the chunks to find and validate the format and the sample data, and decodeWav uses that layout
 * to turn 8/16/24/32-bit PCM or 32-bit float into floats; readWavFile adds loading from disk and
 * puts the path into errors. On the output side, encodeWav16 and WavWriter share wavHeader16 and
 * toPcm16 to produce 16-bit PCM. WavWriter writes a header with a zero data size first, appends
 * blocks, and only finish() rewrites that header with the real size and commits the QSaveFile.
 */
#include "core/audio/engine/wav.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

constexpr std::uint16_t formatPcm = 1;
constexpr std::uint16_t formatFloat = 3;
constexpr std::uint16_t formatExtensible = 0xFFFE;

// Little-endian reads; the caller must make sure 2 or 4 bytes are readable at p.
std::uint16_t u16(const unsigned char *p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t u32(const unsigned char *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

void put16(QByteArray &out, std::uint16_t v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}
void put32(QByteArray &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.append(char((v >> (8 * i)) & 0xFF));
    }
}

[[noreturn]] void fail(const std::string &what) { throw std::runtime_error("WAV: " + what); }

} // namespace

WavLayout inspectWav(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const std::size_t size = std::size_t(bytes.size());
    // The first 12 bytes are "RIFF", a size and "WAVE"; the RIFF size field itself is not checked,
    // so chunk walking relies on the image size alone.
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        fail("not a RIFF/WAVE file");
    }

    std::uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
    std::uint32_t rate = 0;
    bool haveFormat = false;
    bool haveData = false;
    std::size_t pcmOffset = 0;
    std::size_t pcmBytes = 0;

    // Chunks are walked by their declared sizes but never past the end of the
    // image: a file cut short keeps whatever whole frames it still holds.
    std::size_t pos = 12;
    while (pos + 8 <= size) {
        const unsigned char *chunk = data + pos;
        const std::uint32_t declared = u32(chunk + 4);
        const std::size_t body = pos + 8;
        const std::size_t available = size - body;
        // A chunk declaring more than is left is cut to what is there: a data chunk declaring 1000
        // bytes with only 600 present yields 600 bytes.
        const std::size_t length = std::min<std::size_t>(declared, available);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // 16 bytes cover the format tag through bits per sample, the fields read below.
            if (length < 16) {
                fail("format chunk too short");
            }
            format = u16(data + body);
            channels = u16(data + body + 2);
            rate = u32(data + body + 4);
            blockAlign = u16(data + body + 12);
            bits = u16(data + body + 14);
            if (format == formatExtensible) {
                if (length < 40) {
                    fail("extensible format chunk too short");
                }
                // In the extensible layout the sub-format GUID starts 24 bytes into the body, so
                // extensible PCM or float files pass through the same format checks as plain ones.
                format = u16(data + body + 24); // first two bytes of the sub-format GUID
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            pcmOffset = body;
            pcmBytes = length;
            haveData = true;
            break; // everything we need precedes the samples
        }
        // Chunks are padded to an even length.
        const std::size_t next = body + std::size_t(declared) + (declared & 1u);
        // Stops the walk if the sum wrapped around instead of moving forward, which would
        // otherwise loop or reread earlier chunks.
        if (next <= pos) {
            break;
        }
        pos = next;
    }

    if (!haveFormat) {
        fail("no format chunk");
    }
    if (!haveData) {
        fail("no data chunk");
    }
    if (channels == 0 || channels > 8) {
        fail("unsupported channel count " + std::to_string(channels));
    }
    if (rate < 1000 || rate > 384000) {
        fail("unsupported sample rate " + std::to_string(rate));
    }
    // Float is accepted only at 32 bits; a 64-bit float file fails below.
    const bool isFloat = format == formatFloat && bits == 32;
    const bool isPcm = format == formatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!isFloat && !isPcm) {
        fail("unsupported sample format " + std::to_string(format) + " with " + std::to_string(bits) + " bits");
    }
    // Block alignment must equal bytes per sample times channels, e.g. 24-bit stereo gives 3 * 2 =
    // 6. Since bits is at least 8 and channels at least 1, this also keeps blockAlign nonzero for
    // the division below.
    if (blockAlign != (bits / 8) * channels) {
        fail("inconsistent block alignment " + std::to_string(blockAlign));
    }
    WavLayout out;
    out.sampleRate = int(rate);
    out.channels = channels;
    out.bitsPerSample = bits;
    out.isFloat = isFloat;
    out.dataOffset = pcmOffset;
    // A partial trailing frame is dropped: 1001 bytes of 16-bit stereo (blockAlign 4) gives 250
    // frames.
    out.frames = std::int64_t(pcmBytes / blockAlign);
    return out;
}

WavData decodeWav(const QByteArray &bytes)
{
    const WavLayout layout = inspectWav(bytes);
    WavData out;
    out.sampleRate = layout.sampleRate;
    out.channels = layout.channels;
    const std::size_t bytesPerSample = std::size_t(layout.bitsPerSample / 8);
    const std::size_t count = std::size_t(layout.frames) * std::size_t(layout.channels);
    out.samples.resize(count);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.constData()) + layout.dataOffset;
    const int bits = layout.bitsPerSample;
    for (std::size_t i = 0; i < count; ++i, p += bytesPerSample) {
        float v = 0.0f;
        if (layout.isFloat) {
            std::memcpy(&v, p, 4); // little-endian hosts only, as every target we build for
            // NaN and infinity become silence rather than reaching the clamp.
            if (!std::isfinite(v)) {
                v = 0.0f;
            }
            v = std::clamp(v, -1.0f, 1.0f);
        } else if (bits == 8) {
            // 8-bit PCM is unsigned with 128 as silence: 0 maps to -1 and 255 to about 0.992.
            v = (float(p[0]) - 128.0f) / 128.0f;
        } else if (bits == 16) {
            v = float(std::int16_t(u16(p))) / 32768.0f;
        } else if (bits == 24) {
            // Sign-extends the 24-bit value: bytes FF FF FF give 0xFFFFFF - 0x1000000 = -1.
            std::int32_t s = std::int32_t(p[0] | (p[1] << 8) | (p[2] << 16));
            if (s & 0x800000) {
                s -= 0x1000000;
            }
            v = float(s) / 8388608.0f;
        } else {
            // The 32-bit division is done in double and only then narrowed to float.
            v = float(double(std::int32_t(u32(p))) / 2147483648.0);
        }
        out.samples[i] = v;
    }
    return out;
}

WavData readWavFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Open failures are reported here directly; decoding errors are rewrapped below with the
        // path in front.
        throw std::runtime_error("cannot open " + path.toStdString() + ": " + file.errorString().toStdString());
    }
    try {
        return decodeWav(file.readAll());
    } catch (const std::exception &e) {
        throw std::runtime_error(path.toStdString() + ": " + e.what());
    }
}

namespace {

QByteArray wavHeader16(std::uint64_t dataBytes, int channels, int sampleRate)
{
    QByteArray out;
    out.reserve(44);
    out.append("RIFF", 4);
    // 36 counts "WAVE" (4), the fmt chunk header and body (8 + 16) and the data chunk header (8);
    // with the 8-byte RIFF header the total is 44.
    put32(out, std::uint32_t(36 + dataBytes));
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    put32(out, 16);
    put16(out, formatPcm);
    put16(out, std::uint16_t(channels));
    put32(out, std::uint32_t(sampleRate));
    // Byte rate: 44100 Hz stereo gives 44100 * 2 * 2 = 176400.
    put32(out, std::uint32_t(sampleRate * channels * 2));
    put16(out, std::uint16_t(channels * 2));
    put16(out, 16);
    out.append("data", 4);
    put32(out, std::uint32_t(dataBytes));
    return out;
}

// Little-endian 16-bit values of floats, clamped, into out.
void toPcm16(const float *samples, std::int64_t count, char *out)
{
    for (std::int64_t i = 0; i < count; ++i) {
        float v = samples[i];
        v = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        // Round half away from zero without a library call: this runs for every value written.
        const auto s = std::int16_t(v >= 0 ? int(v * 32767.0f + 0.5f) : -int(-v * 32767.0f + 0.5f));
        // Low byte first. Rounding examples: 0.5 becomes 16384, -1 becomes -32767.
        out[2 * i] = char(s & 0xFF);
        out[2 * i + 1] = char((s >> 8) & 0xFF);
    }
}

// Keeps 36 + dataBytes within the 32-bit RIFF size field.
constexpr std::uint64_t maxDataBytes = 0xFFFFFFFFull - 36u;

} // namespace

QByteArray encodeWav16(const float *samples, std::int64_t frames, int channels, int sampleRate)
{
    if (channels <= 0 || sampleRate <= 0 || frames < 0) {
        throw std::invalid_argument("WAV: bad channel count, rate or length");
    }
    // Computed in 64 bits so a large frame count cannot overflow before the limit check.
    const std::uint64_t dataBytes = std::uint64_t(frames) * std::uint64_t(channels) * 2u;
    if (dataBytes > maxDataBytes) {
        throw std::runtime_error("WAV: too long for a WAV file");
    }
    QByteArray out = wavHeader16(dataBytes, channels, sampleRate);
    // Grows the array past the 44 header bytes; toPcm16 fills the new part.
    out.resize(qsizetype(44 + dataBytes));
    toPcm16(samples, frames * channels, out.data() + 44);
    return out;
}

void writeWavFile(const QString &path, const float *samples, std::int64_t frames, int channels, int sampleRate)
{
    // Goes through WavWriter so a failed write leaves no file under the name.
    WavWriter writer(path, channels, sampleRate);
    writer.write(samples, frames);
    writer.finish();
}

WavWriter::WavWriter(const QString &path, int channels, int sampleRate)
    : _path(path), _file(std::make_unique<QSaveFile>(path)), _channels(channels), _sampleRate(sampleRate)
{
    if (channels <= 0 || sampleRate <= 0) {
        throw std::invalid_argument("WAV: bad channel count or rate");
    }
    // The header is a placeholder with a zero data size; finish() replaces it once the length is
    // known.
    if (!_file->open(QIODevice::WriteOnly) || _file->write(wavHeader16(0, channels, sampleRate)) != 44) {
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + _file->errorString().toStdString());
    }
}

WavWriter::~WavWriter()
{
    // After a successful commit the file is no longer open, so only an unfinished writer discards
    // its temporary file here.
    if (_file && _file->isOpen()) {
        _file->cancelWriting();
    }
}

void WavWriter::write(const float *samples, std::int64_t frames)
{
    if (frames <= 0) {
        return;
    }
    // Checks the total including this block before anything is written, so a rejected block leaves
    // the file as it was.
    if (std::uint64_t(_frames + frames) * std::uint64_t(_channels) * 2u > maxDataBytes) {
        throw std::runtime_error("WAV: " + _path.toStdString() + " would be too long for a WAV file");
    }
    // The buffer is reused between calls, so repeated writes of the same size do not reallocate.
    _buffer.resize(qsizetype(frames * _channels * 2));
    toPcm16(samples, frames * _channels, _buffer.data());
    if (_file->write(_buffer) != _buffer.size()) {
        throw std::runtime_error("cannot write " + _path.toStdString() + ": " + _file->errorString().toStdString());
    }
    // Counted only after a full write, so the header in finish() covers exactly the frames on
    // disk.
    _frames += frames;
}

void WavWriter::finish()
{
    const QByteArray header = wavHeader16(std::uint64_t(_frames) * std::uint64_t(_channels) * 2u, _channels, _sampleRate);
    // Seeks back to overwrite the placeholder header, then commit puts the file under its name.
    // The error text is taken before cancelWriting, which discards the temporary file.
    if (!_file->seek(0) || _file->write(header) != header.size() || !_file->commit()) {
        const std::string why = _file->errorString().toStdString();
        _file->cancelWriting();
        throw std::runtime_error("cannot write " + _path.toStdString() + ": " + why);
    }
}

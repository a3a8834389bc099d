// WAV reading and writing: the formats the samples may come in, files that are
// damaged, and the 16-bit files the offline renderer writes.
#include "test_support.h"
#include "core/audio/engine/wav.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

namespace {

// Packs the low 16 bits of v into two bytes, low byte first, as every RIFF field is stored; a
// negative value keeps its two's complement bits, so -16384 becomes 0x00, 0xC0.
QByteArray le16(int v)
{
    QByteArray b;
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
    return b;
}
// Same as le16 for four bytes: byte i holds bits 8i to 8i+7, so 44100 (0xAC44) becomes 0x44, 0xAC,
// 0x00, 0x00.
QByteArray le32(quint32 v)
{
    QByteArray b;
    for (int i = 0; i < 4; ++i) {
        b.append(char((v >> (8 * i)) & 0xFF));
    }
    return b;
}
// Builds a chunk of a four-letter id, a 32-bit size and the body. The default 0xFFFFFFFF means
// "use the body's real size"; any other value is written as the size even when it is not true,
// which is how the damaged-file cases lie about a chunk's length.
QByteArray chunk(const char *id, const QByteArray &body, quint32 declared = 0xFFFFFFFFu)
{
    QByteArray b(id, 4);
    b += le32(declared == 0xFFFFFFFFu ? quint32(body.size()) : declared);
    b += body;
    // An odd body gets one zero pad byte that the size does not count, so the next chunk starts on
    // an even offset.
    if (body.size() % 2) {
        b.append('\0');
    }
    return b;
}
// Builds the 16-byte format chunk body: format tag, channels, rate, byte rate, block alignment and
// bits per sample.
QByteArray fmtBody(int format, int channels, int rate, int bits, int blockAlign = -1)
{
    // Unless given, the block alignment is channels * bits / 8 (2 * 16 / 8 = 4 for stereo 16-bit),
    // and the byte rate below is rate * blockAlign.
    if (blockAlign < 0) {
        blockAlign = channels * bits / 8;
    }
    return le16(format) + le16(channels) + le32(quint32(rate)) + le32(quint32(rate * blockAlign)) + le16(blockAlign) +
           le16(bits);
}
// The RIFF size counts the 4 bytes of "WAVE" plus all chunks, but not the 8-byte "RIFF" header
// itself.
QByteArray riff(const QByteArray &chunks) { return "RIFF" + le32(quint32(4 + chunks.size())) + "WAVE" + chunks; }

// Concatenates 16-bit little-endian samples, interleaved in the order given.
QByteArray pcm16(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values) {
        b += le16(v);
    }
    return b;
}

} // namespace

struct FormatCase {
    const char *file;
    int channels;
    int rate;
    double tolerance; // against the float file of the same signal
};

class WavFormats : public ::testing::TestWithParam<FormatCase> {};

// Each file holds the same 441 frames of a 1 kHz sine at half scale (the stereo
// one has 2 kHz on the right), written by an independent encoder. The 32-bit
// float file is the reference; it is itself checked against the formula.
TEST_P(WavFormats, DecodesToTheSameSignal)
{
    const FormatCase c = GetParam();
    const WavData ref = readWavFile(testsupport::dataPath("sound/sine1k_f32.wav"));
    ASSERT_EQ(ref.frames(), 441);
    for (std::int64_t f = 0; f < ref.frames(); ++f) {
        ASSERT_NEAR(ref.samples[std::size_t(f)], 0.5 * std::sin(2 * std::numbers::pi * 1000.0 * double(f) / 44100),
                    0.003);
    }

    const WavData wav = readWavFile(testsupport::dataPath(QString("sound/") + c.file));
    ASSERT_EQ(wav.channels, c.channels);
    ASSERT_EQ(wav.sampleRate, c.rate);
    ASSERT_EQ(wav.frames(), 441); // 10 ms at 44.1 kHz, 20 ms at 22.05 kHz
    double worst = 0;
    for (std::int64_t f = 0; f < wav.frames(); ++f) {
        // Index f * channels is the first (left) channel of frame f in the interleaved samples.
        const float got = wav.samples[std::size_t(f * c.channels)];
        // At 44.1 kHz the float file gives the expected value; the 22.05 kHz file has other sample
        // times, so its values come from the formula at t = f / 22050.
        const double want = c.rate == 44100 ? ref.samples[std::size_t(f)]
                                            : 0.5 * std::sin(2 * std::numbers::pi * 1000.0 * double(f) / c.rate);
        worst = std::max(worst, std::fabs(want - got));
        if (c.channels == 2) {
            const double right = 0.5 * std::sin(2 * std::numbers::pi * 2000.0 * double(f) / c.rate);
            EXPECT_NEAR(wav.samples[std::size_t(f * 2 + 1)], right, 0.01) << f;
        }
    }
    EXPECT_LT(worst, c.tolerance) << c.file;
}

// 1.01 / 32768 is just over one 16-bit step and 1.01 / 128 just over one 8-bit step. The 24- and
// 32-bit files must agree to 1e-6, and the resampled 22 kHz file only to 0.02.
INSTANTIATE_TEST_SUITE_P(All, WavFormats,
                         ::testing::Values(FormatCase{"sine1k_s16.wav", 1, 44100, 1.01 / 32768},
                                           FormatCase{"sine1k_u8.wav", 1, 44100, 1.01 / 128},
                                           FormatCase{"sine1k_s24.wav", 1, 44100, 1e-6},
                                           FormatCase{"sine1k_s32.wav", 1, 44100, 1e-6},
                                           FormatCase{"sine1k_stereo.wav", 2, 44100, 1.01 / 32768},
                                           FormatCase{"sine1k_22k.wav", 1, 22050, 0.02}));

TEST(Wav, DamagedFilesGiveClearErrors)
{
    // A valid mono 16-bit format chunk and three samples (6 bytes), which each case below breaks
    // one part of.
    const QByteArray goodFmt = chunk("fmt ", fmtBody(1, 1, 44100, 16));
    const QByteArray goodData = chunk("data", pcm16({1, 2, 3}));
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *error;
    };
    // Each case gives a name, the file's bytes and a piece of text the error message must contain.
    const Case cases[] = {
        {"empty", QByteArray(), "not a RIFF/WAVE"},
        {"riff only", QByteArray("RIFF"), "not a RIFF/WAVE"},
        {"other riff", "RIFF" + le32(4) + "AVI ", "not a RIFF/WAVE"},
        {"no fmt", riff(goodData), "no format chunk"},
        {"no data", riff(goodFmt), "no data chunk"},
        {"short fmt", riff(chunk("fmt ", le16(1) + le16(1)) + goodData), "format chunk too short"},
        {"no channels", riff(chunk("fmt ", fmtBody(1, 0, 44100, 16, 2)) + goodData), "channel count"},
        {"rate 0", riff(chunk("fmt ", fmtBody(1, 1, 0, 16)) + goodData), "sample rate"},
        {"12 bits", riff(chunk("fmt ", fmtBody(1, 1, 44100, 12, 2)) + goodData), "sample format"},
        {"adpcm", riff(chunk("fmt ", fmtBody(2, 1, 44100, 4, 1)) + goodData), "sample format"},
        {"bad block align", riff(chunk("fmt ", fmtBody(1, 2, 44100, 16, 3)) + goodData), "block alignment"},
        {"huge chunk before data", riff(goodFmt + chunk("LIST", QByteArray(6, 'x'), 0xFFFFFFF0u)) + goodData,
         "no data chunk"},
    };
    // A case passes only if decodeWav throws a std::runtime_error whose message contains the
    // expected text; returning normally is a failure, and another exception type would end the
    // test.
    for (const Case &c : cases) {
        try {
            decodeWav(c.bytes);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::runtime_error &e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(Wav, ChunkPaddingAndShortDataAreHandled)
{
    // An odd-sized chunk before the samples is padded to even length.
    const QByteArray padded = riff(chunk("fmt ", fmtBody(1, 1, 8000, 16)) + chunk("note", "abc") +
                                   chunk("data", pcm16({16384, -16384, 0})));
    WavData wav = decodeWav(padded);
    ASSERT_EQ(wav.frames(), 3);
    // 16384 / 32768 = 0.5, so the 16-bit values map to floats by dividing by 32768.
    EXPECT_FLOAT_EQ(wav.samples[0], 0.5f);
    EXPECT_FLOAT_EQ(wav.samples[1], -0.5f);

    // A data chunk that claims more than the file holds keeps the whole frames there are.
    QByteArray cut = riff(chunk("fmt ", fmtBody(1, 2, 8000, 16)) + chunk("data", pcm16({1, 2, 3, 4, 5}), 1000));
    wav = decodeWav(cut);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.frames(), 2);
}

TEST(Wav, WrittenFilesReadBackAndClampOutOfRangeValues)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.wav");
    // Four stereo frames: 1.5 must be clamped to 1, -3 to -1, and NaN must come out as 0.
    const float in[] = {0.0f, 0.25f, -0.25f, 0.999f, 1.5f, -3.0f, NAN, 0.5f};
    writeWavFile(path, in, 4, 2, 44100);
    const WavData wav = readWavFile(path);
    ASSERT_EQ(wav.channels, 2);
    ASSERT_EQ(wav.sampleRate, 44100);
    ASSERT_EQ(wav.frames(), 4);
    const float want[] = {0.0f, 0.25f, -0.25f, 0.999f, 1.0f, -1.0f, 0.0f, 0.5f};
    for (int i = 0; i < 8; ++i) {
        // 1 / 16000 allows about two 16-bit steps of rounding.
        EXPECT_NEAR(wav.samples[std::size_t(i)], want[i], 1.0 / 16000) << i;
    }
    // The 44-byte header plus 4 frames * 2 channels * 2 bytes = 60 bytes.
    EXPECT_EQ(QFile(path).size(), 44 + 16);
}

TEST(Wav, UnwritablePathThrowsAndLeavesNothing)
{
    QTemporaryDir dir;
    // The folders in this path do not exist, so the file cannot be created.
    const QString path = dir.filePath("missing/folder/out.wav");
    const float in[] = {0.0f, 0.0f};
    EXPECT_THROW(writeWavFile(path, in, 1, 2, 44100), std::runtime_error);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_THROW(readWavFile(dir.filePath("nothing.wav")), std::runtime_error);
}

TEST(Wav, AWriterPutsTheFileInPlaceOnlyWhenFinished)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("blocks.wav");
    std::vector<float> signal(3000);
    for (std::size_t i = 0; i < signal.size(); ++i) {
        signal[i] = float(std::sin(double(i) * 0.01) * 0.7);
    }
    {
        WavWriter w(path, 2, 22050);
        // 700 stereo frames are 1400 floats, so the second block starts at float 1400 and its 800
        // frames run to float 3000, the end of the signal: 1500 frames written in two pieces.
        w.write(signal.data(), 700);
        w.write(signal.data() + 1400, 800);
        EXPECT_FALSE(QFile::exists(path)); // not before finish()
        w.finish();
        EXPECT_EQ(w.frames(), 1500);
    }
    // The finished file must equal, byte for byte, the whole signal encoded at once, so the blocks
    // must join without a gap and the header must carry the final length.
    const QByteArray whole = encodeWav16(signal.data(), 1500, 2, 22050);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), whole);

    {
        // A writer destroyed without finish() must leave no file behind.
        WavWriter dropped(dir.filePath("dropped.wav"), 1, 44100);
        dropped.write(signal.data(), 100);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("dropped.wav")));
    EXPECT_THROW(WavWriter(dir.filePath("none/x.wav"), 1, 44100), std::runtime_error);
}

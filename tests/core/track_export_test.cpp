// Tracks written through libsndfile and read back: every format keeps its
// samples, rate, channels and tags; a track never finished leaves no file.
#include "core/audio/export/track_export.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

std::vector<float> sine(double hz, int frames, int rate)
{
    // Interleaved stereo: both channels carry the same sine of amplitude 0.5, in `frames * 2`
    // floats.
    std::vector<float> out(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const float v = float(0.5 * std::sin(2 * std::numbers::pi * hz * i / rate));
        out[size_t(i) * 2] = v;
        out[size_t(i) * 2 + 1] = v;
    }
    return out;
}

// The frequency of a steady tone, from the rising zero crossings of the left channel.
double toneFrequency(const DecodedTrack &t)
{
    int crossings = 0;
    std::int64_t first = -1, last = -1;
    for (std::int64_t i = 1; i < t.frames; ++i) {
        // Only the left channel is read, at the stride of the channel count.
        if (t.samples[size_t(i - 1) * t.channels] < 0 && t.samples[size_t(i) * t.channels] >= 0) {
            if (first < 0) {
                first = i;
            }
            last = i;
            ++crossings;
        }
    }
    // Between the first and last rising crossings lie `crossings - 1` whole periods. Fewer than
    // two crossings gives 0.
    return crossings > 1 ? (crossings - 1) * double(t.sampleRate) / double(last - first) : 0;
}

double rms(const DecodedTrack &t)
{
    double sum = 0;
    for (float v : t.samples) {
        sum += double(v) * v;
    }
    // Taken over both channels. A steady sine of amplitude 0.5 gives 0.5 / √2 ≈ 0.354.
    return t.samples.empty() ? 0 : std::sqrt(sum / double(t.samples.size()));
}

} // namespace

TEST(TrackExport, EveryFormatReadsBackWithItsToneAndTags)
{
    QTemporaryDir dir;
    const int rate = 44100;
    const auto tone = sine(440, rate, rate);
    for (const TrackFormat format : {TrackFormat::wav, TrackFormat::mp3, TrackFormat::ogg}) {
        SCOPED_TRACE(trackSuffix(format).toStdString());
        const QString path = dir.filePath("Jesu meine Freude - Alto." + trackSuffix(format));
        // The tags are checked below as title "Alto" and, except for wav, album "Jesu, meine
        // Freude".
        TrackWriter w(path, format, 2, rate, {"Alto", "Choir Trainer", "Jesu, meine Freude", ""});
        // In blocks, as the renderer hands them over.
        for (int at = 0; at < rate; at += 4096) {
            // Ten full blocks of 4096 frames, then a last block of 44100 − 40960 = 3140.
            const int n = std::min(4096, rate - at);
            w.write(tone.data() + size_t(at) * 2, n);
        }
        EXPECT_FALSE(QFile::exists(path)); // nothing under the name before it is finished
        w.finish();
        ASSERT_TRUE(QFile::exists(path));

        const DecodedTrack t = readTrack(path);
        EXPECT_EQ(t.sampleRate, rate);
        EXPECT_EQ(t.channels, 2);
        // Encoders pad the start and the end a little.
        EXPECT_NEAR(double(t.frames), double(rate), 0.06 * rate);
        EXPECT_NEAR(toneFrequency(t), 440.0, 2.0);
        EXPECT_NEAR(rms(t), 0.5 / std::sqrt(2.0), 0.05);
        EXPECT_EQ(t.title, "Alto");
        if (format != TrackFormat::wav) {
            EXPECT_EQ(t.album, "Jesu, meine Freude");
        }
    }
    // Only the finished tracks are in the folder: no hidden partial files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(TrackExport, ATrackNeverFinishedLeavesNoFileAndKeepsAnOlderOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("take.ogg");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // This older content must survive every writer below that is never finished.
        old.write("an older track");
    }
    const auto tone = sine(220, 8192, 44100);
    for (const TrackFormat format : {TrackFormat::wav, TrackFormat::mp3, TrackFormat::ogg}) {
        SCOPED_TRACE(trackSuffix(format).toStdString());
        {
            // Every format writes to the same "take.ogg" path, so the wav and mp3 writers must
            // also leave the older file alone.
            TrackWriter w(path, format, 2, 44100, {"cancelled", "", "", ""});
            w.write(tone.data(), 8192);
            // Dropped here, as a cancelled export drops it.
        }
        // The folder must hold only the older file, with no partial file beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"take.ogg"});
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("an older track"));
    }
}

TEST(TrackExport, AFolderThatCannotTakeTheTrackIsNamedInTheError)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("no such folder/a.mp3");
    try {
        TrackWriter w(missing, TrackFormat::mp3, 2, 44100, {});
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        // The error text must contain the path that could not be written.
        EXPECT_NE(std::string(e.what()).find("no such folder/a.mp3"), std::string::npos) << e.what();
    }
    // Reading a missing file throws as well.
    EXPECT_THROW(readTrack(dir.filePath("none.ogg")), std::runtime_error);
}

TEST(TrackExport, NamesAndFormats)
{
    const struct {
        QString title, expected;
    } names[] = {
        {"Jesu, meine Freude", "Jesu, meine Freude"},
        {"AC/DC", "AC_DC"},
        {"  a\tb\nc  ", "a_b_c"},
        {"", "score"},
        {"..", "score"},
        {"Ære være Gud", "Ære være Gud"},
    };
    for (const auto &c : names) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(safeTrackName(c.title), c.expected);
    }
    // The format name is matched without regard to case. An unknown one gives no format.
    EXPECT_EQ(trackFormatFromName("MP3"), TrackFormat::mp3);
    EXPECT_EQ(trackFormatFromName("ogg"), TrackFormat::ogg);
    EXPECT_EQ(trackFormatFromName("wav"), TrackFormat::wav);
    EXPECT_EQ(trackFormatFromName("flac"), std::nullopt);
}

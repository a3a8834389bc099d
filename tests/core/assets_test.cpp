// The asset bundle as the program sees it through ":/assets/...": the piano
// samples (format, pitch, loudness), every picture and icon the program names,
// and the two bundled fonts.
#include "core/render/material_icons.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QRawFont>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

// Image decoding plugins and the font database need an application object.
// It lives in a test environment so it is gone before main returns: a static
// one would be destroyed after Qt's own statics and crash on the way out.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }

private:
    int argc = 1;
    char name[12] = "assets_test";
    char *argv[2] = {name, nullptr};
    std::unique_ptr<QGuiApplication> app;
};
[[maybe_unused]] ::testing::Environment *const guiEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// ---- samples -----------------------------------------------------------------

struct SampleKey {
    QString identity;   // "C4", "C4sharp"
    double frequency;   // equal temperament, A4 = 440 Hz
};

// The 72 keys C2 .. B7 in semitone order, named the way the program names them.
std::vector<SampleKey> allSampleKeys()
{
    static const char *names[12] = {"C", "Csharp", "D", "Dsharp", "E", "F",
                                    "Fsharp", "G", "Gsharp", "A", "Asharp", "B"};
    std::vector<SampleKey> keys;
    for (int octave = 2; octave <= 7; ++octave)
        for (int s = 0; s < 12; ++s) {
            QString id = QString(names[s]);
            id.insert(1, QString::number(octave));
            const int midi = 12 * (octave + 1) + s;
            keys.push_back({id, 440.0 * std::pow(2.0, (midi - 69) / 12.0)});
        }
    return keys;
}

struct Wav {
    int format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<double> samples;   // first channel, scaled to -1 .. 1
};

quint32 le32(const char *p) { quint32 v; std::memcpy(&v, p, 4); return qFromLittleEndian(v); }
quint16 le16(const char *p) { quint16 v; std::memcpy(&v, p, 2); return qFromLittleEndian(v); }

// A plain RIFF reader: enough to check what the files really hold rather than
// what a tolerant decoder makes of them.
Wav readWav(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open " + path.toStdString());
    const QByteArray bytes = f.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        throw std::runtime_error("not a RIFF/WAVE file");
    Wav wav;
    bool haveFmt = false, haveData = false;
    qsizetype pos = 12;
    while (pos + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(pos, 4);
        const quint32 size = le32(bytes.constData() + pos + 4);
        const qsizetype body = pos + 8;
        if (body + qsizetype(size) > bytes.size())
            throw std::runtime_error("chunk " + id.toStdString() + " runs past the end");
        const char *b = bytes.constData() + body;
        if (id == "fmt " && size >= 16) {
            wav.format = le16(b);
            wav.channels = le16(b + 2);
            wav.rate = int(le32(b + 4));
            wav.bits = le16(b + 14);
            haveFmt = true;
        } else if (id == "data" && haveFmt && wav.bits == 16 && wav.channels > 0) {
            const qsizetype frames = size / (2 * wav.channels);
            wav.samples.resize(frames);
            for (qsizetype i = 0; i < frames; ++i)
                wav.samples[i] = qint16(le16(b + i * 2 * wav.channels)) / 32768.0;
            haveData = true;
        }
        pos = body + size + (size & 1);
    }
    if (!haveFmt || !haveData)
        throw std::runtime_error("missing fmt or 16-bit data chunk");
    return wav;
}

// Second-order low-pass (RBJ), so the autocorrelation follows the fundamental
// and the first partials rather than the stretched upper partials of the bass.
std::vector<double> lowPass(const std::vector<double> &x, double cutoff, double rate)
{
    const double w = 2 * M_PI * std::min(cutoff, 0.45 * rate) / rate;
    const double alpha = std::sin(w) / (2 * M_SQRT1_2);
    const double c = std::cos(w), a0 = 1 + alpha;
    const double b0 = (1 - c) / 2 / a0, b1 = (1 - c) / a0, b2 = b0;
    const double a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
    std::vector<double> y(x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double v = b0 * x[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x[i], y2 = y1, y1 = v;
        y[i] = v;
    }
    return y;
}

// Fundamental frequency by the normalised square difference function: the
// first autocorrelation peak that comes close to the highest one is the period.
// The search runs from a third to three times the expected period, so a sample
// an octave (or a fifth) off shows up as such instead of being pulled onto the
// expected lag. The period is refined on its multiple nearest 600 lags, which
// keeps short treble periods precise. Returns 0 when no period is found.
double estimatePitch(const std::vector<double> &samples, int rate, double expected)
{
    const double period = rate / expected;
    const size_t start = size_t(0.12 * rate);            // past the hammer's attack
    const size_t n = std::min<size_t>(16384, samples.size() - start);
    std::vector<double> x(samples.begin() + start, samples.begin() + start + n);
    x = lowPass(x, 5 * expected, rate);
    const int minLag = std::max(2, int(period / 3));
    const int maxLag = std::min(int(n / 2), std::max(int(period * 3), 700));
    std::vector<double> nsdf(maxLag + 2, 0.0);
    const size_t w = n - maxLag - 2;
    for (int lag = minLag; lag <= maxLag + 1; ++lag) {
        double r = 0, m = 0;
        for (size_t j = 0; j < w; ++j) {
            r += x[j] * x[j + lag];
            m += x[j] * x[j] + x[j + lag] * x[j + lag];
        }
        nsdf[lag] = m > 0 ? 2 * r / m : 0;
    }
    auto refine = [&](int i) {
        const double a = nsdf[i - 1], b = nsdf[i], c = nsdf[i + 1];
        const double d = a - 2 * b + c;
        return d < 0 ? i + 0.5 * (a - c) / d : double(i);
    };
    // Positive lobes after the first zero crossing; the best peak of each.
    std::vector<int> peaks;
    int lag = minLag;
    while (lag <= maxLag && nsdf[lag] > 0)
        ++lag;
    const int limit = std::min(maxLag, int(period * 3));
    while (lag <= limit) {
        while (lag <= limit && nsdf[lag] <= 0)
            ++lag;
        int best = -1;
        while (lag <= limit && nsdf[lag] > 0) {
            if (best < 0 || nsdf[lag] > nsdf[best])
                best = lag;
            ++lag;
        }
        if (best > minLag)
            peaks.push_back(best);
    }
    if (peaks.empty())
        return 0;
    const double highest = nsdf[*std::max_element(peaks.begin(), peaks.end(),
                                                   [&](int a, int b) { return nsdf[a] < nsdf[b]; })];
    const auto first = std::find_if(peaks.begin(), peaks.end(), [&](int p) { return nsdf[p] >= 0.9 * highest; });
    const double coarse = refine(*first);
    const int multiple = std::max(1, int(600 / coarse));
    int centre = int(std::lround(coarse * multiple));
    if (centre + 3 > maxLag)
        return rate / coarse;
    int best = centre;
    for (int i = centre - 3; i <= centre + 3; ++i)
        if (nsdf[i] > nsdf[best])
            best = i;
    return rate / (refine(best) / multiple);
}

double cents(double f, double reference) { return 1200 * std::log2(f / reference); }

double rmsDb(const std::vector<double> &x, size_t from, size_t to)
{
    double s = 0;
    for (size_t i = from; i < to; ++i)
        s += x[i] * x[i];
    return 10 * std::log10(s / double(to - from));
}

TEST(PianoSamples, FolderHoldsExactlyTheSeventyTwoKeys)
{
    QStringList expected;
    for (const SampleKey &k : allSampleKeys())
        expected << k.identity + ".wav";
    QStringList present = QDir(":/assets/sound/piano").entryList(QDir::Files);
    expected.sort();
    present.sort();
    // Equality also rules out extra names such as E or B sharps and flats.
    EXPECT_EQ(present, expected);
}

TEST(PianoSamples, EachIsMonoCdPcmSoundsItsNoteAndMatchesTheOthersInLoudness)
{
    std::map<QString, double> loudness;
    for (const SampleKey &key : allSampleKeys()) {
        SCOPED_TRACE(key.identity.toStdString());
        Wav wav;
        ASSERT_NO_THROW(wav = readWav(":/assets/sound/piano/" + key.identity + ".wav"));
        EXPECT_EQ(wav.format, 1);          // integer PCM
        EXPECT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.rate, 44100);
        EXPECT_EQ(wav.bits, 16);
        const double seconds = double(wav.samples.size()) / wav.rate;
        EXPECT_GE(seconds, 3.5);
        EXPECT_LE(seconds, 4.5);

        double peak = 0;
        for (double v : wav.samples)
            peak = std::max(peak, std::abs(v));
        EXPECT_LT(peak, 32700 / 32768.0) << "clipped or at full scale";
        EXPECT_GT(peak, 0.1) << "nearly silent";
        // It starts at once and fades out instead of being cut off.
        const size_t attack = size_t(0.03 * wav.rate);
        double early = 0, tail = 0;
        for (size_t i = 0; i < attack; ++i)
            early = std::max(early, std::abs(wav.samples[i]));
        for (size_t i = wav.samples.size() - size_t(0.005 * wav.rate); i < wav.samples.size(); ++i)
            tail = std::max(tail, std::abs(wav.samples[i]));
        EXPECT_GT(early, 0.2 * peak) << "silence before the note";
        EXPECT_LT(tail, 0.01) << "no fade at the end";

        const double f = estimatePitch(wav.samples, wav.rate, key.frequency);
        ASSERT_GT(f, 0) << "no pitch found";
        EXPECT_LT(std::abs(cents(f, key.frequency)), 25.0)
            << "measured " << f << " Hz, expected " << key.frequency << " Hz";

        loudness[key.identity] = rmsDb(wav.samples, 0, size_t(0.4 * wav.rate));
    }
    // A sample left at its rendered level would stand 15 dB or more apart;
    // plain RMS still differs a little from note to note because the level was
    // matched with the ear's weighting.
    const auto [lo, hi] = std::minmax_element(loudness.begin(), loudness.end(),
                                              [](auto &a, auto &b) { return a.second < b.second; });
    EXPECT_LT(hi->second - lo->second, 9.0)
        << "quietest " << lo->first.toStdString() << " " << lo->second << " dB, loudest "
        << hi->first.toStdString() << " " << hi->second << " dB";
}

TEST(PianoSamples, PitchEstimateRejectsOctaveAndSemitoneErrors)
{
    // The estimator itself must not bend a wrong note onto the expected one:
    // a real sample checked against the wrong key fails by the interval.
    const Wav a4 = readWav(":/assets/sound/piano/A4.wav");
    const Wav c2 = readWav(":/assets/sound/piano/C2.wav");
    struct Case {
        const Wav *wav;
        double claimed, truth;
    } cases[] = {
        {&a4, 220.0, 440.0},              // claimed an octave low
        {&a4, 880.0, 440.0},              // claimed an octave high
        {&a4, 466.16, 440.0},             // a semitone off
        {&c2, 130.81, 65.41},             // bass, an octave off
    };
    for (const Case &c : cases) {
        const double f = estimatePitch(c.wav->samples, c.wav->rate, c.claimed);
        EXPECT_GT(std::abs(cents(f, c.claimed)), 80.0) << "claimed " << c.claimed;
        EXPECT_LT(std::abs(cents(f, c.truth)), 25.0) << "claimed " << c.claimed << " measured " << f;
    }
}

// ---- pictures and icons ---------------------------------------------------------

enum class Kind {
    glyph,     // black score glyph on transparent, cropped tight
    picture,   // any picture
};

struct Picture {
    const char *path;
    double minWidth, minHeight;   // four times the largest rectangle it is drawn into
    Kind kind;
};

// Score images at four times the rectangles the painters stretch them into;
// the two system brackets at four times a system with a 60 px gap between staves.
const Picture kPictures[] = {
    {"images/score/grandstaff.png", 4 * 10, 4 * (2 * 44 + 60 + 30), Kind::glyph},
    {"images/score/combinedstaff.png", 4 * 10, 4 * (4 * 44 + 3 * 60 + 30), Kind::glyph},
    {"images/score/trebleclef.png", 4 * 30, 4 * 87, Kind::glyph},
    {"images/score/baseclef.png", 4 * 30, 4 * 37, Kind::glyph},
    {"images/score/flat.png", 4 * 9, 4 * 28, Kind::glyph},
    {"images/score/sharp.png", 4 * 11, 4 * 27, Kind::glyph},
    {"images/score/flat2.png", 4 * 9, 4 * 28, Kind::glyph},
    {"images/score/sharp2.png", 4 * 11, 4 * 27, Kind::glyph},
    {"images/score/natural.png", 4 * 7, 4 * 25, Kind::glyph},
    {"images/score/rest1.png", 4 * 15, 4 * 5, Kind::glyph},
    {"images/score/rest2.png", 4 * 15, 4 * 6, Kind::glyph},
    {"images/score/rest4.png", 4 * 10, 4 * 28, Kind::glyph},
    {"images/score/rest8.png", 4 * 12, 4 * 20, Kind::glyph},
    {"images/score/rest16.png", 4 * 9, 4 * 28, Kind::glyph},
    {"images/score/rest32.png", 4 * 9, 4 * 28, Kind::glyph},
    {"images/score/rest64.png", 4 * 9, 4 * 28, Kind::glyph},
    {"images/score/dot.png", 4 * 4.5, 4 * 4.5, Kind::glyph},
    {"images/score/repeat.png", 4 * 4.5, 4 * 18, Kind::glyph},
    {"images/score/unknown.png", 4 * 9, 4 * 28, Kind::glyph},
    // Sound toggles (30 x 30) and the toggle of the whole column (25 x 25).
    {"icons/sound1.png", 120, 120, Kind::picture},
    {"icons/sound2.png", 120, 120, Kind::picture},
    {"icons/sound3.png", 120, 120, Kind::picture},
    {"icons/nosound1.png", 120, 120, Kind::picture},
    {"icons/nosound2.png", 120, 120, Kind::picture},
    {"icons/nosound3.png", 120, 120, Kind::picture},
    {"icons/sound123.png", 100, 100, Kind::picture},
    // Language flags (30 x 20 in the language chooser).
    {"icons/gb.png", 120, 80, Kind::picture},
    {"icons/fr.png", 120, 80, Kind::picture},
    {"icons/de.png", 120, 80, Kind::picture},
    {"icons/no.png", 120, 80, Kind::picture},
    {"icons/se.png", 120, 80, Kind::picture},
    // Preset, source and fallback pictures (50 x 50).
    {"images/pict/soprano.png", 200, 200, Kind::picture},
    {"images/pict/alto.png", 200, 200, Kind::picture},
    {"images/pict/tenor.png", 200, 200, Kind::picture},
    {"images/pict/basso.png", 200, 200, Kind::picture},
    {"images/pict/choir.png", 200, 200, Kind::picture},
    {"images/pict/localStorage.png", 200, 200, Kind::picture},
    {"images/pict/url.png", 200, 200, Kind::picture},
    {"images/pict/foldersearch.png", 200, 200, Kind::picture},
    {"images/pict/folder.png", 200, 200, Kind::picture},
    // The piano page's picture (page width) and the start picture.
    {"images/pict/piano2.png", 960, 240, Kind::picture},
    {"images/pict/Tarvel.jpeg", 1200, 600, Kind::picture},
};

TEST(Pictures, EveryNamedPictureIsBundledDecodesAndIsLargeEnough)
{
    std::map<QByteArray, QString> seen;
    for (const Picture &pic : kPictures) {
        const QString path = QStringLiteral(":/assets/") + pic.path;
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(QFile::exists(path));
        QImageReader reader(path);
        const QByteArray format = reader.format();
        const QImage img = reader.read();
        ASSERT_FALSE(img.isNull()) << reader.errorString().toStdString();
        EXPECT_GE(img.width(), pic.minWidth);
        EXPECT_GE(img.height(), pic.minHeight);
        // The file type matches its name (a PNG named .jpeg would load here but
        // not in every viewer).
        EXPECT_EQ(format, path.endsWith(".jpeg") ? QByteArray("jpeg") : QByteArray("png"));

        // Two names must not share one picture: a generator slip that writes
        // the same image twice shows here.
        const QByteArray hash = QCryptographicHash::hash(
            QByteArray(reinterpret_cast<const char *>(img.constBits()), img.sizeInBytes()),
            QCryptographicHash::Sha1);
        // The whole and the half rest are one and the same block; only where
        // the painter puts it differs.
        const bool restPair = seen.count(hash) && seen[hash].endsWith("rest1.png") && path.endsWith("rest2.png");
        EXPECT_TRUE(!seen.count(hash) || restPair) << "same picture as " << seen[hash].toStdString();
        seen.emplace(hash, path);

        if (pic.kind != Kind::glyph)
            continue;
        ASSERT_TRUE(img.hasAlphaChannel());
        const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
        bool top = false, bottom = false, left = false, right = false;
        int transparent = 0, coloured = 0;
        for (int y = 0; y < argb.height(); ++y)
            for (int x = 0; x < argb.width(); ++x) {
                const QRgb px = argb.pixel(x, y);
                if (qAlpha(px) == 0) {
                    ++transparent;
                    continue;
                }
                if (qRed(px) > 40 || qGreen(px) > 40 || qBlue(px) > 40)
                    ++coloured;
                top |= y == 0;
                bottom |= y == argb.height() - 1;
                left |= x == 0;
                right |= x == argb.width() - 1;
            }
        EXPECT_EQ(coloured, 0) << "score glyphs are black";
        EXPECT_TRUE(top && bottom && left && right) << "not cropped tight";
        // Blocks such as the whole rest fill their box; every other glyph
        // leaves background showing.
        if (!path.contains("rest1") && !path.contains("rest2") && !path.contains("dot")) {
            EXPECT_GT(transparent, argb.width() * argb.height() / 10) << "background not transparent";
        }
    }
}

// ---- fonts ---------------------------------------------------------------------

TEST(Fonts, BundledFontsRegisterUnderTheirFamiliesWithTheGlyphsWeUse)
{
    struct FontCase {
        QString path, family;
        std::vector<char16_t> codePoints;
    };
    std::vector<char16_t> material;
    for (const auto &icon : MaterialIcons::all)
        material.push_back(icon.codePoint);
    const FontCase cases[] = {
        // The glyphs the score images and pictures are drawn from.
        {bravuraFontPath, bravuraFamily,
         {0xE000, 0xE003, 0xE004, 0xE050, 0xE062, 0xE260, 0xE261, 0xE262, 0xE263, 0xE264, 0xE4E3,
          0xE4E4, 0xE4E5, 0xE4E6, 0xE4E7, 0xE4E8, 0xE4E9, 0xE1E7, 0xE043, 0xE26A, 0xE26B}},
        {materialIconsFontPath, materialIconsFamily, material},
    };
    for (const FontCase &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const int id = QFontDatabase::addApplicationFont(c.path);
        ASSERT_GE(id, 0);
        EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains(c.family));
        QFile file(c.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QRawFont raw(file.readAll(), 24);
        ASSERT_TRUE(raw.isValid());
        for (char16_t cp : c.codePoints)
            EXPECT_TRUE(raw.supportsCharacter(QChar(cp))) << "U+" << std::hex << int(cp);
        QFontDatabase::removeApplicationFont(id);
    }
}

} // namespace

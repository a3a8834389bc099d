// The calibration button of the settings page with a "microphone": SDL's disk
// driver plays a file made here as the capture, while the program's own engine
// plays the clicks. Claps 37 ms after the clicks are stored as the singer's
// delay; a capture without claps says there is no result and keeps what was
// stored. The window keeps running while the calibration listens.
//
// A program of its own: SDL's driver is chosen once per process, and the other
// page tests run on the dummy driver.
#include "core/audio/engine/audio_engine.h"
#include "core/audio/singing/calibration.h"
#include "core/files/future_wait.h"
#include "test_support.h"
#include "ui_test_registry.h"
#include "ui/pages/settings_page.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <random>

using testsupport::IsolatedHome;

namespace {

constexpr int sampleRate = 44100;

QJsonObject storedUser()
{
    const QString text = QSettings(preferencesStorePath(), QSettings::IniFormat).value("User").toString();
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// A capture file of 12 s: when delayMs is given, a clap that long after every beat of the
// calibration's grid (it moves its clicks by whole beats when it starts late).
void writeCapture(const QString &path, std::optional<double> delayMs)
{
    std::vector<float> capture(std::size_t(sampleRate * 12), 0.0f);
    if (delayMs) {
        std::mt19937 random(5);
        std::normal_distribution<float> noise(0, 1);
        for (double at = calibration::leadInMs; at < 11000; at += calibration::clickSpacingMs) {
            const auto start = std::size_t(std::llround((at + *delayMs) * sampleRate / 1000));
            for (std::size_t i = 0; i < std::size_t(sampleRate / 10); ++i) {
                capture[start + i] += 0.5f * noise(random) * float(std::exp(-double(i) / (0.015 * sampleRate)));
            }
        }
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char *>(capture.data()), qint64(capture.size() * sizeof(float)));
}

} // namespace

class SettingsCalibrationTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", dir.filePath("out.raw").toLocal8Bit());
        AudioEngine &engine = AudioEngine::instance();
        engine.initialise();
        QVERIFY(engine.isInitialised());
        QCOMPARE(static_cast<SdlAudioEngine &>(engine).driverName(), QStringLiteral("disk"));
    }

    void theDelayHeardIsStored()
    {
        struct Case {
            const char *name;
            std::optional<double> clapsMs;
            QString error; // empty: a delay is measured
        };
        const Case cases[] = {
            {"nothing heard: no result, the stored delay stays", std::nullopt,
             "No result: heard no claps at the clicks"},
            {"claps 37 ms after the clicks", 37.0, {}},
        };
        for (const Case &c : cases) {
            IsolatedHome home;
            QSettings(preferencesStorePath(), QSettings::IniFormat).setValue("User", R"({"micOffsetMs":12.0})");
            const QString capture = dir.filePath(QStringLiteral("mic-%1.raw").arg(c.clapsMs.value_or(-1)));
            writeCapture(capture, c.clapsMs);
            qputenv("SDL_DISKAUDIOFILEIN", capture.toLocal8Bit());

            UserSettings settings;
            waitOnEventLoop(settings.loadUserSettings());
            SettingsPage page(960, 614, settings);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            QCOMPARE(page.calibrationStatus()->text(), QStringLiteral("Delay: 12 ms"));

            QTest::mouseClick(page.calibrateButton(), Qt::LeftButton);
            QVERIFY2(page.isCalibrating(), c.name);
            QVERIFY(!page.calibrateButton()->isEnabled());
            QCOMPARE(page.calibrationStatus()->text(), QStringLiteral("Clap along with the four clicks…"));
            // The window goes on meanwhile: the page is drawn anew while the calibration listens.
            page.rebuild();
            QVERIFY(!page.calibrateButton()->isEnabled());
            QCOMPARE(page.calibrationStatus()->text(), QStringLiteral("Clap along with the four clicks…"));
            // Some 4 s in real time; the calibration's own time limits end it otherwise.
            QTRY_VERIFY_WITH_TIMEOUT(!page.isCalibrating(), 60000);
            QVERIFY(page.calibrateButton()->isEnabled());

            if (!c.error.isEmpty()) {
                QCOMPARE(page.calibrationStatus()->text(), c.error);
                QCOMPARE(settings.settings->micOffsetMs, 12.0);
                QTest::qWait(50);
                QCOMPARE(storedUser()["micOffsetMs"].toDouble(), 12.0);
                continue;
            }
            const double measured = settings.settings->micOffsetMs;
            QVERIFY2(std::abs(measured - *c.clapsMs) <= 3, qPrintable(QString::number(measured)));
            QCOMPARE(measured, std::round(measured));
            QCOMPARE(page.calibrationStatus()->text(), QStringLiteral("Delay: %1 ms").arg(measured));
            QTRY_COMPARE(storedUser()["micOffsetMs"].toDouble(), measured);

            // The next run reads it and the page shows it.
            UserSettings again;
            waitOnEventLoop(again.loadUserSettings());
            QCOMPARE(again.settings->micOffsetMs, measured);
            SettingsPage shown(960, 614, again);
            QCOMPARE(shown.calibrationStatus()->text(), QStringLiteral("Delay: %1 ms").arg(measured));
        }
    }
};

UI_TEST_MAIN(SettingsCalibrationTest, "settings_calibration_test")
#include "settings_calibration_test.moc"

// Singing along on the note sheet, through the real page and the real capture
// path: SDL's disk driver plays the score into a file and reads the
// "microphone" from a take the test makes (a synthetic voice singing the alto
// of the hymn, in tune for half the passage and far flat for the rest). The
// page draws the sung line in green and red, grades the run as `--grade`
// grades the saved take, and its summary jumps to the worst measure. Without a
// capture device the microphone button says so and the music plays on.
#include "../core/sung_take.h"
#include "core/files/score_loading.h"
#include "core/audio/engine/audio_engine.h"
#include "core/audio/playback/playback.h"
#include "core/audio/singing/singalong_run.h"
#include "core/journal/practice_journal.h"
#include "core/audio/engine/soundplayer.h"
#include "core/model/music_model.h"
#include "core/render/score_canvas.h"
#include "core/settings/settings.h"
#include "test_support.h"
#include "ui_test_registry.h"
#include "ui/notesheet/notesheet_page.h"
#include "ui/notesheet/singalong_summary.h"
#include "ui/view/score_view.h"

#include <QCheckBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QPushButton>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>

using testsupport::IsolatedHome;

namespace {

const QString hymn = QStringLiteral(":/assets/scores/joyful-joyful.musicxml");
constexpr double speed = 200;
// The passage sung: measures 9 to 16 (indices 8..15); the last four far flat.
constexpr int firstIndex = 8;
constexpr int flatFromIndex = 12;
constexpr double flatCents = -140;

int partIndexOf(const Score &score, Instrument instrument)
{
    for (std::size_t i = 0; i < score.parts.size(); ++i) {
        if (score.parts[i]->instrument == instrument) {
            return int(i);
        }
    }
    return -1;
}

// The take: the alto of the passage from its first measure's start (plus lead silence).
std::vector<float> passageTake(const Part &alto, double leadMs)
{
    const double passageStart = measureStartsMs(alto, speed)[firstIndex];
    std::vector<WrittenNote> inTune, flat;
    for (WrittenNote n : writtenNotes(alto, speed)) {
        if (n.measureIndex < firstIndex) {
            continue;
        }
        n.startMs += leadMs - passageStart;
        n.endMs += leadMs - passageStart;
        (n.measureIndex < flatFromIndex ? inTune : flat).push_back(n);
    }
    std::vector<float> a = sungtake::voice(inTune, {0, 0}, 300);
    const std::vector<float> b = sungtake::voice(flat, {flatCents, 0}, 1500);
    a.resize(std::max(a.size(), b.size()), 0.0f);
    for (std::size_t i = 0; i < b.size(); ++i) {
        a[i] += b[i];
    }
    return a;
}

// How many pixels of the image are near the colour.
int pixelsLike(const QImage &image, QColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
                std::abs(c.blue() - colour.blue()) < 40) {
                ++n;
            }
        }
    }
    return n;
}

// Settings from an empty store, with the microphone switch of voice on in the current preset.
void listenTo(UserSettings &settings, int voice)
{
    QFuture<void> loading = settings.loadUserSettings();
    QTRY_VERIFY_WITH_TIMEOUT(loading.isFinished(), 5000);
    Settings &s = settings.settingsOrDefaults();
    s.checkPresetsAndInstruments();
    for (int i = 0; i < s.selectedPreset().instruments.size(); ++i) {
        s.selectedPreset().instruments[i].mic = i == voice;
    }
}

} // namespace

class SingAlongPageTest : public QObject {
    Q_OBJECT

private slots:
    void aRunIsDrawnGradedAsTheSavedTakeAndLeadsToTheWorstMeasure()
    {
        IsolatedHome home;
        QTemporaryDir dir;
        Score score;
        QVERIFY(loadScoreNow(score, hymn).isEmpty());
        const int altoIndex = partIndexOf(score, Instrument::alt);
        QVERIFY(altoIndex >= 0);
        const Part &alto = *score.parts[size_t(altoIndex)];

        // The capture begins when the microphone opens; the music a look-ahead (and a block or so) later.
        const std::vector<float> take = passageTake(alto, Playback::lookAheadMs + 15);
        QVERIFY(testsupport::useDiskAudio(dir.path(), take));
        SdlAudioEngine engine(SdlAudioEngine::Output::device, 512);
        engine.initialise();
        QVERIFY(engine.isInitialised());
        QCOMPARE(engine.driverName(), QStringLiteral("disk"));
        SoundPlayer player(engine);
        Playback playback(score, player);
        playback.setSpeedPercent(speed);

        UserSettings settings;
        listenTo(settings, 1);
        PreloadedCanvasElements images;
        auto page = std::make_unique<NoteSheetPage>(614, 1200, settings, score, playback, images);
        page->setFixedSize(1200, 614);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        page->jumpToMeasure(firstIndex, false);

        QTest::mouseClick(page->micButton(), Qt::LeftButton);
        QVERIFY2(page->singAlong(), qPrintable(page->message()->text()));
        QVERIFY(page->micButton()->isChecked());
        QCOMPARE(page->singAlongRun()->parts(), std::vector<int>{altoIndex});
        QTest::mouseClick(page->playButton(), Qt::LeftButton);
        QVERIFY(page->isPlaying());

        // The run ends with the score; its summary comes when the sound has died away.
        QTRY_VERIFY_WITH_TIMEOUT(page->singAlongSummary() && page->singAlongSummary()->isVisible(), 60000);
        const auto result = page->singAlongRun()->result();
        QVERIFY(result);
        QCOMPARE(result->partIndex, altoIndex);
        const GradeSummary &live = result->grading.summary;
        // Half the notes in tune: those of the first four measures.
        int firstHalf = 0;
        for (const NoteGrade &g : result->grading.notes) {
            firstHalf += g.note.measureIndex < flatFromIndex ? 1 : 0;
        }
        QVERIFY(live.notes > 20);
        QVERIFY2(std::abs(live.inTune - firstHalf) <= 2,
                 qPrintable(QStringLiteral("%1 in tune, %2 in the first half").arg(live.inTune).arg(firstHalf)));
        QVERIFY(!live.worstMeasures.empty());
        const int worst = live.worstMeasures.front().first;
        QVERIFY(worst >= flatFromIndex);

        // The run is kept in the practice journal as it was graded.
        const std::vector<RunSummary> kept = PracticeJournal().runs(score.textHash, alto.id);
        QCOMPARE(int(kept.size()), 1);
        QCOMPARE(kept.front().notes, live.notes);
        QCOMPARE(kept.front().inTune, live.inTune);
        QCOMPARE(kept.front().speedPercent, speed);
        QCOMPARE(kept.front().source, RunSource::singAlong);

        // The summary says it in words.
        QVERIFY(page->findChild<QLabel *>("summaryInTune")->text().contains(QStringLiteral("In tune: %1 %").arg(qRound(live.inTunePercent))));

        // The sung line over the alto staff: each point by the note heard then, green and red both drawn.
        const std::vector<SungPoint> points = page->scoreView()->sungPoints(altoIndex);
        int green = 0, red = 0, greenWhereFlat = 0, flatPoints = 0;
        for (const SungPoint &p : points) {
            QVERIFY(p.measureIndex >= firstIndex);
            if (!p.clear) {
                continue;
            }
            const bool flatHalf = p.measureIndex >= flatFromIndex;
            flatPoints += flatHalf;
            green += !flatHalf && p.accuracy == SungAccuracy::inTune;
            red += flatHalf && p.accuracy == SungAccuracy::off;
            // A flat singer may pass through the next note's pitch on the way to it.
            greenWhereFlat += flatHalf && p.accuracy == SungAccuracy::inTune;
        }
        QVERIFY2(green > 100 && red > 100 && greenWhereFlat * 20 < flatPoints,
                 qPrintable(QStringLiteral("green %1, red %2, green where flat %3 of %4")
                                .arg(green)
                                .arg(red)
                                .arg(greenWhereFlat)
                                .arg(flatPoints)));
        QVERIFY(page->scoreView()->sungPaintCount() > 0);

        // The saved take, graded by the command line from the measure the run began with, agrees.
        const QString takePath = dir.filePath("take.wav");
        QCOMPARE(page->saveTake(takePath), QString());
        QVERIFY(page->message()->text().contains(QStringLiteral("take.wav")));
        QProcess grade;
        grade.start(qEnvironmentVariable("CHOIR_TRAINER_BINARY"),
                    {"--grade", hymn, takePath, "--part", "Alto", "--speed", QString::number(speed), "--from-measure",
                     alto.measures[firstIndex]->number});
        QVERIFY(grade.waitForFinished(60000));
        QCOMPARE(grade.exitCode(), 0);
        const QList<QByteArray> lines = grade.readAllStandardOutput().trimmed().split('\n');
        const QJsonObject summary = QJsonDocument::fromJson(lines.last()).object();
        QVERIFY(summary.value("summary").toBool());
        QCOMPARE(summary.value("notes").toInt(), live.notes);
        QVERIFY2(std::abs(summary.value("inTunePercent").toDouble() - live.inTunePercent) <= 2.0,
                 qPrintable(QStringLiteral("--grade %1 %, live %2 %")
                                .arg(summary.value("inTunePercent").toDouble())
                                .arg(live.inTunePercent)));

        // The worst measure's button, with a loop wanted, moves there and loops round it.
        page->findChild<QCheckBox *>("summaryLoop")->setChecked(true);
        QTest::mouseClick(page->findChild<QPushButton *>("worstMeasure0"), Qt::LeftButton);
        QCOMPARE(playback.currentMeasure(), worst);
        QVERIFY(page->loopStart() >= 0);
        QCOMPARE(page->loopStart(), page->loopEnd());
        QCOMPARE(playback.order().steps[size_t(page->loopStart())].measure, worst);

        // The line drawn: green over the first half of the passage, red over the second.
        playback.movePositionsToMeasure(firstIndex);
        QTRY_VERIFY_WITH_TIMEOUT(!page->scoreView()->scrollAnimation() ||
                                     page->scoreView()->scrollAnimation()->state() != QAbstractAnimation::Running,
                                 5000);
        QWidget *content = page->scoreView()->scrollArea()->widget();
        const QImage shown = content->grab().toImage();
        QVERIFY(pixelsLike(shown, QColor(0x1b, 0x9e, 0x3e)) > 50);
        QVERIFY(pixelsLike(shown, QColor(0xd6, 0x28, 0x28)) > 50);

        // Escape closes the summary; M switches the microphone off and on again.
        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        QTest::keyClick(page.get(), Qt::Key_Escape);
        QVERIFY(!page->singAlongSummary()->isVisible());
        QTest::keyClick(page.get(), Qt::Key_M);
        QVERIFY(!page->singAlong());
        QTest::keyClick(page.get(), Qt::Key_M);
        QVERIFY(page->singAlong());

        // Leaving the page closes the microphone.
        page->hide();
        QVERIFY(!page->singAlong());
        QVERIFY(!page->micButton()->isChecked());
        page.reset();
    }

    void withoutAMicrophoneTheButtonSaysSoAndTheMusicPlaysOn()
    {
        IsolatedHome home;
        qputenv("SDL_AUDIODRIVER", "dummy");
        const auto devices = SingAlongRun::captureDevices;
        SingAlongRun::captureDevices = [] { return QStringList(); };
        Score score;
        QVERIFY(loadScoreNow(score, hymn).isEmpty());
        SdlAudioEngine engine(SdlAudioEngine::Output::device, 512);
        engine.initialise();
        SoundPlayer player(engine);
        Playback playback(score, player);
        const struct {
            int voice;
            QString says;
        } cases[] = {{1, QStringLiteral("No microphone was found")}, {-1, QStringLiteral("(Settings)")}};
        for (const auto &c : cases) {
            UserSettings settings;
            listenTo(settings, c.voice);
            PreloadedCanvasElements images;
            NoteSheetPage page(614, 960, settings, score, playback, images);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            QTest::mouseClick(page.playButton(), Qt::LeftButton);
            QVERIFY(page.isPlaying());
            QTest::mouseClick(page.micButton(), Qt::LeftButton);
            QVERIFY(!page.singAlong());
            QVERIFY(!page.micButton()->isChecked());
            QVERIFY(page.message()->isVisible());
            QVERIFY2(page.message()->text().contains(c.says), qPrintable(page.message()->text()));
            QVERIFY(page.isPlaying());
            page.playOrPause();
        }
        SingAlongRun::captureDevices = devices;
    }

    void theSummaryNamesMeasuresByTheirNumbersAndSaysWhenNothingWasSung()
    {
        const QStringList numbers{"1", "2", "2a", "3"};
        SingAlongSummary silent(std::nullopt, numbers);
        QVERIFY(silent.findChild<QLabel *>("summaryInTune")->text().contains(QStringLiteral("no singing")));
        QVERIFY(!silent.findChild<QPushButton *>("saveTakeButton")->isEnabled());
        QVERIFY(!silent.findChild<QPushButton *>("worstMeasure0"));

        SingAlongResult result;
        result.partName = "Alto";
        result.grading.summary.notes = 8;
        result.grading.summary.inTune = 5;
        result.grading.summary.inTunePercent = 62.5;
        result.grading.summary.late = 1;
        result.grading.summary.worstMeasures = {{2, 3}, {0, 1}, {3, 0}};
        SingAlongSummary summary(result, numbers);
        QCOMPARE(summary.findChild<QLabel *>("summaryInTune")->text(), QStringLiteral("In tune: 63 % (5 of 8 notes)"));
        QVERIFY(summary.findChild<QLabel *>("summaryTiming")->text().contains(QStringLiteral("late: 1")));
        // Measures without misses get no button; the others go by their written numbers.
        QCOMPARE(summary.findChild<QPushButton *>("worstMeasure0")->text(), QStringLiteral("2a (3)"));
        QCOMPARE(summary.findChild<QPushButton *>("worstMeasure1")->text(), QStringLiteral("1 (1)"));
        QVERIFY(!summary.findChild<QPushButton *>("worstMeasure2"));
        QSignalSpy jumps(&summary, &SingAlongSummary::jumpTo);
        summary.findChild<QPushButton *>("worstMeasure0")->click();
        summary.findChild<QCheckBox *>("summaryLoop")->setChecked(true);
        summary.findChild<QPushButton *>("worstMeasure1")->click();
        QCOMPARE(jumps.size(), 2);
        QCOMPARE(jumps[0], (QVariantList{2, false}));
        QCOMPARE(jumps[1], (QVariantList{0, true}));
    }
};

UI_TEST_MAIN(SingAlongPageTest, "singalong_page_test")
#include "singalong_page_test.moc"

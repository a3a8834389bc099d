// The score view: moves and navigation, the repaint rule, sound icons, the
// command line drawing, and a drawn chorale against its reference image.
#include "musicxml_builder.h"
#include "core/files/score_loading.h"
#include "ui/view/score_view.h"
#include "core/audio/engine/soundplayer.h"
#include "core/audio/playback/playback.h"
#include "core/settings/settings.h"
#include "test_support.h"
#include "ui_test_registry.h"

#include <QProcess>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace musicxml;

namespace {

const QStringList twoVoices = {"Soprano", "Alto"};

// A four-part score of n measures with large divisions (480 a quarter), as
// notation programs write them: the window of painted measures then spans
// the whole score, however wide it is.
QString wideSatbScore(int n)
{
    const QStringList names{"Soprano", "Alto", "Tenor", "Bass"};
    const QStringList steps{"C", "E", "G", "B"};
    std::vector<PartXml> parts;
    for (int p = 0; p < names.size(); ++p) {
        QString measures;
        for (int i = 1; i <= n; ++i) {
            QString notes;
            for (int k = 0; k < 4; ++k) {
                notes += typedNote(steps[(i + k + p) % 4], p < 2 ? 5 : 3, 480, "quarter");
            }
            measures += measure(i, (i == 1 ? attributes(480, 4, 4, 0, p < 2 ? "G" : "F") : QString()) + notes);
        }
        parts.push_back({names[p], measures});
    }
    return partwise(parts);
}

// Dark pixels off the staff lines in the image: note heads, stems, bar lines
// and texts. Staff lines are the rows that are dark nearly all the way across;
// the red play line is not dark.
qint64 inkOffTheStaffLines(const QImage &image0)
{
    const QImage image = image0.convertToFormat(QImage::Format_RGB32);
    qint64 ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int dark = 0;
        for (int x = 0; x < image.width(); ++x) {
            dark += qRed(line[x]) < 110 && qGreen(line[x]) < 110 && qBlue(line[x]) < 110;
        }
        if (dark < image.width() * 6 / 10) {
            ink += dark;
        }
    }
    return ink;
}

// Share of pixels that differ clearly, and the mean difference per channel.
struct ImageDiff {
    double differingShare = 1;
    double meanDifference = 255;
};

ImageDiff compareImages(const QImage &a0, const QImage &b0)
{
    if (a0.size() != b0.size()) {
        return {};
    }
    const QImage a = a0.convertToFormat(QImage::Format_RGB32);
    const QImage b = b0.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({std::abs(qRed(la[x]) - qRed(lb[x])), std::abs(qGreen(la[x]) - qGreen(lb[x])),
                                    std::abs(qBlue(la[x]) - qBlue(lb[x]))});
            sum += d;
            differing += d > 64;
        }
    }
    const double n = double(a.width()) * a.height();
    return {differing / n, sum / n};
}

} // namespace

class ScoreViewTest : public QObject {
    Q_OBJECT

    PreloadedCanvasElements images{false};

private slots:
    void initTestCase() { QVERIFY(images.loadNow()); }

    void layoutOfTheView()
    {
        Score score;
        readScoreText(score, longScore(12, twoVoices));
        ScoreView view(score, images, 1000);
        const double wCS = widthClefAndSignatures(score);
        const double h = 44 * 2 + 40 + score.distanceBetweenParts * 2;
        QCOMPARE(view.height(), int(std::ceil(h)));
        QCOMPARE(view.width(), 1000);
        QCOMPARE(view.scrollArea()->x(), int(std::ceil(wCS)));
        QCOMPARE(view.currPar.viewPortWidth, 1000 - wCS);
        QCOMPARE(view.scrollArea()->widget()->width(), int(std::ceil(score.width)));
        QCOMPARE(view.lineWidget()->size(), QSize(2, int(std::ceil(h))));
        QCOMPARE(view.lineX(), 0);
    }

    void navigationMovesLineAndStopsAtTheEnds()
    {
        Score score;
        readScoreText(score, longScore(6, twoVoices));
        ScoreView view(score, images, 800);
        // The moves are playback's; the view follows them.
        SoundPlayer player;
        Playback playback(score, player);
        view.follow(playback);
        Viewport &par = view.currPar;
        const Part &part = *score.parts[0];

        playback.stepBackward(); // at the first measure: nothing
        QCOMPARE(par.currentMeasureIndex, 0);
        QVERIFY(!view.lineChart().isRunning());

        playback.stepForward();
        QCOMPARE(par.currentMeasureIndex, 1);
        QCOMPARE(par.targetMeasureIndex, 1);
        QVERIFY(view.lineChart().isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!view.lineChart().isRunning(), 3000);
        QCOMPARE(par.currentLineHorPos, part.measureStartPos(1));
        QCOMPARE(view.lineX(), int(std::lround(par.currentLinePosition())));

        playback.moveToEnd();
        QCOMPARE(par.currentMeasureIndex, 5);
        QTRY_VERIFY_WITH_TIMEOUT(!view.lineChart().isRunning(), 3000);
        QCOMPARE(par.currentLineHorPos, part.measureStartPos(5));
        playback.stepForward(); // at the last measure: nothing
        QCOMPARE(par.currentMeasureIndex, 5);
        QVERIFY(!view.lineChart().isRunning());

        playback.moveToStart();
        QTRY_VERIFY_WITH_TIMEOUT(!view.lineChart().isRunning(), 3000);
        QCOMPARE(par.currentMeasureIndex, 0);
        QCOMPARE(par.currentLineHorPos, 0.0);
        QCOMPARE(view.scrollOffset(), 0);
    }

    void lineMovesLinearlyAndTheNewestMoveWins()
    {
        Score score;
        readScoreText(score, longScore(8, twoVoices));
        ScoreView view(score, images, 1600);
        Viewport &par = view.currPar;
        QList<double> values;
        connect(&view, &ScoreView::lineMoved, this, [&](double v) { values << v; });
        // A long first move, so that a slow machine still catches it half way.
        view._moveCurrentPositionToMeasure(3, 3000);
        QCOMPARE(values.first(), 0.0); // starts where the line stands
        QTRY_VERIFY_WITH_TIMEOUT(values.size() >= 3 && values.last() > 0, 2500);
        const qsizetype switchAt = values.size();
        const double reached = values.last();
        QVERIFY(reached > 0 && reached < score.parts[0]->measureStartPos(3));
        // A newer move replaces the running one and starts where the line is.
        view._moveCurrentPositionToMeasure(0, 100);
        QTRY_VERIFY_WITH_TIMEOUT(!view.lineChart().isRunning(), 3000);
        QTest::qWait(500); // no tick of the first move comes after the newer one ended
        QCOMPARE(values[switchAt], reached);
        for (qsizetype i = 1; i < values.size(); ++i) {
            if (i < switchAt) {
                QVERIFY(values[i] >= values[i - 1]);
            } else if (i > switchAt) {
                QVERIFY(values[i] <= values[i - 1]);
            }
        }
        QCOMPARE(values.last(), 0.0);
        QCOMPARE(par.currentLineHorPos, 0.0);
    }

    void movingTheLineRepaintsOnlyTheLine()
    {
        Score score;
        readScoreText(score, longScore(80, twoVoices));
        ScoreView view(score, images, 1200);
        Viewport &par = view.currPar;
        view.grab();
        QCOMPARE(view.scorePaintCount(), 1);

        // Inside the window: the line moves, the score is not painted again.
        const int firstEnd = par.viewEndMeasureIndex;
        view._moveCurrentPositionToMeasure(1, 80);
        QTRY_VERIFY_WITH_TIMEOUT(!view.lineChart().isRunning(), 3000);
        par.currentMeasureIndex = 1;
        view.grab();
        QVERIFY(view.lineX() > 0);
        QCOMPARE(view.scorePaintCount(), 1);
        QVERIFY(!view.scoreRepaintNeeded());

        // Far beyond the window: it moves and the score is painted once more.
        view._moveCurrentPositionToMeasure(70, 0);
        par.currentMeasureIndex = 70;
        QVERIFY(view.scoreRepaintNeeded());
        QVERIFY(par.viewEndMeasureIndex >= 70 + par.measuresAfter);
        QVERIFY(par.viewEndMeasureIndex > firstEnd);
        view.grab();
        QCOMPARE(view.scorePaintCount(), 2);
        view.grab();
        QCOMPARE(view.scorePaintCount(), 2);
        // The scroll position keeps the line in view.
        QCOMPARE(view.scrollOffset(), int(std::lround(par.targetViewPortStartPosition())));
        QVERIFY(view.lineX() >= view.scrollOffset());
        QVERIFY(view.lineX() <= view.scrollOffset() + int(par.viewPortWidth));
    }

    // The whole score is drawn wherever the line stands: a score over 40,000 px
    // wide (whose window of measures is all of it) shows its notes at the first,
    // a middle and the last measure. Run once more with QT_SCALE_FACTOR=2 for a
    // device pixel ratio of 2.
    void farMeasuresAreDrawn()
    {
        Score score;
        readScoreText(score, wideSatbScore(600));
        ScoreView view(score, images, 1200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const qreal expectedDpr = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                                      ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                                      : 1.0;
        QCOMPARE(view.devicePixelRatioF(), expectedDpr);
        Viewport &par = view.currPar;
        QVERIFY2(score.width > 40000, qPrintable(QString::number(score.width)));
        const int last = int(score.parts[0]->measures.size()) - 1;

        for (const int m : {0, last / 2, last - 1, last}) {
            const QByteArray where = "measure index " + QByteArray::number(m);
            view.showMeasure(m);
            QTRY_VERIFY_WITH_TIMEOUT(view.scrollAnimation()->state() != QAbstractAnimation::Running, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!view.lineChart().isRunning(), 5000);
            // The window holds the measure and the scroll area shows it.
            QVERIFY2(par.viewStartMeasureIndex <= m && m <= par.viewEndMeasureIndex, where);
            QVERIFY2(view.lineX() >= view.scrollOffset(), where);
            QVERIFY2(view.lineX() <= view.scrollOffset() + int(par.viewPortWidth), where);
            const QImage shown = view.scrollArea()->viewport()->grab().toImage();
            QCOMPARE(shown.width(), int(std::floor(par.viewPortWidth * expectedDpr)));
            // Four staves of quarter notes: far more ink than the staves alone (which have none).
            const qint64 ink = inkOffTheStaffLines(shown);
            QVERIFY2(ink > 3000 * expectedDpr * expectedDpr,
                     qPrintable(QStringLiteral("measure %1: %2 dark pixels").arg(m).arg(ink)));
        }
    }

    void soundIconFlagsFromThePreset_data()
    {
        QTest::addColumn<int>("instrument");
        QTest::addColumn<QString>("expected");
        // Preset: soprano on, alto off, tenor on, bass off.
        QTest::newRow("soprano") << int(Instrument::soprano) << "111";
        QTest::newRow("alto") << int(Instrument::alt) << "000";
        QTest::newRow("tenor") << int(Instrument::tenor) << "111";
        QTest::newRow("bass") << int(Instrument::basso) << "000";
        QTest::newRow("solo follows the soprano group") << int(Instrument::solo) << "111";
        QTest::newRow("SA") << int(Instrument::sa) << "100";
        QTest::newRow("TB") << int(Instrument::tb) << "100";
        QTest::newRow("instrumental") << int(Instrument::instrumental) << "000";
    }
    void soundIconFlagsFromThePreset()
    {
        QFETCH(int, instrument);
        QFETCH(QString, expected);
        const auto flags = soundIconFlagsFor(Instrument(instrument), {true, false, true, false});
        QString got;
        for (bool f : flags) {
            got += f ? '1' : '0';
        }
        QCOMPARE(got, expected);
    }

    void tappingASoundIconTurnsItsFlagOver()
    {
        Score score;
        readScoreText(score, longScore(3, {"SA", "Basso"}));
        ScoreView view(score, images, 900);
        view.applyPresetPiano({true, false, false, false});
        Part &sa = *score.parts[0];
        Part &bass = *score.parts[1];
        QCOMPARE(sa.instrument, Instrument::sa);
        QCOMPARE(sa.soundIconColumn.flags, (std::array<bool, 3>{true, false, false}));
        QVERIFY(!bass.soundIconColumn.active());
        QVERIFY(view.findChildren<QToolButton *>().isEmpty()); // hidden until asked for

        view.setShowSoundIcons(true);
        const auto buttons = view.findChildren<QToolButton *>();
        QCOMPARE(buttons.size(), 6);
        auto *icon = view.findChild<QToolButton *>("soundIcon_1_2");
        QVERIFY(icon);
        QCOMPARE(icon->parentWidget()->x(), int(std::lround(widthClefAndSignatures(score) - 35)));
        QCOMPARE(icon->y(), int(std::lround(bass.vertPos - 24 + 30)));
        QSignalSpy changed(&view, &ScoreView::soundIconsChanged);
        QTest::mouseClick(icon, Qt::LeftButton);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(bass.soundIconColumn.flags, (std::array<bool, 3>{false, true, false}));
        QVERIFY(bass.soundIconColumn.active());
        QTRY_VERIFY(view.findChild<QToolButton *>("soundIcon_1_2") && view.findChild<QToolButton *>("soundIcon_1_2")->isChecked());
    }

    // The accompaniment's row comes with the sound icons, under the staves: its switch and level
    // start from the preset, and the singer turns it off and moves its level there.
    void theAccompanimentHasARowUnderTheSoundIcons()
    {
        Score score;
        QVERIFY(loadScoreNow(score, testsupport::dataPath("reading/two_voices_piano.xml")).isEmpty());
        ScoreView view(score, images, 900);
        Preset preset(QStringLiteral("Choir"), Preset::defaultInstruments(nullptr, QStringLiteral("Choir")));
        preset.accompaniment.piano = true;
        preset.accompaniment.soundLevel = 25;
        view.applyPreset(preset);
        QVERIFY(accompanimentSounding(score));
        QVERIFY(!view.accompanimentRow());
        const int plain = view.height();

        view.setShowSoundIcons(true);
        QWidget *row = view.accompanimentRow();
        QVERIFY(row);
        QVERIFY(view.height() > plain);
        QCOMPARE(row->geometry().bottom(), view.height() - 1);
        // Under the last staff, clear of the voices' icons.
        QVERIFY(row->y() > score.parts.back()->vertPos + staffHeight);
        QCOMPARE(row->findChild<QLabel *>("accompanimentName")->text(), shownText(TextKey::accompaniment));
        auto *slider = row->findChild<QSlider *>("accompanimentLevel");
        QCOMPARE(slider->value(), 25);
        auto *sound = row->findChild<QToolButton *>("accompanimentSound");
        QVERIFY(sound->isChecked());
        QCOMPARE(sound->toolTip(), shownText(TextKey::tipAccompanimentOn));

        QSignalSpy changed(&view, &ScoreView::soundIconsChanged);
        QTest::mouseClick(sound, Qt::LeftButton);
        QCOMPARE(changed.size(), 1);
        QVERIFY(!accompanimentSounding(score));
        QVERIFY(!score.accompaniment.front()->soundIconColumn.active());
        QCOMPARE(sound->toolTip(), shownText(TextKey::tipAccompanimentOff));

        QSignalSpy level(&view, &ScoreView::accompanimentLevelChanged);
        slider->setValue(60);
        QCOMPARE(level.size(), 1);
        QCOMPARE(level.at(0).at(0).toDouble(), 60.0);
        QCOMPARE(view.accompanimentLevel(), 60.0);
        QCOMPARE(row->findChild<QLabel *>("accompanimentLevelText")->text(), QStringLiteral("60%"));

        // A score without an accompaniment has no such row.
        readScoreText(score, longScore(3, {"Soprano"}));
        view.scoreChanged();
        QVERIFY(!view.accompanimentRow());
    }

    // The score is read again in place (its parts are new objects) and a sound
    // icon is clicked before the view is rebuilt: the click reaches the new part
    // of that place, and a place the new score lacks is ignored.
    void soundIconClickedRightAfterTheScoreIsReadAgain()
    {
        Score score;
        readScoreText(score, longScore(3, {"SA", "Basso"}));
        ScoreView view(score, images, 900, true);
        view.applyPresetPiano({false, false, false, false});
        auto *bassIcon = view.findChild<QToolButton *>("soundIcon_1_1");
        QVERIFY(bassIcon);

        readScoreText(score, longScore(3, {"Tenor", "Basso"}));
        QTest::mouseClick(bassIcon, Qt::LeftButton);
        QCOMPARE(score.parts[1]->soundIconColumn.flags, (std::array<bool, 3>{true, false, false}));

        view.rebuild();
        QTRY_VERIFY(view.findChild<QToolButton *>("soundIcon_1_1"));
        auto *secondIcon = view.findChild<QToolButton *>("soundIcon_1_1");
        readScoreText(score, longScore(3, {"Soprano"}));
        QSignalSpy changed(&view, &ScoreView::soundIconsChanged);
        QTest::mouseClick(secondIcon, Qt::LeftButton);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(score.parts.size(), size_t(1));
        QVERIFY(!score.parts[0]->soundIconColumn.active());
    }

    void renderPngThroughTheProgram()
    {
        QTemporaryDir dir;
        const QString xml = dir.filePath("two.xml");
        QFile f(xml);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(longScore(10, twoVoices).toUtf8());
        f.close();
        const QString out = dir.filePath("two.png");

        QProcess p;
        p.start(testsupport::programPath(), {"--render-png", xml, out, "--width", "900"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QImage image(out);
        QCOMPARE(image.width(), 900);
        Score score;
        readScoreText(score, longScore(10, twoVoices));
        QCOMPARE(image.height(), int(std::ceil(44 * 2 + 40 + score.distanceBetweenParts * 2)));
        // The play line stands red at the start of the scrolling area.
        const int lineX = int(std::ceil(widthClefAndSignatures(score)));
        QCOMPARE(QColor(image.pixel(lineX, image.height() - 2)), QColor(Qt::red));

        struct Bad {
            QStringList args;
            int code;
            QString message;
        };
        const Bad cases[] = {
            {{"--render-png", dir.filePath("missing.xml"), out}, 1, "The file could not be found."},
            {{"--render-png", xml}, 2, "usage"},
            {{"--render-png", xml, out, "--width", "wide"}, 2, "--width"},
            {{"--render-png", xml, out, "--from-measure", "0"}, 2, "--from-measure"},
            {{"--render-png", xml, out, "--from-measure", "11"}, 2, "the score has 10 measures"},
        };
        for (const Bad &c : cases) {
            QProcess q;
            q.start(testsupport::programPath(), c.args);
            QVERIFY(q.waitForFinished(60000));
            QCOMPARE(q.exitCode(), c.code);
            QVERIFY2(QString::fromLocal8Bit(q.readAllStandardError()).contains(c.message), qPrintable(c.message));
        }
    }

    // The last measures of the shared Lied, drawn headless from a measure near
    // the end, show their notes (its window of measures is the whole song).
    void renderPngFromAMeasureNearTheEnd()
    {
        const QString dir = testsupport::sharedScoresDir();
        const QString file = dir + "/schubert-Lindenbaum.xml";
        if (dir.isEmpty() || !QFile::exists(file)) {
            QSKIP("the shared Lied is not here");
        }
        Score score;
        QCOMPARE(loadScoreNow(score, file), QString());
        const int measures = int(score.parts[0]->measures.size());
        QTemporaryDir tmp;
        for (const int from : {measures - 7, measures - 6}) {
            const QString out = tmp.filePath(QStringLiteral("lied%1.png").arg(from));
            QProcess p;
            p.start(testsupport::programPath(),
                    {"--render-png", file, out, "--width", "1000", "--from-measure", QString::number(from)});
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 0);
            const QImage image(out);
            QCOMPARE(image.width(), 1000);
            // The scrolling area only, right of the fixed column.
            const int left = int(std::ceil(widthClefAndSignatures(score))) + 3;
            const qint64 ink = inkOffTheStaffLines(image.copy(left, 0, image.width() - left, image.height()));
            QVERIFY2(ink > 1500, qPrintable(QStringLiteral("from measure %1: %2 dark pixels").arg(from).arg(ink)));
        }
    }

    void choraleMatchesItsReferenceImage()
    {
        const QString dir = testsupport::sharedScoresDir();
        if (dir.isEmpty()) {
            QSKIP("the shared scores are not here");
        }
        const QString file = dir + "/bach-bwv259.mxl";
        if (!QFile::exists(file)) {
            QSKIP("bach-bwv259.mxl is not among the shared scores");
        }
        QTemporaryDir tmp;
        const QString out = tmp.filePath("bwv259.png");
        QProcess p;
        p.start(testsupport::programPath(), {"--render-png", file, out});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QImage drawn(out);
        const QImage reference(testsupport::dataPath("drawing/bach-bwv259.png"));
        QVERIFY2(!reference.isNull(), "reference image missing");
        QCOMPARE(drawn.size(), reference.size());
        const ImageDiff diff = compareImages(drawn, reference);
        if (diff.differingShare > 0.002 || diff.meanDifference > 1.0) {
            drawn.save(QDir::temp().filePath("bach-bwv259-drawn.png"));
        }
        QVERIFY2(diff.differingShare <= 0.002,
                 qPrintable(QStringLiteral("%1 of the pixels differ").arg(diff.differingShare)));
        QVERIFY2(diff.meanDifference <= 1.0, qPrintable(QStringLiteral("mean difference %1").arg(diff.meanDifference)));
    }
};

UI_TEST_MAIN(ScoreViewTest, "score_view_test")
#include "score_view_test.moc"

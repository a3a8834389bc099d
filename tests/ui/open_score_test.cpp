// Opening a score from the desktop: the command line, a drop on the window,
// scores that cannot be read, the example on a first start, and a chorale played
// and paused end to end through the real audio engine (dummy driver). The
// program itself is run for --autoplay --quit-at-end.
#include "app/my_app.h"
#include "core/layout/timing.h"
#include "core/dictionary/dictionary.h"
#include "core/settings/settings.h"
#include "app/my_home_page.h"
#include "folder_server.h"
#include "home_helpers.h"
#include "core/audio/engine/audio_engine.h"
#include "ui/notesheet/notesheet_page.h"
#include "core/audio/playback/playback.h"
#include "ui/view/score_view.h"
#include "test_support.h"
#include "ui_test_registry.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QtTest>
#include <memory>

using testsupport::IsolatedHome;
using testsupport::LogCapture;

namespace {

QString fixture(const QString &name) { return testsupport::dataPath(QStringLiteral("notesheet/") + name); }

NoteSheetPage *noteSheet(MyHomePage &home) { return qobject_cast<NoteSheetPage *>(home.contentPage()); }

// Waits until the note sheet shows a score.
bool showsScore(MyHomePage &home)
{
    return QTest::qWaitFor([&] { return noteSheet(home) && noteSheet(home)->scoreView(); }, 10000);
}

QDialog *alert(MyHomePage &home)
{
    for (QDialog *d : home.findChildren<QDialog *>()) {
        if ((d->objectName() == QLatin1String("popUpAlert") || d->objectName() == QLatin1String("popUpError"))
            && d->isVisible()) {
            return d;
        }
    }
    return nullptr;
}

// The message of an alert (its labels other than the title, joined).
QString alertText(QDialog *dialog)
{
    QStringList texts;
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        if (label->objectName() != QLatin1String("title")) {
            texts << label->text();
        }
    }
    return texts.join(QLatin1Char('\n'));
}

QString storedMusicStore()
{
    QSettings store(preferencesStorePath(), QSettings::IniFormat);
    return store.value(QStringLiteral("MusicStore")).toString();
}

// A drag of one URL entering and dropping on the window; whether each was accepted.
QPair<bool, bool> drop(MyHomePage &home, const QUrl &url)
{
    QMimeData mime;
    mime.setUrls({url});
    const QPoint at(home.width() / 2, home.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&home, &enter);
    if (!enter.isAccepted()) {
        return {false, false};
    }
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&home, &dropped);
    return {true, dropped.isAccepted()};
}

QProcessEnvironment programEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    return env;
}

} // namespace

class OpenScoreTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The preferences store lives where the program keeps it.
        QCoreApplication::setOrganizationName(QStringLiteral("choir-trainer"));
        QCoreApplication::setApplicationName(QStringLiteral("choir-trainer"));
        // A web folder with a score that arrives empty.
        QFile empty(webRoot.filePath(QStringLiteral("empty.xml")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        webServer = std::make_unique<FolderServer>(webRoot.path());
        QVERIFY2(webServer->ok(), qPrintable(webServer->error));
    }

    void commandLinesThatAreRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unknown option") << QStringList{"--loud", "a.xml"} << "unknown option --loud";
        QTest::newRow("two scores") << QStringList{"a.xml", "b.xml"} << "one score at a time";
        QTest::newRow("autoplay without a score") << QStringList{"--autoplay"} << "need a score";
        QTest::newRow("quit without autoplay") << QStringList{"--quit-at-end", "a.xml"} << "goes with --autoplay";
    }

    void commandLinesThatAreRefused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, reason);
        IsolatedHome isolated;
        MyHomePage home;
        QString error;
        QVERIFY(!startFromCommandLine(home, args, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY(home.score.parts.empty());
    }

    void aScoreFromTheCommandLineOpensOnTheNoteSheetAndIsRemembered()
    {
        IsolatedHome isolated;
        // A relative path is remembered as an absolute one: the next start may run elsewhere.
        const QString before = QDir::currentPath();
        QDir::setCurrent(testsupport::dataPath(QString()));
        auto home = homes::startedHome({QStringLiteral("notesheet/twelve_measures.musicxml")});
        QDir::setCurrent(before);
        QVERIFY(showsScore(*home));
        QCOMPARE(home->contentPageKey, AppPage::noteSheet);
        QCOMPARE(noteSheet(*home)->titleLabel()->text(), QStringLiteral("Twelve measures"));
        const QString absolute = QFileInfo(fixture("twelve_measures.musicxml")).absoluteFilePath();
        QCOMPARE(home->userSettings.musicStoreSettings->lastFileLocation, absolute);
        QTRY_VERIFY_WITH_TIMEOUT(storedMusicStore().contains(absolute), 5000);
        QVERIFY(!alert(*home));
    }

    void aScoreThatCannotBeReadKeepsTheScoreShown_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("sentence"); // what the singer reads; the message is behind "Details"
        const QString notMusicXml = QStringLiteral("The file could not be read: it is not a MusicXML score.");
        // A problem of the score itself is one sentence in the singer's language.
        QTest::newRow("not well formed") << fixture("not_well_formed.musicxml")
                                         << "The file is not a readable XML document."
                                         << "The file is not a readable XML document.";
        QTest::newRow("missing") << fixture("missing.musicxml") << "Feil ved innlesing av XML-fil: Cannot open file"
                                 << "The file could not be found. Check that it still exists and choose it again.";
        QTest::newRow("missing, compressed")
            << fixture("missing.mxl") << "Feil ved innlesing av XML-fil: Error extracting XML content from MXL file: "
            << "The file could not be found. Check that it still exists and choose it again.";
        QTest::newRow("no score at all") << fixture("not_a_score.txt")
                                         << "Feil ved innlesing av XML-fil: \"" + fixture("not_a_score.txt")
                                                + "\" is not a MusicXML file name"
                                         << notMusicXml;
        // Nothing listens on port 1: the web request fails at once.
        QTest::newRow("an address that does not answer")
            << "http://127.0.0.1:1/hymn.xml"
            << "Feil ved innlesing av XML-fil: Could not read http://127.0.0.1:1/hymn.xml: "
            << "The score could not be fetched from the web. Check the address and your connection.";
        // The file came (status 200) but holds nothing: it is no score, the network did its part.
        QTest::newRow("an empty web score")
            << webServer->url("/empty.xml")
            << "Feil ved innlesing av XML-fil: kunne ikke lese MusicXML fra " + webServer->url("/empty.xml")
            << notMusicXml;
        QTest::newRow("a web score that is not there")
            << webServer->url("/gone.xml")
            << "Feil ved innlesing av XML-fil: Could not read " + webServer->url("/gone.xml")
                   + ": the server answered with status 404"
            << "The score could not be fetched from the web. Check the address and your connection.";
        QTest::newRow("a damaged archive")
            << testsupport::dataPath("files/truncated.mxl") << "Feil ved innlesing av XML-fil: "
            << "The file could not be read: it is not a usable compressed MusicXML file (.mxl).";
    }

    void aScoreThatCannotBeReadKeepsTheScoreShown()
    {
        QFETCH(QString, location);
        QFETCH(QString, message);
        QFETCH(QString, sentence);
        IsolatedHome isolated;
        auto home = homes::startedHome({fixture("twelve_measures.musicxml")});
        QVERIFY(showsScore(*home));
        QPointer<NoteSheetPage> page = noteSheet(*home);
        page->tapNumberBox();
        page->typeDigit(7);
        page->enter();
        const QString remembered = home->userSettings.musicStoreSettings->lastFileLocation;

        LogCapture log;
        QFuture<QString> opening = home->openScore(location);
        QTRY_VERIFY(opening.isFinished());
        QVERIFY2(opening.result().startsWith(message), qPrintable(opening.result()));
        QTRY_VERIFY(alert(*home));
        QDialog *shown = alert(*home);
        QCOMPARE(shown->windowTitle(), QStringLiteral("Something did go wrong"));
        QCOMPARE(shown->findChild<QLabel *>(QStringLiteral("sentence"))->text(), sentence);
        auto *details = shown->findChild<QPlainTextEdit *>(QStringLiteral("details"));
        QVERIFY(details);
        QVERIFY2(details->toPlainText().startsWith(message), qPrintable(details->toPlainText()));
        QVERIFY(log.contains(QStringLiteral("openScore: ")));

        // The score, the page and its place in the score are as they were.
        QVERIFY(page);
        QCOMPARE(noteSheet(*home), page.data());
        QCOMPARE(home->score.title, QStringLiteral("Twelve measures"));
        QCOMPARE(home->score.parts.size(), std::size_t(2));
        QCOMPARE(home->playback.currentMeasure(), 6);
        QCOMPARE(home->userSettings.musicStoreSettings->lastFileLocation, remembered);
        shown->accept();
    }

    void aBadScoreOnTheCommandLineIsToldInTheSingersLanguageOverTheScoreShownLast()
    {
        // The failure comes before the settings are read: it waits for their language, and the
        // sheet shows the score practised last rather than the example.
        IsolatedHome isolated;
        {
            QSettings store(preferencesStorePath(), QSettings::IniFormat);
            store.setValue(QStringLiteral("User"), QStringLiteral("{\"language\":\"Deutsch\"}"));
            store.setValue(QStringLiteral("MusicStore"), QStringLiteral("{\"lastFileLocation\":\"%1\"}")
                                                             .arg(fixture("twelve_measures.musicxml")));
        }
        auto home = homes::startedHome({fixture("missing.musicxml")});
        QTRY_VERIFY(alert(*home));
        Dictionary german;
        german.setDictionary(QStringLiteral("Deutsch"));
        QCOMPARE(alert(*home)->windowTitle(), german.someError());
        QCOMPARE(alert(*home)->findChild<QLabel *>(QStringLiteral("sentence"))->text(),
                 german.text(TextKey::scoreNotFound));
        QVERIFY(showsScore(*home));
        QTRY_COMPARE(home->score.title, QStringLiteral("Twelve measures"));
        QCOMPARE(home->userSettings.musicStoreSettings->lastFileLocation, fixture("twelve_measures.musicxml"));
        alert(*home)->accept();
    }

    void aScoreDroppedOnTheWindowOpens()
    {
        IsolatedHome isolated;
        auto home = homes::startedHome({});
        QCOMPARE(home->contentPageKey, AppPage::start);

        QCOMPARE(drop(*home, QUrl::fromLocalFile(fixture("not_a_score.txt"))), qMakePair(false, false));
        QVERIFY(!noteSheet(*home));

        QCOMPARE(drop(*home, QUrl::fromLocalFile(fixture("twelve_measures.musicxml"))), qMakePair(true, true));
        QVERIFY(showsScore(*home));
        QCOMPARE(home->score.title, QStringLiteral("Twelve measures"));
        QCOMPARE(home->userSettings.musicStoreSettings->lastFileLocation, fixture("twelve_measures.musicxml"));

        // A second drop while the first score plays replaces it; the old view goes first.
        NoteSheetPage *first = noteSheet(*home);
        QPointer<ScoreView> oldView = first->scoreView();
        first->playOrPause();
        QVERIFY(first->isPlaying());
        QCOMPARE(drop(*home, QUrl::fromLocalFile(fixture("two_measures.musicxml"))), qMakePair(true, true));
        QVERIFY(showsScore(*home));
        QVERIFY(!oldView);
        QCOMPARE(home->score.title, QStringLiteral("Two measures"));
        QCOMPARE(noteSheet(*home)->numberText, QStringLiteral("0"));
        QCOMPARE(home->playback.currentMeasure(), 0);
        QVERIFY(!noteSheet(*home)->isPlaying());
    }

    void aFirstStartHasTheExampleReadyOnTheNoteSheet()
    {
        IsolatedHome isolated;
        auto home = homes::startedHome({});
        QCOMPARE(home->contentPageKey, AppPage::start);
        QTRY_VERIFY(!home->score.parts.empty());
        QCOMPARE(home->score.parts.size(), std::size_t(4));
        QVERIFY(!home->score.title.isEmpty());
        QFuture<void> switching = home->_setContentPage(AppPage::noteSheet);
        QVERIFY(showsScore(*home));
        QCOMPARE(noteSheet(*home)->titleLabel()->text(), home->score.title);
        // The example is not taken for the singer's own last score.
        QCOMPARE(home->userSettings.musicStoreSettings->lastFileLocation, QString());
    }

    void aStoredLastScoreIsNotReplacedByTheExample()
    {
        IsolatedHome isolated;
        {
            QSettings store(preferencesStorePath(), QSettings::IniFormat);
            store.setValue("MusicStore", QStringLiteral("{\"lastFileLocation\":\"%1\"}")
                                             .arg(fixture("two_measures.musicxml")));
        }
        auto home = homes::startedHome({});
        QTest::qWait(100);
        QVERIFY(home->score.parts.empty());
        home->_setContentPage(AppPage::noteSheet);
        QVERIFY(showsScore(*home));
        QCOMPARE(home->score.title, QStringLiteral("Two measures"));
    }

    void aChoraleFromTheCommandLinePlaysAndPausesAfterTheMeasure()
    {
        const QStringList scores = testsupport::sharedScores();
        if (scores.isEmpty()) {
            QSKIP("the shared scores are not there");
        }
        QString chorale = scores.first();
        for (const QString &s : scores) {
            if (s.endsWith(QLatin1String("bach-bwv259.mxl"))) {
                chorale = s;
            }
        }
        IsolatedHome isolated;
        auto home = homes::startedHome({chorale});
        QVERIFY(showsScore(*home));
        NoteSheetPage *page = noteSheet(*home);
        QVERIFY(home->score.parts.front()->measures.size() >= 4);

        // Twice the speed, set on the slider as a singer would.
        page->findChild<QAbstractButton *>("slidersButton")->click();
        QSlider *speed = page->findChild<QWidget *>("speedSlider")->findChild<QSlider *>();
        speed->setFocus();
        QTest::keyClick(speed, Qt::Key_End);
        QCOMPARE(home->playback.speedPercent(), 200.0);
        QTRY_VERIFY_WITH_TIMEOUT(home->soundsLoaded.isFinished(), 20000);

        auto *engine = dynamic_cast<SdlAudioEngine *>(&AudioEngine::instance());
        QVERIFY(engine);
        engine->setRecordVoices(true);
        Playback *playback = &home->playback;
        QSignalSpy measures(playback, &Playback::measureStarted);
        // When each measure was handed over, on the audio clock.
        auto handedAt = std::make_shared<std::vector<qint64>>();
        connect(playback, &Playback::measureStarted, playback,
                [handedAt, engine] { handedAt->push_back(engine->currentFrame()); });
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(page->playButton(), Qt::LeftButton);
        QVERIFY(page->isPlaying());

        // The measures follow one another on the audio clock, each as long as it lasts at this speed.
        QTRY_VERIFY_WITH_TIMEOUT(home->playback.currentMeasure() >= 2, 20000);
        const qint64 reachedSecond = clock.elapsed();
        QVERIFY(measures.size() >= 3);
        for (int k = 0; k + 1 < measures.size(); ++k) {
            const int index = measures[k][0].toInt();
            QCOMPARE(measures[k + 1][0].toInt(), index + 1);
            const qint64 start = measures[k][3].toLongLong();
            const qint64 length = measures[k][4].toLongLong();
            const qint64 due = start + length;
            const qint64 next = measures[k + 1][3].toLongLong();
            if (next != due) {
                // Only where a busy machine held the window's thread past the bar line: the measure
                // then begins a look-ahead after it was handed over, not all at once.
                const qint64 handed = (*handedAt)[std::size_t(k + 1)];
                QVERIFY2(handed > due, qPrintable(QStringLiteral("measure %1 starts at %2, due at %3")
                                                      .arg(index + 1).arg(next).arg(due)));
                QVERIFY(next > due);
                QVERIFY(next <= handed + engine->framesFor(Playback::lookAheadMs));
            }
            const int ms = measureMilliseconds(*home->score.parts.front()->measures[size_t(index)], playback->speedPercent());
            QCOMPARE(length, engine->framesFor(ms));
        }
        // In time, paced by the audio clock: the third measure does not come long before two measures
        // have passed (the clock runs a device buffer or so ahead of the wall clock).
        const int first = measureMilliseconds(*home->score.parts.front()->measures[0], playback->speedPercent());
        const int second = measureMilliseconds(*home->score.parts.front()->measures[1], playback->speedPercent());
        QVERIFY2(reachedSecond >= (first + second) * 3 / 4,
                 qPrintable(QStringLiteral("measure 3 after %1 ms").arg(reachedSecond)));

        // Pause in the middle of a measure: it sounds to its end and nothing after it.
        // (The measure handed out last has begun once the clock is past its first frame.)
        const qint64 latestStart = measures.last()[3].toLongLong();
        QTRY_VERIFY_WITH_TIMEOUT(engine->currentFrame() > latestStart, 10000);
        const int sounding = home->playback.currentMeasure();
        QTest::mouseClick(page->playButton(), Qt::LeftButton);
        QVERIFY(!page->isPlaying());
        QCOMPARE(home->playback.currentMeasure(), sounding + 1);
        const qint64 endOfMeasure = playback->scheduledEndFrame();
        const qsizetype startedMeasures = measures.size();
        const int length = measureMilliseconds(*home->score.parts.front()->measures[size_t(sounding)], playback->speedPercent());
        // A next measure would have been handed out a look-ahead before this one ends.
        QTRY_VERIFY_WITH_TIMEOUT(engine->currentFrame() > endOfMeasure + engine->framesFor(Playback::lookAheadMs),
                                 length + 10000);
        QCOMPARE(measures.size(), startedMeasures);
        QCOMPARE(home->playback.currentMeasure(), sounding + 1);
        QVERIFY(!engine->voiceRecords().empty());
        for (const VoiceRecord &voice : engine->voiceRecords()) {
            if (voice.stopFrame >= 0 && voice.stopFrame < voice.startFrame) {
                continue; // handed over ahead and taken back by the pause: it never sounds
            }
            QVERIFY2(voice.startFrame < endOfMeasure, qPrintable(voice.sample));
        }
        // The line stands at the start of the next measure.
        const Viewport &par = page->scoreView()->currPar;
        const double expected = home->score.parts.front()->measureStartPos(sounding + 1) - par.currentViewStartPosition();
        QTRY_VERIFY(std::abs(page->scoreView()->lineX() - expected) <= 2);
        engine->setRecordVoices(false);
    }

    void theProgramPlaysToTheEndAndQuits()
    {
        IsolatedHome isolated;
        QProcess program;
        program.setProcessEnvironment(programEnvironment());
        QElapsedTimer clock;
        clock.start();
        program.start(testsupport::programPath(),
                      {"--autoplay", "--quit-at-end", fixture("two_measures.musicxml")});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // Two measures of one second each were played through before it quit.
        QVERIFY2(clock.elapsed() >= 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(storedMusicStore().contains(fixture("two_measures.musicxml")));
    }

    void theProgramReportsAScoreItCannotRead()
    {
        IsolatedHome isolated;
        QProcess program;
        program.setProcessEnvironment(programEnvironment());
        program.start(testsupport::programPath(),
                      {"--autoplay", "--quit-at-end", fixture("not_well_formed.musicxml")});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 1);
        QVERIFY(QString::fromUtf8(program.readAllStandardError()).contains("The file is not a readable XML document."));
        QVERIFY(!storedMusicStore().contains("not_well_formed"));

        QProcess refused;
        refused.setProcessEnvironment(programEnvironment());
        refused.start(testsupport::programPath(), {"a.xml", "b.xml"});
        QVERIFY(refused.waitForFinished(60000));
        QCOMPARE(refused.exitCode(), 2);
    }

private:
    QTemporaryDir webRoot;
    std::unique_ptr<FolderServer> webServer;
};

UI_TEST_MAIN(OpenScoreTest, "open_score_test")
#include "open_score_test.moc"

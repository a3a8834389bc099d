// A singer's first hour in the whole window, offscreen: the practice state that
// stays through page visits and comes back with its score, the note sheet shown
// again where it was left (line, scroll and loop band), a failed open that
// leaves the sheet full, the practice tracks dialog writing real files of the
// bundled example, the note sheet's keys and their list, the first start's
// question (answered, or closed by its cross or Escape), the menu's names, the
// text page that follows the score, and sliders that go where they are clicked.
#include "app/first_start.h"
#include "app/my_app.h"
#include "app/my_home_page.h"
#include "core/audio/playback/playback.h"
#include "core/model/music_model.h"
#include "core/settings/settings.h"
#include "dialog_helpers.h"
#include "home_helpers.h"
#include "musicxml_builder.h"
#include "test_support.h"
#include "ui_test_registry.h"
#include "ui/kit/fields.h"
#include "ui/kit/text_page.h"
#include "ui/notesheet/notesheet_page.h"
#include "ui/notesheet/practice_tracks_dialog.h"
#include "ui/notesheet/progress_panel.h"
#include "ui/pages/settings_page.h"
#include "ui/pages/xmleditor_page.h"
#include "ui/view/score_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using testsupport::IsolatedHome;

namespace {

QString fixture(const QString &name) { return testsupport::dataPath(QStringLiteral("notesheet/") + name); }

NoteSheetPage *sheetOf(MyHomePage &home) { return qobject_cast<NoteSheetPage *>(home.contentPage()); }

// Switches to page and waits for it.
bool showPage(MyHomePage &home, AppPage page)
{
    QFuture<void> switching = home._setContentPage(page);
    return QTest::qWaitFor([&] { return switching.isFinished(); }, 10000) && home.contentPageKey == page
           && home.contentPage();
}

// Opens a score as the program does and waits until the note sheet shows it.
bool opened(MyHomePage &home, const QString &location)
{
    QFuture<QString> opening = home.openScore(location);
    return QTest::qWaitFor([&] { return opening.isFinished(); }, 10000) && opening.result().isEmpty()
           && QTest::qWaitFor([&] { return sheetOf(home) && sheetOf(home)->scoreView(); }, 10000);
}

QDialog *shownError(MyHomePage &home)
{
    for (QDialog *d : home.findChildren<QDialog *>()) {
        if (d->objectName() == QLatin1String("popUpError") && d->isVisible()) {
            return d;
        }
    }
    return nullptr;
}

// A key as the window gets it: to the widget with the focus, else to the window.
void key(QWidget *page, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == page->window() ? focus : page->window(), k, modifiers);
}

} // namespace

class FirstHourTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("SDL_AUDIODRIVER", "dummy");
        PracticeTracksDialog::openFolder = [this](const QString &folder) {
            openedFolders << folder;
            return true;
        };
    }

    void thePracticeStateSurvivesAPageVisitAndComesBackWithItsScore()
    {
        IsolatedHome isolated;
        auto home = homes::startedHome();
        QVERIFY(opened(*home, fixture("twelve_measures.musicxml")));
        NoteSheetPage *sheet = sheetOf(*home);
        // Loop over measures 2 to 3, faster, a semitone up, count-in and metronome, the first voice silent.
        key(sheet, Qt::Key_Right);
        key(sheet, Qt::Key_BracketLeft);
        key(sheet, Qt::Key_Right);
        key(sheet, Qt::Key_BracketRight);
        key(sheet, Qt::Key_Up);
        key(sheet, Qt::Key_Up, Qt::ShiftModifier);
        key(sheet, Qt::Key_C);
        key(sheet, Qt::Key_K);
        // The first start plays the soprano preset: the soprano sounds, the bass does not. The keys turn that round.
        QVERIFY(home->score.parts[0]->soundIconColumn.active());
        QVERIFY(!home->score.parts[1]->soundIconColumn.active());
        key(sheet, Qt::Key_1, Qt::AltModifier);
        key(sheet, Qt::Key_2, Qt::AltModifier);
        QCOMPARE(home->playback.loopFirst(), 1);
        QCOMPARE(home->playback.loopLast(), 2);
        QCOMPARE(home->playback.speedPercent(), 110.0);
        QCOMPARE(sheet->transpose(), 1);
        QVERIFY(!home->score.parts[0]->soundIconColumn.active());
        QVERIFY(home->score.parts[1]->soundIconColumn.active());

        for (const AppPage visit : {AppPage::settings, AppPage::start, AppPage::xmlEditor, AppPage::musicStore}) {
            qInfo("visiting %s", qPrintable(pageTitle(visit)));
            QVERIFY(showPage(*home, visit));
            QVERIFY(showPage(*home, AppPage::noteSheet));
            sheet = sheetOf(*home);
            QVERIFY(sheet && sheet->scoreView());
            QCOMPARE(sheet->loopStart(), 1);
            QCOMPARE(sheet->loopEnd(), 2);
            QVERIFY(sheet->loopStartButton()->isChecked());
            QCOMPARE(home->playback.loopFirst(), 1);
            QCOMPARE(home->playback.speedPercent(), 110.0);
            QCOMPARE(sheet->transposeBox()->value(), 1);
            QVERIFY(sheet->titleLabel()->text().endsWith(QStringLiteral("+1")));
            QVERIFY(sheet->countInButton()->isChecked());
            QVERIFY(sheet->metronomeButton()->isChecked());
            QVERIFY(home->playback.countIn() && home->playback.metronome());
            QVERIFY(!home->score.parts[0]->soundIconColumn.active());
            QVERIFY(home->score.parts[1]->soundIconColumn.active());
        }

        // Another score starts afresh; the singer's count-in and metronome go with them.
        QVERIFY(opened(*home, fixture("two_measures.musicxml")));
        sheet = sheetOf(*home);
        QCOMPARE(sheet->loopStart(), -1);
        QCOMPARE(home->playback.speedPercent(), 100.0);
        QCOMPARE(sheet->transpose(), 0);
        QVERIFY(sheet->countInButton()->isChecked());
        // Its voices follow the preset: the soprano preset leaves its alto silent.
        QVERIFY(!home->score.parts[0]->soundIconColumn.active());

        // The first score again: what was set for it is back.
        QVERIFY(opened(*home, fixture("twelve_measures.musicxml")));
        sheet = sheetOf(*home);
        QCOMPARE(sheet->loopStart(), 1);
        QCOMPARE(sheet->loopEnd(), 2);
        QCOMPARE(home->playback.speedPercent(), 110.0);
        QCOMPARE(sheet->transpose(), 1);
        QVERIFY(!home->score.parts[0]->soundIconColumn.active());
        QVERIFY(home->score.parts[1]->soundIconColumn.active());
        QCOMPARE(sheet->scoreView()->loopBand().empty(), false);
    }

    // The way back to the note sheet after a visit elsewhere; "opened again" is the store opening the
    // same score anew, which starts it at its first measure (with its loop kept for it).
    void theSheetComesBackWhereItWasLeft_data()
    {
        QTest::addColumn<AppPage>("visit");
        QTest::addColumn<QString>("wayBack");
        QTest::addColumn<bool>("loop");
        QTest::addColumn<int>("measureBack");
        QTest::newRow("start, the note icon") << AppPage::start << QStringLiteral("icon") << false << 20;
        QTest::newRow("settings, the note icon, with a loop")
            << AppPage::settings << QStringLiteral("icon") << true << 21;
        QTest::newRow("start, Ctrl+4, with a loop") << AppPage::start << QStringLiteral("Ctrl+4") << true << 21;
        QTest::newRow("text page, Ctrl+4") << AppPage::xmlEditor << QStringLiteral("Ctrl+4") << false << 20;
        QTest::newRow("store, opened again, with a loop") << AppPage::musicStore << QStringLiteral("opened again")
                                                          << true << 1;
    }

    void theSheetComesBackWhereItWasLeft()
    {
        QFETCH(AppPage, visit);
        QFETCH(QString, wayBack);
        QFETCH(bool, loop);
        QFETCH(int, measureBack);
        IsolatedHome isolated;
        // Forty measures: measure 20 lies far beyond the first screen.
        const QString location = QDir(isolated.home()).filePath(QStringLiteral("forty.musicxml"));
        QFile file(location);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(musicxml::longScore(40, {QStringLiteral("Soprano")}).toUtf8());
        file.close();
        auto home = homes::startedHome();
        QVERIFY(opened(*home, location));
        NoteSheetPage *sheet = sheetOf(*home);
        key(sheet, Qt::Key_2);
        key(sheet, Qt::Key_0);
        key(sheet, Qt::Key_Return);
        if (loop) {
            // A loop over measures 20 and 21 ([, Right, ]): the line is left at 21.
            key(sheet, Qt::Key_BracketLeft);
            key(sheet, Qt::Key_Right);
            key(sheet, Qt::Key_BracketRight);
        }
        const auto settled = [](ScoreView *view) {
            return QTest::qWaitFor(
                [view] {
                    return view->scrollAnimation()->state() != QAbstractAnimation::Running
                           && !view->lineChart().isRunning();
                },
                5000);
        };
        QVERIFY(settled(sheet->scoreView()));
        const int measureLeft = loop ? 21 : 20;
        QCOMPARE(sheet->numberBox()->text(), QString::number(measureLeft));
        QVERIFY(sheet->scoreView()->scrollOffset() > 0); // the screen has moved on from the first measures

        QVERIFY(showPage(*home, visit));
        QVERIFY(!sheetOf(*home));
        if (wayBack == QLatin1String("icon")) {
            auto *icon = home->findChild<QToolButton *>(QStringLiteral("menu:") + pageTitle(AppPage::noteSheet));
            QVERIFY(icon);
            QTest::mouseClick(icon, Qt::LeftButton);
        } else if (wayBack == QLatin1String("Ctrl+4")) {
            QTest::keyClick(home.get(), Qt::Key_4, Qt::ControlModifier);
        } else {
            QVERIFY(opened(*home, location));
        }
        QVERIFY(QTest::qWaitFor([&] { return sheetOf(*home) != nullptr; }, 5000));
        sheet = sheetOf(*home);
        ScoreView *view = sheet->scoreView();
        QVERIFY(view);
        QVERIFY(settled(view));
        QCOMPARE(home->playback.currentMeasure(), measureBack - 1);
        QCOMPARE(sheet->numberBox()->text(), QString::number(measureBack));
        QCOMPARE(sheet->loopStartButton()->isChecked(), loop);
        QCOMPARE(sheet->loopEndButton()->isChecked(), loop);

        // What the singer sees: the line at the start of that measure, inside the part of the score shown.
        const int shownFrom = view->scrollOffset();
        const int shownTo = shownFrom + view->scrollArea()->viewport()->width();
        const double measureX =
            home->score.parts.front()->measureStartPos(measureBack - 1) - view->currPar.currentViewStartPosition();
        QVERIFY2(std::abs(view->lineX() - measureX) <= 1,
                 qPrintable(QStringLiteral("line at %1, measure at %2").arg(view->lineX()).arg(measureX)));
        QVERIFY2(view->lineX() >= shownFrom && view->lineX() < shownTo,
                 qPrintable(QStringLiteral("line at %1, shown %2 to %3")
                                .arg(view->lineX())
                                .arg(shownFrom)
                                .arg(shownTo)));
        const QImage shown = view->scrollArea()->viewport()->grab().toImage();
        QCOMPARE(shown.pixelColor(view->lineX() - shownFrom, shown.height() / 2), QColor(Qt::red));
        // The loop's band where the loop is, shown with the measure it holds.
        const std::vector<QRect> band = view->loopBand();
        QCOMPARE(band.empty(), !loop);
        if (loop && measureBack == measureLeft) {
            const bool bandShown = std::any_of(band.begin(), band.end(), [&](const QRect &r) {
                return r.left() <= view->lineX() && r.right() > view->lineX() + 6;
            });
            QVERIFY(bandShown);
            // Tinted beside the line, under the staves' lowest line (no note there).
            const QColor tint = shown.pixelColor(view->lineX() - shownFrom + 6, shown.height() - 2);
            QVERIFY2(tint.red() > 240 && tint.blue() < 220, qPrintable(tint.name()));
        }
    }

    void aFailedOpenNeverLeavesTheSheetEmpty_data()
    {
        QTest::addColumn<QString>("location");
        QTest::newRow("missing file") << QStringLiteral("/no/such/score.musicxml");
        QTest::newRow("not well formed") << fixture("not_well_formed.musicxml");
    }

    void aFailedOpenNeverLeavesTheSheetEmpty()
    {
        QFETCH(QString, location);
        IsolatedHome isolated;
        // Given on a first start: the example is shown, with the error over it.
        auto home = homes::startedHome({location});
        QTRY_VERIFY_WITH_TIMEOUT(sheetOf(*home) && sheetOf(*home)->scoreView(), 10000);
        QCOMPARE(home->contentPageKey, AppPage::noteSheet);
        QCOMPARE(home->score.parts.size(), std::size_t(4));
        QCOMPARE(home->scoreLocation, MyHomePage::exampleScoreLocation());
        QCOMPARE(sheetOf(*home)->titleLabel()->text(), home->score.title);
        QTRY_VERIFY(shownError(*home));
        QVERIFY(home->userSettings.musicStoreSettings->lastFileLocation.isEmpty());

        // Opened later over the example: the example stays, and so does the sheet.
        shownError(*home)->accept();
        const QString title = home->score.title;
        QFuture<QString> opening = home->openScore(location);
        QTRY_VERIFY(opening.isFinished());
        QVERIFY(!opening.result().isEmpty());
        QCOMPARE(home->score.title, title);
        QVERIFY(sheetOf(*home) && sheetOf(*home)->scoreView());
    }

    void theNoteSheetOfAFirstStartShowsTheExample()
    {
        IsolatedHome isolated;
        auto home = homes::startedHome();
        QVERIFY(showPage(*home, AppPage::noteSheet));
        QVERIFY(sheetOf(*home)->scoreView());
        QCOMPARE(home->scoreLocation, MyHomePage::exampleScoreLocation());
        // The text page shows the same score.
        QVERIFY(showPage(*home, AppPage::xmlEditor));
        auto *text = qobject_cast<XmlEditorPage *>(home->contentPage());
        QVERIFY(text);
        QCOMPARE(text->location, MyHomePage::exampleScoreLocation());
    }

    void thePracticeTracksDialogWritesTheExample()
    {
        IsolatedHome isolated;
        QVERIFY(QDir().mkpath(isolated.documents()));
        auto home = homes::startedHome();
        QVERIFY(showPage(*home, AppPage::noteSheet));
        NoteSheetPage *sheet = sheetOf(*home);
        QVERIFY(sheet->scoreView());
        QTest::mouseClick(sheet->findChild<QToolButton *>(QStringLiteral("practiceTracksButton")), Qt::LeftButton);
        PracticeTracksDialog *dialog = sheet->practiceTracksDialog();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        // The folder proposed: named after the score, in the Documents folder (there is no Music folder here).
        QCOMPARE(dialog->folderEdit()->text(), QDir(isolated.documents()).filePath(home->score.title));
        QCOMPARE(dialog->speedBox()->value(), 100);
        QCOMPARE(dialog->othersBox()->value(), 30);
        QVERIFY(dialog->planLabel()->text().startsWith(QStringLiteral("5 files:")));
        dialog->formatBox()->setCurrentIndex(dialog->formatBox()->findData(int(TrackFormat::wav)));
        dialog->othersBox()->setValue(20);
        QTest::mouseClick(dialog->minusBox(), Qt::LeftButton);
        QVERIFY(dialog->planLabel()->text().startsWith(QStringLiteral("9 files:")));
        QVERIFY(dialog->planLabel()->text().contains(QStringLiteral(".wav")));
        dialog->speedBox()->setValue(200);
        const QString folder = QDir(isolated.home()).filePath(QStringLiteral("tracks/joyful"));
        dialog->folderEdit()->setText(folder);
        QTest::mouseClick(dialog->writeButton(), Qt::LeftButton);
        QVERIFY(dialog->isWriting());
        QVERIFY(dialog->progressBar()->isVisible());
        QVERIFY(!sheet->practiceTracksProgress()); // the dialog shows the progress itself
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isWriting(), 120000);
        QCOMPARE(dialog->resultLabel()->text(),
                 QStringLiteral("Done: 9 files in %1").arg(QDir::toNativeSeparators(folder)));
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files.size(), 9);
        for (const QString &name : files) {
            QVERIFY2(name.endsWith(QStringLiteral(".wav")) && !name.startsWith('.'), qPrintable(name));
            QVERIFY2(QFileInfo(QDir(folder).filePath(name)).size() > 44, qPrintable(name));
        }
        QVERIFY(dialog->openFolderButton()->isVisible());
        openedFolders.clear();
        QTest::mouseClick(dialog->openFolderButton(), Qt::LeftButton);
        QCOMPARE(openedFolders, QStringList{folder});
    }

    void thePracticeTracksDialogSaysWhenTheFolderCannotBeMade()
    {
        IsolatedHome isolated;
        auto home = homes::startedHome();
        QVERIFY(opened(*home, fixture("twelve_measures.musicxml")));
        NoteSheetPage *sheet = sheetOf(*home);
        key(sheet, Qt::Key_E, Qt::ControlModifier);
        PracticeTracksDialog *dialog = sheet->practiceTracksDialog();
        QVERIFY(dialog);
        // A file stands where the folder should be made.
        const QString blocker = QDir(isolated.home()).filePath(QStringLiteral("a-file"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        dialog->folderEdit()->setText(blocker + QStringLiteral("/tracks"));
        QTest::mouseClick(dialog->writeButton(), Qt::LeftButton);
        QVERIFY(!dialog->isWriting());
        QCOMPARE(dialog->resultLabel()->text(),
                 QStringLiteral("The folder %1 could not be made.").arg(blocker + QStringLiteral("/tracks")));
        dialog->close();
    }

    void closingThePracticeTracksDialogWhileWritingStopsTheExport()
    {
        // Escape and the window's close button do what Cancel does: the export stops, told in the dialog.
        const char *ways[] = {"Escape", "close button"};
        for (const char *way : ways) {
            qInfo("%s", way);
            IsolatedHome isolated;
            auto home = homes::startedHome();
            QVERIFY(opened(*home, fixture("twelve_measures.musicxml")));
            NoteSheetPage *sheet = sheetOf(*home);
            key(sheet, Qt::Key_Up, Qt::ShiftModifier); // a semitone up: the tracks are moved too
            key(sheet, Qt::Key_E, Qt::ControlModifier);
            PracticeTracksDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = sheet->practiceTracksDialog()) != nullptr && dialog->isVisible());
            QVERIFY(dialog->settingsLabel()->isVisible());
            QVERIFY2(dialog->settingsLabel()->text().startsWith("The tracks are transposed by +1 semitone"),
                     qPrintable(dialog->settingsLabel()->text()));
            // The slowest speed gives the time to close it while it writes.
            dialog->speedBox()->setValue(10);
            dialog->formatBox()->setCurrentIndex(dialog->formatBox()->findData(int(TrackFormat::wav)));
            const QString folder = QDir(isolated.home()).filePath(QStringLiteral("tracks"));
            dialog->folderEdit()->setText(folder);
            QTest::mouseClick(dialog->writeButton(), Qt::LeftButton);
            QVERIFY(dialog->isWriting());
            if (QString(way) == "Escape") {
                QTest::keyClick(dialog, Qt::Key_Escape);
            } else {
                dialog->close();
            }
            QVERIFY(dialog->isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->isWriting(), 60000);
            QVERIFY(sheet->practiceTracksDialog() == dialog && dialog->isVisible());
            QVERIFY2(dialog->resultLabel()->text().startsWith("Stopped: "), qPrintable(dialog->resultLabel()->text()));
            // Nothing half-written stays behind, hidden or not.
            for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
                QVERIFY2(!name.startsWith('.') && !name.endsWith(".part"), qPrintable(name));
            }
            // Once it has stopped, Escape closes the dialog.
            QTest::keyClick(dialog, Qt::Key_Escape);
            QTRY_VERIFY(!sheet->practiceTracksDialog());
        }
    }

    void theKeysOfTheNoteSheet()
    {
        IsolatedHome isolated;
        auto home = homes::startedHome();
        // While the first start's question shows, Escape is its own: it is closed first, over the start page.
        QTRY_VERIFY(home->firstStartQuestion() && home->firstStartQuestion()->isVisible());
        key(home.get(), Qt::Key_Escape);
        QTRY_VERIFY(!home->firstStartQuestion());
        QVERIFY(opened(*home, fixture("twelve_measures.musicxml")));
        NoteSheetPage *sheet = sheetOf(*home);
        Playback &playback = home->playback;
        struct Case {
            const char *name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            std::function<bool()> holds;
        };
        const std::vector<Case> cases = {
            {"faster", Qt::Key_Up, Qt::NoModifier, [&] { return playback.speedPercent() == 110 && sheet->slidersPanel()->isVisible(); }},
            {"slower", Qt::Key_Down, Qt::NoModifier, [&] { return playback.speedPercent() == 100; }},
            {"louder", Qt::Key_Up, Qt::ControlModifier, [&] { return playback.volumePercent() == 60; }},
            {"softer", Qt::Key_Down, Qt::ControlModifier, [&] { return playback.volumePercent() == 50; }},
            {"transpose up", Qt::Key_Up, Qt::ShiftModifier, [&] { return sheet->transpose() == 1 && playback.builder.transpose == 1; }},
            {"transpose down", Qt::Key_Down, Qt::ShiftModifier, [&] { return sheet->transpose() == 0; }},
            {"count-in", Qt::Key_C, Qt::NoModifier, [&] { return playback.countIn() && sheet->countInButton()->isChecked(); }},
            {"metronome", Qt::Key_K, Qt::NoModifier, [&] { return playback.metronome() && sheet->metronomeButton()->isChecked(); }},
            {"voice 1 off", Qt::Key_1, Qt::AltModifier, [&] { return !home->score.parts[0]->soundIconColumn.active(); }},
            {"voice 2 on", Qt::Key_2, Qt::AltModifier, [&] { return home->score.parts[1]->soundIconColumn.active(); }},
            {"voice 1 on", Qt::Key_1, Qt::AltModifier, [&] { return home->score.parts[0]->soundIconColumn.active(); }},
            {"measure box", Qt::Key_7, Qt::NoModifier, [&] { return sheet->keyboardVisible && sheet->numberText == "7"; }},
            {"enter goes there", Qt::Key_Return, Qt::NoModifier, [&] { return playback.currentMeasure() == 6 && !sheet->keyboardVisible; }},
            {"the list of keys", Qt::Key_F1, Qt::NoModifier, [&] { return sheet->keysHelp() && sheet->keysHelp()->isVisible(); }},
            {"escape closes it", Qt::Key_Escape, Qt::NoModifier, [&] { return !sheet->keysHelp()->isVisible(); }},
            {"question mark too", Qt::Key_Question, Qt::NoModifier, [&] { return sheet->keysHelp()->isVisible(); }},
            {"and again closes", Qt::Key_F1, Qt::NoModifier, [&] { return !sheet->keysHelp()->isVisible(); }},
            {"progress", Qt::Key_P, Qt::NoModifier,
             [&] { return sheet->progressPanel() && sheet->progressPanel()->isVisible(); }},
            {"escape closes the progress", Qt::Key_Escape, Qt::NoModifier,
             [&] { return !sheet->progressPanel()->isVisible(); }},
            {"and P brings it back", Qt::Key_P, Qt::NoModifier, [&] { return sheet->progressPanel()->isVisible(); }},
            {"and closes it again", Qt::Key_P, Qt::NoModifier, [&] { return !sheet->progressPanel()->isVisible(); }},
            {"practice tracks", Qt::Key_E, Qt::ControlModifier, [&] { return sheet->practiceTracksDialog() != nullptr; }},
        };
        for (const Case &c : cases) {
            qInfo("%s", c.name);
            key(sheet, c.key, c.modifiers);
            QVERIFY2(QTest::qWaitFor(c.holds, 2000), c.name);
        }
        sheet->practiceTracksDialog()->close();
        // Every control of the sheet says what it does.
        for (QAbstractButton *control : sheet->findChildren<QAbstractButton *>()) {
            if (control->window() != sheet->window()) {
                continue; // the dialog closed just now, not yet gone
            }
            if (!control->isVisibleTo(sheet) && control->text().isEmpty() && control->icon().isNull()) {
                continue; // a button that gets its words when it is shown (the plan's faster step)
            }
            // An icon by its tooltip, a digit by itself, a button with words on it by them too.
            const bool digit = control->text().size() == 1 && control->text().at(0).isDigit();
            const bool words = control->icon().isNull() && control->text().size() > 1;
            QVERIFY2(digit || words || !control->toolTip().isEmpty(), qPrintable(control->objectName()));
        }
        // The list names every key in the language shown.
        QCOMPARE(NoteSheetPage::keyLines().size(), 21);
        QVERIFY(sheet->keysHelp()->findChildren<QLabel *>().size() > 40);
    }

    void tabReachesTheControlsWhichKeepSpaceAndEnter()
    {
        IsolatedHome isolated;
        auto home = homes::startedHome();
        QVERIFY(opened(*home, fixture("twelve_measures.musicxml")));
        NoteSheetPage *sheet = sheetOf(*home);
        QStringList reached;
        for (int i = 0; i < 40 && !reached.contains(QStringLiteral("lastPageButton")); ++i) {
            key(sheet, Qt::Key_Tab);
            if (QWidget *focus = QApplication::focusWidget()) {
                reached << focus->objectName();
            }
        }
        for (const char *name : {"soundIconsButton", "slidersButton", "numberBox", "savedNumbersButton", "transposeBox",
                                 "loopStartButton", "countInButton", "metronomeButton", "practiceTracksButton",
                                 "keysHelpButton", "firstPageButton", "playButton", "lastPageButton"}) {
            QVERIFY2(reached.contains(QString::fromLatin1(name)), qPrintable(reached.join(' ')));
        }
        QVERIFY(reached.indexOf(QStringLiteral("soundIconsButton")) < reached.indexOf(QStringLiteral("playButton")));
        // Space on the focused count-in switch presses it and does not play.
        auto *countIn = sheet->countInButton();
        countIn->setFocus(Qt::TabFocusReason);
        key(sheet, Qt::Key_Space);
        QTRY_VERIFY(countIn->isChecked());
        QVERIFY(!sheet->isPlaying());
        // Enter on the focused sliders button opens the sliders.
        auto *sliders = sheet->findChild<QToolButton *>(QStringLiteral("slidersButton"));
        sliders->setFocus(Qt::TabFocusReason);
        key(sheet, Qt::Key_Return);
        QTRY_VERIFY(sheet->slidersPanel()->isVisible());
        // With no control focused, Space plays again.
        sheet->setFocus();
        key(sheet, Qt::Key_Space);
        QVERIFY(sheet->isPlaying());
        key(sheet, Qt::Key_Space);
    }

    void aClickOnASliderTrackGoesThere()
    {
        IsolatedHome isolated;
        double value = -1;
        SliderItem item(0, 0, 200, QIcon(), QStringLiteral("%"), [&](double v) { value = v; });
        std::unique_ptr<QWidget> row(item.showSlider());
        row->resize(400, 40);
        dialogs::showActive(row.get());
        auto *slider = row->findChild<QSlider *>();
        QVERIFY(slider);
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
        QVERIFY2(value > 130 && value < 170, qPrintable(QString::number(value)));
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 4, slider->height() / 2));
        QVERIFY2(value > 30 && value < 70, qPrintable(QString::number(value)));
    }

    void theFirstStartAsksWhichPartAndOnlyOnce()
    {
        IsolatedHome isolated;
        {
            auto home = homes::startedHome();
            FirstStartQuestion *question = home->firstStartQuestion();
            QVERIFY(question);
            QTRY_VERIFY(question->isVisible());
            // The question stands over the start page only, and comes back with it until it is answered.
            QVERIFY(showPage(*home, AppPage::settings));
            QVERIFY(!home->firstStartQuestion());
            QVERIFY(showPage(*home, AppPage::start));
            question = home->firstStartQuestion();
            QVERIFY(question);
            QTRY_VERIFY(question->isVisible());
            QTest::mouseClick(question->presetButton(1), Qt::LeftButton);
            QTRY_VERIFY(!home->firstStartQuestion());
            QCOMPARE(home->userSettings.settings->currentPreset, 1);
            // The note sheet plays the alto: its name stands in black, the others' in grey.
            QVERIFY(showPage(*home, AppPage::noteSheet));
            const auto &parts = home->score.parts;
            QCOMPARE(parts.size(), std::size_t(4));
            QVERIFY(!parts[0]->soundIconColumn.active());
            QVERIFY(parts[1]->soundIconColumn.active());
        }
        QTRY_VERIFY(QSettings(preferencesStorePath(), QSettings::IniFormat).contains(QStringLiteral("User")));
        auto again = homes::startedHome();
        QVERIFY(!again->firstStartQuestion());
        QCOMPARE(again->userSettings.settings->currentPreset, 1);
    }

    void aFirstStartGivenAScoreAsksOverTheSheet()
    {
        IsolatedHome isolated;
        auto home = homes::startedHome({fixture("twelve_measures.musicxml")});
        QTRY_VERIFY_WITH_TIMEOUT(sheetOf(*home) && sheetOf(*home)->scoreView(), 10000);
        QCOMPARE(home->contentPageKey, AppPage::noteSheet);
        FirstStartQuestion *question = home->firstStartQuestion();
        QVERIFY(question);
        QTRY_VERIFY(question->isVisible());
        // The answer is heard on the sheet at once: the soprano's preset gives way to the bass's.
        const auto &parts = home->score.parts;
        QCOMPARE(parts.size(), std::size_t(2));
        QVERIFY(parts[0]->soundIconColumn.active() && !parts[1]->soundIconColumn.active());
        QTest::mouseClick(question->presetButton(3), Qt::LeftButton);
        QTRY_VERIFY(!home->firstStartQuestion());
        QCOMPARE(home->userSettings.settings->currentPreset, 3);
        QTRY_VERIFY(parts[1]->soundIconColumn.active() && !parts[0]->soundIconColumn.active());
        QCOMPARE(home->contentPageKey, AppPage::noteSheet);
    }

    void theFirstStartQuestionClosesByItsCrossOrByEscape_data()
    {
        QTest::addColumn<bool>("givenAScore");
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("over the start page, its cross") << false << false;
        QTest::newRow("over the start page, Escape") << false << true;
        QTest::newRow("over the sheet, its cross") << true << false;
        QTest::newRow("over the sheet, Escape") << true << true;
    }

    void theFirstStartQuestionClosesByItsCrossOrByEscape()
    {
        QFETCH(bool, givenAScore);
        QFETCH(bool, byEscape);
        IsolatedHome isolated;
        {
            const QStringList args = givenAScore ? QStringList{fixture("twelve_measures.musicxml")} : QStringList();
            auto home = homes::startedHome(args);
            const AppPage page = givenAScore ? AppPage::noteSheet : AppPage::start;
            if (givenAScore) {
                QTRY_VERIFY_WITH_TIMEOUT(sheetOf(*home) && sheetOf(*home)->scoreView(), 10000);
            }
            QCOMPARE(home->contentPageKey, page);
            FirstStartQuestion *question = home->firstStartQuestion();
            QVERIFY(question);
            QTRY_VERIFY(question->isVisible());
            if (byEscape) {
                // Where the window has its focus: the sheet, whose own Escape closes its panels.
                key(home->contentPage(), Qt::Key_Escape);
            } else {
                QTest::mouseClick(question->findChild<QToolButton *>(QStringLiteral("closeQuestion")), Qt::LeftButton);
            }
            QTRY_VERIFY(!home->firstStartQuestion());
            // Closed unanswered: the preset stays the first, the page stays, and the settings are kept.
            QCOMPARE(home->userSettings.settings->currentPreset, 0);
            QCOMPARE(home->contentPageKey, page);
            QTRY_VERIFY(QSettings(preferencesStorePath(), QSettings::IniFormat).contains(QStringLiteral("User")));
        }
        auto again = homes::startedHome();
        QVERIFY(!again->firstStartQuestion());
        QCOMPARE(again->userSettings.settings->currentPreset, 0);
    }

    void theMenuIconsSayWhatTheyOpen()
    {
        IsolatedHome isolated;
        auto home = homes::startedHome();
        const QStringList tips = [&] {
            QStringList t;
            for (MenuLineElement *element : home->menuLine()->elements()) {
                t << element->button()->toolTip();
            }
            return t;
        }();
        QCOMPARE(tips, QStringList({"Start page (Ctrl+1)", "Settings (Ctrl+2)", "Music store: open a score (Ctrl+3)",
                                    "Note sheet (Ctrl+4)", "The score as MusicXML text (Ctrl+5)", "Piano (Ctrl+6)"}));
    }

    void theTextPageFollowsTheScoreAndOpensOneForTheProgram()
    {
        IsolatedHome isolated;
        auto home = homes::startedHome();
        QVERIFY(opened(*home, fixture("twelve_measures.musicxml")));
        QVERIFY(showPage(*home, AppPage::xmlEditor));
        auto *text = qobject_cast<XmlEditorPage *>(home->contentPage());
        QCOMPARE(text->location, fixture("twelve_measures.musicxml"));
        // Its folder icon opens a score for the whole program, and the page shows it.
        QTest::mouseClick(text->openButton(), Qt::LeftButton);
        QFileDialog *picker = nullptr;
        QTRY_VERIFY((picker = qobject_cast<QFileDialog *>(dialogs::visibleDialog("fetchFilenameFromFilePicker"))) != nullptr);
        picker->selectFile(fixture("two_measures.musicxml"));
        static_cast<QDialog *>(picker)->accept();
        QTRY_COMPARE(home->score.title, QStringLiteral("Two measures"));
        QTRY_VERIFY(qobject_cast<XmlEditorPage *>(home->contentPage()) != text);
        QTRY_VERIFY(qobject_cast<XmlEditorPage *>(home->contentPage()));
        QCOMPARE(qobject_cast<XmlEditorPage *>(home->contentPage())->location, fixture("two_measures.musicxml"));
        QCOMPARE(home->userSettings.musicStoreSettings->lastFileLocation, fixture("two_measures.musicxml"));
        QCOMPARE(home->scoreLocation, fixture("two_measures.musicxml"));
    }

    void theLayoutHoldsFrom800x600ToALargeWindow()
    {
        IsolatedHome isolated;
        auto home = homes::startedHome({}, QSize(800, 600));
        QVERIFY(showPage(*home, AppPage::noteSheet));
        NoteSheetPage *sheet = sheetOf(*home);
        QScrollArea *area = sheet->scoreArea();
        // Four staves with lyrics are taller than the area: it rests on whole staves, a staff at a time.
        QScrollBar *bar = area->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        const int staff = int(home->score.parts[1]->vertPos - home->score.parts[0]->vertPos);
        QCOMPARE(bar->singleStep(), staff / 3);
        bar->setValue(staff / 3);
        QCOMPARE(bar->value(), 0);
        bar->setValue(staff - 10);
        QVERIFY(bar->value() == staff || bar->value() == bar->maximum());
        // The rows below the score stay inside the page, and follow a larger window.
        const auto rowsFit = [&] {
            return sheet->playRow()->geometry().bottom() < sheet->height()
                   && area->height() == sheet->height() - 124 && area->width() == sheet->width();
        };
        QVERIFY(rowsFit());
        home->resize(1300, 850);
        QTRY_VERIFY(sheet->height() > 600);
        QTRY_VERIFY(rowsFit());
        // Room for every staff now: no scroll bar, and the view as wide as the page.
        QTRY_VERIFY(!bar->isVisible());
        QCOMPARE(sheet->scoreView()->width(), sheet->width());

        // The settings page in a low window: an arrow says more lies below, and goes there.
        home->resize(800, 600);
        QVERIFY(showPage(*home, AppPage::settings));
        auto *settings = qobject_cast<SettingsPage *>(home->contentPage());
        QTRY_VERIFY(settings->moreBelow()->isVisible());
        QTest::mouseClick(settings->moreBelow(), Qt::LeftButton);
        QCOMPARE(settings->list()->verticalScrollBar()->value(), settings->list()->verticalScrollBar()->maximum());
        QVERIFY(!settings->moreBelow()->isVisible());
        home->resize(1300, 1000);
        QTRY_VERIFY(!settings->moreBelow()->isVisible());
    }

private:
    QStringList openedFolders;
};

UI_TEST_MAIN(FirstHourTest, "first_hour_test")
#include "first_hour_test.moc"

// The practice journal in the window: the progress panel of the note sheet
// shows the runs kept for the chosen part (its strip of measures read through
// the recording canvas, its list, its chart), goes to a measure when one is
// clicked, and "Practise the weak spots" loops the weakest passage with the
// count-in at a speed managed there, offering the next speed step and the next
// weak passage once a run over it is 90 % in tune. The settings page switches
// the journal off and forgets it after asking.
#include "core/audio/playback/playback.h"
#include "core/audio/engine/soundplayer.h"
#include "core/audio/singing/singalong_run.h"
#include "core/files/score_loading.h"
#include "core/journal/practice_journal.h"
#include "core/model/music_model.h"
#include "core/render/score_canvas.h"
#include "core/settings/settings.h"
#include "dialog_helpers.h"
#include "test_support.h"
#include "ui_test_registry.h"
#include "ui/notesheet/notesheet_page.h"
#include "ui/notesheet/progress_panel.h"
#include "ui/pages/settings_journal.h"
#include "ui/pages/settings_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <memory>

using testsupport::IsolatedHome;

namespace {

const QString progressHymn = QStringLiteral(":/assets/scores/joyful-joyful.musicxml");

// The grades of the part sung in tune except the notes flat picks (by measure index and the
// note's place in its measure).
Grading gradesOf(const Part &part, const std::function<bool(int, int)> &flat)
{
    Grading g;
    int place = 0, measure = -1;
    for (const WrittenNote &n : writtenNotes(part)) {
        place = n.measureIndex == measure ? place + 1 : 0;
        measure = n.measureIndex;
        NoteGrade grade;
        grade.note = n;
        const bool wrong = flat(n.measureIndex, place);
        grade.sungMidi = n.midi + (wrong ? -1.4 : 0.1);
        grade.centsOff = wrong ? -140.0 : 10.0;
        grade.inTune = !wrong;
        g.notes.push_back(grade);
        ++g.summary.notes;
        ++g.summary.sung;
        g.summary.inTune += grade.inTune ? 1 : 0;
    }
    g.summary.inTunePercent = 100.0 * g.summary.inTune / std::max(1, g.summary.notes);
    return g;
}

struct ProgressSheet {
    ProgressSheet()
    {
        QFuture<void> loading = settings.loadUserSettings();
        QTRY_VERIFY_WITH_TIMEOUT(loading.isFinished(), 5000);
        QVERIFY(loadScoreNow(score, progressHymn).isEmpty());
        for (std::size_t i = 0; i < score.parts.size(); ++i) {
            if (score.parts[i]->instrument == Instrument::alt) {
                altoIndex = int(i);
            }
        }
        QVERIFY(altoIndex >= 0);
        page = std::make_unique<NoteSheetPage>(700, 1200, settings, score, playback, images);
        page->scoreLocation = progressHymn;
        page->setFixedSize(1200, 700);
        dialogs::showActive(page.get());
    }
    ~ProgressSheet() { page.reset(); }
    const Part &alto() const { return *score.parts[std::size_t(altoIndex)]; }
    SingAlongResult sung(const std::function<bool(int, int)> &flat) const
    {
        return {altoIndex, alto().partName, gradesOf(alto(), flat)};
    }

    IsolatedHome home;
    UserSettings settings;
    Score score;
    SoundPlayer player;
    Playback playback{score, player};
    PreloadedCanvasElements images;
    std::unique_ptr<NoteSheetPage> page;
    int altoIndex = -1;
};

} // namespace

class ProgressPanelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // No microphone: the plan's runs are handed to the page as the sing-along would hand them.
        SingAlongRun::captureDevices = [] { return QStringList(); };
    }

    void theRunsOfAPartAreShownAndLeadToTheirMeasures()
    {
        ProgressSheet s;
        const Part &alto = s.alto();
        const int measures = int(alto.measures.size());
        QVERIFY(measures >= 16);
        // Three runs, each better: flat from measure index 4, 8 and 12 on (and the first note of
        // measure index 1 in the last).
        for (const int cut : {4, 8, 12}) {
            QCOMPARE(s.page->recordRun(s.sung([cut](int m, int k) { return m >= cut || (cut == 12 && m == 1 && k == 0); })),
                     QString());
        }
        // The progress of the part last sung.
        QTest::mouseClick(s.page->findChild<QToolButton *>("progressButton"), Qt::LeftButton);
        ProgressPanel *panel = s.page->progressPanel();
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(s.page->progressPart(), s.altoIndex);
        QCOMPARE(panel->runList()->count(), 3);
        // Newest first, with its share in tune.
        const std::vector<RunSummary> runs =
            PracticeJournal().runs(s.score.textHash, alto.id);
        QCOMPARE(int(runs.size()), 3);
        QVERIFY(runs[0].inTunePercent < runs[1].inTunePercent && runs[1].inTunePercent < runs[2].inTunePercent);
        QVERIFY2(panel->runList()->item(0)->text().contains(QString::number(qRound(runs[2].inTunePercent)) + " %"),
                 qPrintable(panel->runList()->item(0)->text()));
        QVERIFY(panel->chart()->isVisible());
        QVERIFY(panel->findChild<QLabel *>("progressTitle")->text().contains(alto.partName));

        // The strip as it is drawn: a cell per measure, green where the last run was in tune,
        // red where flat, an arrow up where it rose against the runs before.
        RecordingCanvas rec;
        panel->strip()->paintOn(rec);
        std::vector<RecordingCanvas::Op> cells, arrows;
        for (const auto &op : rec.ofKind(RecordingCanvas::Kind::path)) {
            (op.paint.color == QColor(Qt::white) ? arrows : cells).push_back(op);
        }
        QCOMPARE(int(cells.size()), measures);
        const StripLayout &layout = panel->strip()->layout();
        QCOMPARE(cells[5].paint.color, shareColour(100.0));
        QCOMPARE(cells[12].paint.color, shareColour(0.0));
        QVERIFY(cells[1].paint.color != shareColour(100.0));
        int upArrows = 0;
        for (const auto &op : arrows) {
            const int m = stripMeasureAt(layout, op.path.boundingRect().center());
            QVERIFY2((m >= 4 && m < 12) || m == 1, qPrintable(QString::number(m)));
            upArrows += m >= 4 && m < 12 ? 1 : 0;
        }
        QVERIFY(upArrows >= 6);
        QVERIFY(panel->strip()->tipFor(12).contains(": 0 %"));
        QVERIFY(panel->strip()->tipFor(5).contains("100 %"));

        // A click on a measure's cell goes there.
        QTest::mouseClick(panel->strip(), Qt::LeftButton, {}, stripCell(layout, 9).center().toPoint());
        QCOMPARE(s.playback.currentMeasure(), 9);

        // The weakest passage: the four flat measures from index 12, at 80 % (never managed), with the count-in.
        QTest::mouseClick(panel->practiseButton(), Qt::LeftButton);
        QVERIFY(s.page->planStep());
        QCOMPARE(s.page->planStep()->passage, (Passage{12, 15}));
        QCOMPARE(s.page->planStep()->speedPercent, 80.0);
        QCOMPARE(s.playback.speedPercent(), 80.0);
        QVERIFY(s.page->countIn());
        QVERIFY(s.playback.hasLoop());
        QCOMPARE(s.playback.order().steps[std::size_t(s.page->loopStart())].measure, 12);
        QCOMPARE(s.playback.order().steps[std::size_t(s.page->loopEnd())].measure, 15);
        QVERIFY(panel->planLabel()->text().contains("80 %"));
        QVERIFY(!panel->fasterButton()->isVisible() && !panel->nextButton()->isVisible());

        // A run over the passage with half of it flat: keep going.
        s.playback.setSpeedPercent(80);
        QCOMPARE(s.page->recordRun(s.sung([](int m, int) { return m == 1 || m == 12 || m == 13; })), QString());
        QVERIFY(!panel->fasterButton()->isVisible());
        QVERIFY2(panel->planLabel()->text().contains("90 %"), qPrintable(panel->planLabel()->text()));
        // In tune over the passage: the next speed step, or the next weak passage (measure index 1).
        QCOMPARE(s.page->recordRun(s.sung([](int m, int) { return m == 1; })), QString());
        QVERIFY(panel->fasterButton()->isVisible());
        QVERIFY(panel->nextButton()->isVisible());
        QCOMPARE(panel->fasterButton()->text(), QStringLiteral("Faster: 90 %"));
        QTest::mouseClick(panel->fasterButton(), Qt::LeftButton);
        QCOMPARE(s.page->planStep()->speedPercent, 90.0);
        QCOMPARE(s.playback.speedPercent(), 90.0);
        QVERIFY(!panel->fasterButton()->isVisible());
        s.playback.setSpeedPercent(90);
        QCOMPARE(s.page->recordRun(s.sung([](int m, int) { return m == 1; })), QString());
        QTest::mouseClick(panel->nextButton(), Qt::LeftButton);
        QCOMPARE(s.page->planStep()->passage, (Passage{1, 1}));
        // Measure index 1 was last managed at full speed (before the last runs got it wrong).
        QCOMPARE(s.page->planStep()->speedPercent, 100.0);
        QCOMPARE(s.playback.order().steps[std::size_t(s.page->loopStart())].measure, 1);
        QCOMPARE(panel->runList()->count(), 6);

        // A loop changed by hand ends the plan: a good run then offers nothing.
        s.page->clearLoop();
        QCOMPARE(s.page->recordRun(s.sung([](int, int) { return false; })), QString());
        QVERIFY(!s.page->planStep());
        QVERIFY(!panel->fasterButton()->isVisible() && !panel->nextButton()->isVisible());
        QVERIFY(panel->planLabel()->isHidden());
        QCOMPARE(panel->runList()->count(), 7);

        // Another part has its own (empty) history.
        QComboBox *parts = panel->partChooser();
        QVERIFY(parts->isVisible() && parts->count() >= 4);
        const int other = s.altoIndex == 0 ? 1 : 0;
        emit parts->activated(other);
        QCOMPARE(s.page->progressPart(), other);
        QCOMPARE(panel->runList()->isVisible(), false);
        QCOMPARE(panel->noteLabel()->text(), shownText(TextKey::progressNoRuns));
        QVERIFY(!s.page->planStep());

        QTest::mouseClick(panel->findChild<QPushButton *>("closeProgressButton"), Qt::LeftButton);
        QVERIFY(!panel->isVisible());
    }

    void partsOfOneNameAreListedByTheirVoice()
    {
        // Two parts both named "MusicXML Part", told apart by the voices their ranges gave.
        const QString dir = testsupport::sharedScoresDir();
        if (dir.isEmpty()) {
            QSKIP("the shared scores are not beside the project");
        }
        const QString location = dir + "/trecento-Fava_Dicant_nunc_iudei.xml";
        IsolatedHome home;
        UserSettings settings;
        QFuture<void> loading = settings.loadUserSettings();
        QTRY_VERIFY_WITH_TIMEOUT(loading.isFinished(), 5000);
        Score score;
        QVERIFY(loadScoreNow(score, location).isEmpty());
        QCOMPARE(score.parts.size(), std::size_t(2));
        QCOMPARE(score.parts[0]->partName, score.parts[1]->partName);
        SoundPlayer player;
        Playback playback{score, player};
        PreloadedCanvasElements images;
        auto page = std::make_unique<NoteSheetPage>(700, 1200, settings, score, playback, images);
        page->scoreLocation = location;
        page->setFixedSize(1200, 700);
        dialogs::showActive(page.get());
        // A run of the second part is kept under its id, and named as it is listed.
        const Part &second = *score.parts[1];
        QCOMPARE(page->recordRun({1, second.partName, gradesOf(second, [](int, int) { return false; })}), QString());
        QTest::mouseClick(page->findChild<QToolButton *>("progressButton"), Qt::LeftButton);
        ProgressPanel *panel = page->progressPanel();
        QVERIFY(panel && panel->isVisible());
        auto *parts = panel->findChild<QComboBox *>("progressPart");
        QVERIFY(parts);
        QStringList listed;
        for (int i = 0; i < parts->count(); ++i) {
            listed << parts->itemText(i);
        }
        QCOMPARE(listed, QStringList({"Tenor", "Basso"}));
        QCOMPARE(parts->currentText(), QStringLiteral("Basso"));
        const std::vector<RunSummary> runs = PracticeJournal().runs(score.textHash, second.id);
        QCOMPARE(runs.size(), std::size_t(1));
        QCOMPARE(runs.front().partName, QStringLiteral("Basso"));
        page.reset();
    }

    void withTheJournalSwitchedOffNothingIsKept()
    {
        ProgressSheet s;
        s.settings.settingsOrDefaults().keepPracticeJournal = false;
        QCOMPARE(s.page->recordRun(s.sung([](int, int) { return false; })), QString());
        s.page->showProgress();
        QCOMPARE(s.page->progressPanel()->noteLabel()->text(), shownText(TextKey::journalOff));
        QVERIFY(!s.page->progressPanel()->runList()->isVisible());
        QVERIFY(!s.page->practiseWeakSpots());
        QVERIFY(!QFileInfo::exists(PracticeJournal::defaultPath()));
    }

    void theSettingsPageSwitchesTheJournalAndForgetsItAfterAsking()
    {
        IsolatedHome home;
        UserSettings settings;
        QFuture<void> loading = settings.loadUserSettings();
        QTRY_VERIFY_WITH_TIMEOUT(loading.isFinished(), 5000);
        {
            PracticeJournal journal;
            RunRecord run;
            run.score.textHash = "h";
            run.partId = "P1";
            run.grading.summary.notes = 1;
            QCOMPARE(journal.record(run), QString());
        }
        SettingsPage page(900, 700, settings);
        dialogs::showActive(&page);
        auto *row = page.findChild<JournalSettingsRow *>();
        QVERIFY(row);
        QVERIFY(row->keepSwitch()->isChecked());
        row->keepSwitch()->click();
        QVERIFY(!settings.settingsOrDefaults().keepPracticeJournal);
        row->keepSwitch()->click();
        QVERIFY(settings.settingsOrDefaults().keepPracticeJournal);

        // Cancelled: the history stays.
        QTest::mouseClick(row->forgetButton(), Qt::LeftButton);
        QDialog *ask = nullptr;
        QTRY_VERIFY((ask = dialogs::visibleDialog("popUpConfirm")));
        QVERIFY(dialogs::textOf(ask).contains(shownText(TextKey::forgetHistoryQuestion)));
        QVERIFY(dialogs::press(ask, shownText(TextKey::cancel)));
        QTest::qWait(50);
        QCOMPARE(PracticeJournal().runCount(), 1);
        QVERIFY(!row->status()->isVisible());
        // Confirmed: forgotten.
        QTest::mouseClick(row->forgetButton(), Qt::LeftButton);
        QTRY_VERIFY((ask = dialogs::visibleDialog("popUpConfirm")));
        QVERIFY(dialogs::press(ask, shownText(TextKey::ok)));
        QTRY_VERIFY(row->status()->isVisible());
        QCOMPARE(row->status()->text(), shownText(TextKey::historyForgotten));
        QCOMPARE(PracticeJournal().runCount(), 0);
    }
};

UI_TEST_MAIN(ProgressPanelTest, "progress_panel_test")
#include "progress_panel_test.moc"

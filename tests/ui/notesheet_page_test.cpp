// The note sheet page, offscreen, through its real widgets: the number keyboard,
// the three panels and Escape that closes them, entering and saving measure numbers
// (and the list that says how while it is empty), the sliders, the play
// row and the keys of the page. The score is a small fixture of twelve measures
// of four quarters at 240 per minute (one second each) whose measures 4 to 6 are rests.
#include "core/audio/engine/audio_engine.h"
#include "core/files/score_loading.h"
#include "ui/kit/fields.h"
#include "core/model/music_model.h"
#include "ui/notesheet/notesheet_page.h"
#include "ui/notesheet/progress_panel.h"
#include "core/audio/playback/playback.h"
#include "core/render/score_canvas.h"
#include "ui/view/score_view.h"
#include "core/settings/settings.h"
#include "core/audio/engine/soundplayer.h"
#include "dialog_helpers.h"
#include "test_support.h"
#include "ui_test_registry.h"
#include "ui/kit/text_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QDir>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <memory>

using testsupport::IsolatedHome;

namespace {

const QString twelveMeasures = QStringLiteral("notesheet/twelve_measures.musicxml");

// One page on its own window, with settings read from an empty store and the score read from a fixture.
struct Sheet {
    explicit Sheet(const QString &fixture = twelveMeasures, QSize size = {960, 614})
    {
        QFuture<void> loading = settings.loadUserSettings();
        QTRY_VERIFY_WITH_TIMEOUT(loading.isFinished(), 5000);
        if (!fixture.isEmpty()) {
            QFile file(testsupport::dataPath(fixture));
            if (file.open(QIODevice::ReadOnly)) {
                readScoreText(score, QString::fromUtf8(file.readAll()));
            }
        }
        page = std::make_unique<NoteSheetPage>(size.height(), size.width(), settings, score, playback, images);
        // As the home page gives it: exactly the content area.
        page->setFixedSize(size);
        dialogs::showActive(page.get());
    }
    ~Sheet() { page.reset(); }

    template <typename T = QAbstractButton>
    T *find(const QString &name) const
    {
        T *w = page->findChild<T *>(name);
        if (!w) {
            qWarning("no widget %s", qPrintable(name));
        }
        return w;
    }
    void click(const QString &name) const
    {
        if (QAbstractButton *b = find(name)) {
            QTest::mouseClick(b, Qt::LeftButton);
        }
    }
    // Types a number on the keyboard (opening it first) and presses check.
    void goTo(const QString &number) const
    {
        click("numberBox");
        for (QChar c : number) {
            click(QStringLiteral("key") + c);
        }
        click("keyCheck");
    }
    int current() const { return playback.currentMeasure(); }
    // Waits on the audio clock until the measures handed to the engine (ending
    // at scheduledEnd) have sounded, and a look-ahead more: a chain still
    // running would have handed out the next measure by then.
    void waitUntilTheScheduledMeasuresHaveSounded(AudioFrame scheduledEnd) const
    {
        const AudioEngine &engine = AudioEngine::instance();
        QTRY_VERIFY_WITH_TIMEOUT(engine.currentFrame() > scheduledEnd + engine.framesFor(Playback::lookAheadMs), 10000);
    }
    bool playButtonShowsPause() const
    {
        return page->playButton()->toolTip().startsWith(QStringLiteral("Pause"));
    }

    IsolatedHome home;
    UserSettings settings;
    Score score;
    SoundPlayer player;
    // The practice session's playback, which outlives the page as the home page's does.
    Playback playback{score, player};
    PreloadedCanvasElements images;
    std::unique_ptr<NoteSheetPage> page;
};

// Whether the icon draws anything at all (a wrong code point draws nothing).
bool drawsSomething(const QIcon &icon)
{
    const QImage image = icon.pixmap(32, 32).toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

class NoteSheetPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The samples load once for the whole run; playing needs the running engine's clock.
        static SoundPlayer loader;
        QFuture<void> loaded = loader.initSoundPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(loaded.isFinished(), 20000);
        QVERIFY(AudioEngine::instance().isInitialised());
    }

    void theNumberKeyboardTakesFourDigitsAndBackspace()
    {
        Sheet s;
        QPushButton *box = s.find<QPushButton>("numberBox");
        QCOMPARE(box->text(), QStringLiteral("1")); // the measure the line stands in
        QVERIFY(!s.page->numberKeyboard()->isVisible());

        s.click("numberBox");
        QVERIFY(s.page->numberKeyboard()->isVisible());
        QCOMPARE(s.page->numberText, QString());
        QCOMPARE(box->text(), QStringLiteral(" "));
        QCOMPARE(s.page->numberKeyboard()->size(), QSize(184, 244));
        // Twelve cells of 60 x 60 inside the 2 px border.
        const QRect inside = s.page->numberKeyboard()->contentsRect();
        QCOMPARE(inside, QRect(2, 2, 180, 240));
        for (const char *key : {"key1", "key3", "key7", "key9", "key0", "keyBackspace", "keyCheck"}) {
            QWidget *cell = s.find<QWidget>(key);
            QCOMPARE(cell->size(), QSize(60, 60));
            QVERIFY2(inside.contains(cell->geometry()), key);
        }
        QCOMPARE(s.find<QWidget>("keyCheck")->geometry().bottomRight(), inside.bottomRight());

        for (const char *key : {"key1", "key2", "key3", "key4", "key5"}) {
            s.click(key);
        }
        QCOMPARE(s.page->numberText, QStringLiteral("1234"));
        QCOMPARE(box->text(), QStringLiteral("1234"));
        s.click("keyBackspace");
        QCOMPARE(box->text(), QStringLiteral("123"));
        for (int i = 0; i < 4; ++i) {
            s.click("keyBackspace");
        }
        QCOMPARE(s.page->numberText, QString());

        // Tapping the box again closes the keyboard without going anywhere; the box shows the
        // measure the line stands in again.
        s.click("key9");
        s.click("numberBox");
        QVERIFY(!s.page->numberKeyboard()->isVisible());
        QCOMPARE(s.current(), 0);
        QCOMPARE(box->text(), QStringLiteral("1"));
    }

    void checkGoesToTheMeasureOfTheNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("index");
        QTest::newRow("seven") << "7" << 6;
        QTest::newRow("the last") << "12" << 11;
        QTest::newRow("numbers are compared as texts") << "05" << 0;
        QTest::newRow("a number no measure carries") << "99" << 0;
    }

    void checkGoesToTheMeasureOfTheNumber()
    {
        QFETCH(QString, typed);
        QFETCH(int, index);
        Sheet s;
        s.goTo("3");
        QCOMPARE(s.current(), 2);
        s.goTo(typed);
        QVERIFY(!s.page->numberKeyboard()->isVisible());
        QCOMPARE(s.page->numberText, typed);
        QCOMPARE(s.current(), index);
        QCOMPARE(s.page->scoreView()->currPar.targetMeasureIndex, index);
    }

    void onlyOnePanelIsOpenAtATime()
    {
        Sheet s;
        QWidget *keyboard = s.page->numberKeyboard();
        QWidget *saved = s.page->savedNumbersPanel();
        QWidget *sliders = s.page->slidersPanel();
        const auto open = [&] {
            return QList<bool>{keyboard->isVisible(), saved->isVisible(), sliders->isVisible()};
        };

        s.click("slidersButton");
        QCOMPARE(open(), (QList<bool>{false, false, true}));
        s.click("savedNumbersButton");
        QCOMPARE(open(), (QList<bool>{false, true, false}));
        s.click("numberBox");
        QCOMPARE(open(), (QList<bool>{true, false, false}));
        // The sound icons leave the panels as they are.
        s.click("soundIconsButton");
        QCOMPARE(open(), (QList<bool>{true, false, false}));
        QVERIFY(s.page->scoreView()->showSoundIcons());
        QVERIFY(s.page->scoreView()->findChild<QToolButton *>("soundIcon_0_1"));
        s.click("slidersButton");
        QCOMPARE(open(), (QList<bool>{false, false, true}));
        s.click("slidersButton");
        QCOMPARE(open(), (QList<bool>{false, false, false}));
        s.click("soundIconsButton");
        QVERIFY(!s.page->scoreView()->showSoundIcons());

        // All panels stand on the line 100 px above the page's bottom, above everything else.
        for (const char *button : {"slidersButton", "savedNumbersButton", "numberBox"}) {
            s.click(button);
        }
        QCOMPARE(keyboard->geometry().bottom() + 1, s.page->height() - 100);
    }

    void thePanelsOpenBesideTheirButtons_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1000;
        QTest::newRow("800") << 800;
        QTest::newRow("narrow") << 380;
        QTest::newRow("just wider than 400") << 402;
    }

    void thePanelsOpenBesideTheirButtons()
    {
        QFETCH(int, width);
        Sheet s(twelveMeasures, QSize(width, 614));
        // Centred over the button that opened it, kept inside the page, standing on the control row.
        const auto besideIts = [&](const QString &button, QWidget *panel) {
            auto *b = s.find<QWidget>(button);
            const int centre = b->mapTo(s.page.get(), QPoint(b->width() / 2, 0)).x();
            const int left = std::clamp(centre - panel->width() / 2, 0, std::max(0, width - panel->width()));
            if (panel->x() != left || panel->geometry().bottom() + 1 != s.page->height() - 100) {
                qWarning("%s: panel at %d, wanted %d", qPrintable(button), panel->x(), left);
                return false;
            }
            return true;
        };
        s.click("numberBox");
        QVERIFY(besideIts("numberBox", s.page->numberKeyboard()));
        s.click("saveNumberButton");
        s.click("savedNumbersButton");
        QVERIFY(besideIts("savedNumbersButton", s.page->savedNumbersPanel()));
        s.click("slidersButton");
        QVERIFY(besideIts("slidersButton", s.page->slidersPanel()));
        QVERIFY(s.page->slidersPanel()->geometry().right() < width || width < 300);
    }

    void escapeClosesThePanelThatIsOpen_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<bool>("sliderFocused");
        QTest::newRow("number keyboard") << "numberBox" << "numberKeyboard" << false;
        QTest::newRow("saved numbers") << "savedNumbersButton" << "savedNumbersPanel" << false;
        QTest::newRow("sliders") << "slidersButton" << "slidersPanel" << false;
        QTest::newRow("sliders, a slider with the focus") << "slidersButton" << "slidersPanel" << true;
    }

    void escapeClosesThePanelThatIsOpen()
    {
        QFETCH(QString, button);
        QFETCH(QString, panel);
        QFETCH(bool, sliderFocused);
        Sheet s;
        const auto press = [&](Qt::Key key) {
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus && focus->window() == s.page->window() ? focus : s.page.get(), key);
        };
        s.click(button);
        QWidget *open = s.find<QWidget>(panel);
        QVERIFY(open->isVisible());
        if (sliderFocused) {
            auto *slider = open->findChild<QSlider *>();
            QVERIFY(slider);
            slider->setFocus(Qt::MouseFocusReason);
            QVERIFY(slider->hasFocus());
        }
        press(Qt::Key_Escape);
        QVERIFY(!open->isVisible());
        QVERIFY(!s.page->keyboardVisible && !s.page->numberListVisible && !s.page->slidersVisible);
        QCOMPARE(s.current(), 0);
        // The page has its keys again: Space plays.
        press(Qt::Key_Space);
        QVERIFY(s.page->isPlaying());
        press(Qt::Key_Space);
        QVERIFY(!s.page->isPlaying());
    }

    void theEmptySavedNumbersTellHowToSaveOne()
    {
        Sheet s;
        s.click("savedNumbersButton");
        QWidget *panel = s.page->savedNumbersPanel();
        QVERIFY(panel->isVisible());
        auto *none = s.find<QLabel>("noSavedNumbers");
        QVERIFY(none);
        QCOMPARE(none->text(),
                 QStringLiteral("No measures saved yet. The bookmark with a plus saves the current measure."));
        // Every line of it shows inside the panel's border, unscrolled.
        QTRY_VERIFY(none->isVisible());
        QCOMPARE(s.page->savedNumbersList()->verticalScrollBar()->maximum(), 0);
        QVERIFY2(none->height() >= none->heightForWidth(none->width()), qPrintable(QString::number(none->height())));
        QVERIFY(panel->contentsRect().contains(QRect(none->mapTo(panel, QPoint(0, 0)), none->size())));
        QVERIFY(panel->geometry().bottom() + 1 == s.page->height() - 100 && panel->y() >= 0);

        // Once a number is saved, the list shows it in its narrow panel instead.
        s.click("savedNumbersButton");
        s.click("saveNumberButton");
        s.click("savedNumbersButton");
        QVERIFY(!s.page->findChild<QLabel *>("noSavedNumbers"));
        QCOMPARE(s.find<QPushButton>("savedNumber0")->text(), QStringLiteral("1"));
        QCOMPARE(panel->size(), QSize(130, 48 + 4));
    }

    void thePanelOpenedLastLiesOnTop()
    {
        Sheet s;
        // Whether panel is the one seen where it overlaps the progress panel.
        const auto onTop = [&](QWidget *panel) {
            const QRect both = panel->geometry() & s.page->progressPanel()->geometry();
            QWidget *seen = s.page->childAt(both.center());
            return !both.isEmpty() && seen && (seen == panel || panel->isAncestorOf(seen));
        };
        s.page->showProgress();
        s.click("savedNumbersButton"); // empty, in its wide panel over the progress's left edge
        QVERIFY(onTop(s.page->savedNumbersPanel()));
        // Playing on (the page brought up to date) leaves the order as it is; the progress opened anew comes on top.
        s.click("forwardButton");
        QVERIFY(onTop(s.page->savedNumbersPanel()));
        s.page->toggleProgress();
        s.page->toggleProgress();
        QVERIFY(!onTop(s.page->savedNumbersPanel()));
        QVERIFY(s.page->savedNumbersPanel()->isVisible());
    }

    void enterWithAnEmptyBoxShowsTheCurrentMeasure()
    {
        Sheet s;
        s.goTo("3");
        s.click("numberBox");
        QCOMPARE(s.page->numberText, QString());
        s.click("keyCheck");
        QCOMPARE(s.page->numberText, QStringLiteral("3"));
        QCOMPARE(s.current(), 2); // it moves nowhere

        // The same through the "Gå tilbake til tallet" button, which also closes the keyboard.
        s.click("numberBox");
        s.click("goToNumberButton");
        QCOMPARE(s.page->numberText, QStringLiteral("3"));
        QVERIFY(!s.page->numberKeyboard()->isVisible());
    }

    void theMeasureBoxShowsWhereTheLineStandsAndTakesTypedNumbers()
    {
        Sheet s;
        QPushButton *box = s.find<QPushButton>("numberBox");
        QCOMPARE(box->text(), QStringLiteral("1"));
        // The arrows move the line, and the box with it.
        QTest::keyClick(s.page.get(), Qt::Key_Right);
        QTest::keyClick(s.page.get(), Qt::Key_Right);
        QTRY_COMPARE(box->text(), QStringLiteral("3"));
        QTest::keyClick(s.page.get(), Qt::Key_Home);
        QTRY_COMPARE(box->text(), QStringLiteral("1"));

        // Digits typed on the keyboard open the box; Enter goes there.
        QTest::keyClick(s.page.get(), Qt::Key_1);
        QVERIFY(s.page->numberKeyboard()->isVisible());
        QTest::keyClick(s.page.get(), Qt::Key_2);
        QTest::keyClick(s.page.get(), Qt::Key_Backspace);
        QTest::keyClick(s.page.get(), Qt::Key_0);
        QCOMPARE(box->text(), QStringLiteral("10"));
        QTest::keyClick(s.page.get(), Qt::Key_Return);
        QVERIFY(!s.page->numberKeyboard()->isVisible());
        QCOMPARE(s.current(), 9);
        QTRY_COMPARE(box->text(), QStringLiteral("10"));

        // Escape drops what was typed and leaves the line where it is.
        QTest::keyClick(s.page.get(), Qt::Key_4);
        QTest::keyClick(s.page.get(), Qt::Key_Escape);
        QVERIFY(!s.page->numberKeyboard()->isVisible());
        QCOMPARE(s.current(), 9);
        QCOMPARE(box->text(), QStringLiteral("10"));

        // Playing, the box follows the measure being heard.
        s.playback.setSpeedPercent(400);
        s.page->playOrPause();
        QTRY_COMPARE_WITH_TIMEOUT(box->text(), QStringLiteral("11"), 10000);
        s.page->playOrPause();
    }

    void afterTheEndTheLastMeasureCounts()
    {
        Sheet s;
        // Where playing leaves the line after the last measure: one past it.
        s.playback.movePositionsToMeasure(12);
        s.click("numberBox");
        s.click("keyCheck");
        QCOMPARE(s.page->numberText, QStringLiteral("12"));
        s.click("saveNumberButton");
        QCOMPARE(s.page->savedNumbers, QStringList{"12"});
        QCOMPARE(s.page->currentMeasureNumber(), std::optional<QString>("12"));
    }

    void savingANumberTwiceKeepsOneEntry()
    {
        Sheet s;
        s.click("saveNumberButton");
        s.click("saveNumberButton");
        QCOMPARE(s.page->savedNumbers, QStringList{"1"});
        QCOMPARE(s.page->numberText, QStringLiteral("1"));
        s.goTo("8");
        s.click("saveNumberButton");
        s.goTo("3");
        s.click("saveNumberButton");
        s.goTo("8");
        s.click("saveNumberButton");
        QCOMPARE(s.page->savedNumbers, (QStringList{"1", "8", "3"}));

        // The saved numbers in saving order; a tap goes there and closes the panel.
        s.click("savedNumbersButton");
        QVERIFY(s.page->savedNumbersPanel()->isVisible());
        QCOMPARE(s.page->savedNumbersPanel()->height(), 3 * 48 + 4);
        QCOMPARE(s.find<QPushButton>("savedNumber1")->text(), QStringLiteral("8"));
        s.click("savedNumber1");
        QVERIFY(!s.page->savedNumbersPanel()->isVisible());
        QCOMPARE(s.page->numberText, QStringLiteral("8"));
        QCOMPARE(s.current(), 7);
    }

    void tenSavedNumbersMakeAScrollingPanel()
    {
        Sheet s;
        for (int n = 1; n <= 9; ++n) {
            s.goTo(QString::number(n));
            s.click("saveNumberButton");
        }
        s.click("savedNumbersButton");
        QScrollArea *list = s.page->savedNumbersList();
        QCOMPARE(s.page->savedNumbersPanel()->height(), 9 * 48 + 4);
        QTRY_COMPARE(list->verticalScrollBar()->maximum(), 0);

        s.click("savedNumbersButton");
        s.goTo("10");
        s.click("saveNumberButton");
        s.click("savedNumbersButton");
        QCOMPARE(s.page->savedNumbers.size(), 10);
        QCOMPARE(s.page->savedNumbersPanel()->height(), 480);
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
        // The last row can be scrolled to and chosen.
        QPushButton *last = s.find<QPushButton>("savedNumber9");
        list->ensureWidgetVisible(last);
        QTest::mouseClick(last, Qt::LeftButton);
        QCOMPARE(s.current(), 9);
    }

    void theSlidersWriteSpeedAndVolume_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("volume");
        QTest::addColumn<QString>("label");
        QTest::newRow("speed to the top") << "speedSlider" << int(Qt::Key_End) << 200.0 << 50.0 << "200%";
        QTest::newRow("speed to nothing") << "speedSlider" << int(Qt::Key_Home) << 0.0 << 50.0 << "0%";
        QTest::newRow("speed one step up") << "speedSlider" << int(Qt::Key_Right) << 101.0 << 50.0 << "101%";
        QTest::newRow("volume to the top") << "volumeSlider" << int(Qt::Key_End) << 100.0 << 100.0 << "100%";
        QTest::newRow("volume one step down") << "volumeSlider" << int(Qt::Key_Left) << 100.0 << 49.0 << "49%";
    }

    void theSlidersWriteSpeedAndVolume()
    {
        QFETCH(QString, row);
        QFETCH(int, key);
        QFETCH(double, speed);
        QFETCH(double, volume);
        QFETCH(QString, label);
        Sheet s;
        s.click("slidersButton");
        QWidget *sliderRow = s.find<QWidget>(row);
        QVERIFY(sliderRow);
        auto *slider = sliderRow->findChild<QSlider *>();
        QVERIFY(slider);
        QCOMPARE(sliderRow->findChild<QLabel *>("valueLabel")->text(),
                 row == "speedSlider" ? QStringLiteral("100%") : QStringLiteral("50%"));
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key(key));
        QCOMPARE(s.playback.speedPercent(), speed);
        QCOMPARE(s.playback.volumePercent(), volume);
        QCOMPARE(sliderRow->findChild<QLabel *>("valueLabel")->text(), label);
        // The slider took the key: the line did not move.
        QCOMPARE(s.current(), 0);

        // Opened again, the sliders show the values in force.
        s.click("slidersButton");
        s.click("slidersButton");
        QCOMPARE(s.find<QWidget>(row)->findChild<QSlider *>()->value(), qRound(row == "speedSlider" ? speed : volume));
    }

    void playShowsPauseWhilePlayingAndPlayAgainAfterPause()
    {
        Sheet s;
        QVERIFY(!s.playButtonShowsPause());
        QVERIFY(s.page->playButton()->toolTip().endsWith(QStringLiteral("(Space)")));
        QTest::mouseClick(s.page->playButton(), Qt::LeftButton);
        QVERIFY(s.page->isPlaying());
        QVERIFY(s.playButtonShowsPause());
        QTRY_VERIFY_WITH_TIMEOUT(s.current() >= 1, 5000);

        QTest::mouseClick(s.page->playButton(), Qt::LeftButton);
        QVERIFY(!s.page->isPlaying());
        QVERIFY(!s.playButtonShowsPause());
        // Pausing stops after the measure that sounds: the line goes on to its end and stays there.
        const int after = s.current();
        s.waitUntilTheScheduledMeasuresHaveSounded(s.playback.scheduledEndFrame());
        QCOMPARE(s.current(), after);
        QVERIFY(!s.page->isPlaying());
    }

    void thePlayButtonTurnsBackAtTheEndOfTheScore()
    {
        Sheet s;
        s.goTo("12");
        QTest::mouseClick(s.page->playButton(), Qt::LeftButton);
        QVERIFY(s.playButtonShowsPause());
        QTRY_VERIFY_WITH_TIMEOUT(!s.page->isPlaying(), 5000);
        QVERIFY(!s.playButtonShowsPause());
        QCOMPARE(s.current(), 12);
        // Play at the end does nothing until the line is moved back.
        QTest::mouseClick(s.page->playButton(), Qt::LeftButton);
        QTRY_VERIFY(!s.page->isPlaying());
        QCOMPARE(s.current(), 12);
    }

    void thePlayRowMovesTheLine()
    {
        Sheet s;
        const auto press = [&](const char *name, int expected) {
            s.click(name);
            QCOMPARE(s.current(), expected);
        };
        press("forwardButton", 1);
        press("lastPageButton", 11);
        press("forwardButton", 11);
        press("backwardButton", 10);
        press("firstPageButton", 0);
        press("backwardButton", 0);
        // Skip: measures 4 to 6 (indexes 3 to 5) are rests in every part.
        press("forwardButton", 1);
        press("forwardButton", 2);
        press("skipButton", 6);
    }

    void theKeysOfThePageAndTheirTooltips_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("keyName");
        QTest::newRow("Right") << int(Qt::Key_Right) << "forwardButton" << "Right arrow";
        QTest::newRow("Left") << int(Qt::Key_Left) << "backwardButton" << "Left arrow";
        QTest::newRow("Home") << int(Qt::Key_Home) << "firstPageButton" << "Home";
        QTest::newRow("End") << int(Qt::Key_End) << "lastPageButton" << "End";
    }

    void theKeysOfThePageAndTheirTooltips()
    {
        QFETCH(int, key);
        QFETCH(QString, button);
        QFETCH(QString, keyName);
        Sheet s;
        s.goTo("5");
        // What the key does is what its button does.
        QTest::keyClick(s.page.get(), Qt::Key(key));
        const int byKey = s.current();
        s.goTo("5");
        s.click(button);
        QCOMPARE(byKey, s.current());
        QVERIFY(byKey != 4);
        QVERIFY2(s.find(button)->toolTip().endsWith(" (" + keyName + ")"), qPrintable(s.find(button)->toolTip()));
    }

    void spacePlaysAndPauses()
    {
        Sheet s;
        QTest::keyClick(s.page.get(), Qt::Key_Space);
        QVERIFY(s.page->isPlaying());
        QVERIFY(s.playButtonShowsPause());
        QTest::keyClick(s.page.get(), Qt::Key_Space);
        QVERIFY(!s.page->isPlaying());
        QVERIFY(!s.playButtonShowsPause());
    }

    void theControlsCarryTheirTooltipsAndIcons()
    {
        Sheet s;
        const QList<QPair<QString, QString>> tips{{"slidersButton", "Show the speed and volume controls"},
                                                  {"goToNumberButton", "Go back to the number"},
                                                  {"saveNumberButton", "Save the number"},
                                                  {"savedNumbersButton", "Show the saved numbers"}};
        for (const auto &[name, tip] : tips) {
            QCOMPARE(s.find(name)->toolTip(), tip);
        }
        for (const char *name : {"soundIconsButton", "slidersButton", "goToNumberButton", "saveNumberButton",
                                 "savedNumbersButton", "firstPageButton", "backwardButton", "playButton", "skipButton",
                                 "forwardButton", "lastPageButton", "keyBackspace", "keyCheck"}) {
            QVERIFY2(drawsSomething(s.find(name)->icon()), name);
        }
        QCOMPARE(s.page->titleLabel()->text(), QStringLiteral("Twelve measures"));
        QCOMPARE(s.page->scoreArea()->height(), 614 - 124);
        QCOMPARE(s.page->scoreArea()->width(), 960);
    }

    void aScoreTallerThanItsAreaScrollsWithoutHidingItsEnd()
    {
        Sheet s(twelveMeasures, QSize(960, 300));
        QScrollArea *area = s.page->scoreArea();
        QCOMPARE(area->height(), 300 - 124);
        QVERIFY(s.page->scoreView()->height() > area->height());
        QTRY_VERIFY(area->verticalScrollBar()->isVisible());
        QVERIFY(s.page->scoreView()->width() <= area->viewport()->width());
    }

    void withoutAScoreNothingHappens()
    {
        Sheet s{QString()};
        QCOMPARE(s.page->titleLabel()->text(),
                 QStringLiteral("No score loaded, or no choir parts recognised"));
        QCOMPARE(s.find<QLabel>("noScoreText")->text(), QStringLiteral("(.xml, .musicxml and .mxl)"));
        QVERIFY(!s.page->scoreView());
        for (const char *name : {"playButton", "forwardButton", "lastPageButton", "skipButton", "saveNumberButton",
                                 "goToNumberButton"}) {
            s.click(name);
        }
        QTest::keyClick(s.page.get(), Qt::Key_Space);
        QVERIFY(!s.page->isPlaying());
        QVERIFY(s.page->savedNumbers.isEmpty());
        QCOMPARE(s.page->numberText, QStringLiteral("0"));
        QCOMPARE(s.current(), 0);
    }

    void theOrderOfPlaySwitchIsStored()
    {
        Sheet s{QStringLiteral("notesheet/repeat_verses.musicxml")};
        QToolButton *button = s.page->playOrderButton();
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("as written"));
        Playback *playback = &s.playback;
        QVERIFY(playback->playAsWritten());
        QCOMPARE(int(playback->order().steps.size()), 6); // 1 2 1 3 4 5

        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->text(), QStringLiteral("straight through"));
        QVERIFY(!playback->playAsWritten());
        QCOMPARE(int(playback->order().steps.size()), 5);
        QVERIFY(!s.settings.settings->playAsWritten);
        // Kept for the next time the page is made.
        s.page = std::make_unique<NoteSheetPage>(614, 960, s.settings, s.score, s.playback, s.images);
        QCOMPARE(s.page->playOrderButton()->text(), QStringLiteral("straight through"));
        QVERIFY(!s.playback.playAsWritten());
        QTest::mouseClick(s.page->playOrderButton(), Qt::LeftButton);
        QVERIFY(s.settings.settings->playAsWritten);

        // A score without repeats has nothing to switch.
        Sheet plain;
        QVERIFY(!plain.page->playOrderButton()->isEnabled());
    }

    void theFermataSwitchIsStoredAndOnlyWhereThereIsOne()
    {
        Sheet s{QStringLiteral("notesheet/fermata.musicxml")};
        QToolButton *button = s.page->fermataButton();
        QVERIFY(!button->isHidden());
        QCOMPARE(button->text(), QStringLiteral("fermatas held"));
        QVERIFY(s.playback.holdFermatas());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->text(), QStringLiteral("fermatas in time"));
        QVERIFY(button->toolTip().startsWith(QStringLiteral("fermatas in time")));
        QVERIFY(!s.playback.holdFermatas());
        QVERIFY(!s.settings.settings->holdFermatas);
        // Kept for the next time the page is made, in the page's language.
        s.settings.settings->dictionary.setDictionary(QStringLiteral("German"));
        s.page = std::make_unique<NoteSheetPage>(614, 960, s.settings, s.score, s.playback, s.images);
        QCOMPARE(s.page->fermataButton()->text(), QStringLiteral("Fermaten im Takt"));
        QVERIFY(!s.playback.holdFermatas());
        QTest::mouseClick(s.page->fermataButton(), Qt::LeftButton);
        QVERIFY(s.settings.settings->holdFermatas);
        QVERIFY(s.playback.holdFermatas());

        // A score without a fermata has nothing to hold.
        Sheet plain;
        QVERIFY(plain.page->fermataButton()->isHidden());
    }

    void theTransposeBoxMovesTheSoundAndTheTitleSaysSo()
    {
        Sheet s;
        QSpinBox *box = s.find<QSpinBox>("transposeBox");
        QVERIFY(box);
        const QString title = s.page->titleLabel()->text();
        Playback *playback = &s.playback;
        QCOMPARE(playback->builder.transpose, 0);
        // Up by the box's own arrow key, as a user steps it.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Up);
        QTest::keyClick(box, Qt::Key_Up);
        QCOMPARE(s.page->transpose(), 2);
        QCOMPARE(s.page->titleLabel()->text(), title + "  +2");
        QCOMPARE(playback->builder.transpose, 2);
        // Held within the range.
        box->setValue(-9);
        QCOMPARE(s.page->transpose(), -6);
        QCOMPARE(s.page->titleLabel()->text(), title + "  -6");
        box->setValue(0);
        QCOMPARE(s.page->titleLabel()->text(), title);
        QCOMPARE(playback->builder.transpose, 0);
    }

    void theLoopIsSetAtTheLineByButtonsAndKeysAndDrawnAsABand()
    {
        Sheet s;
        Playback *playback = &s.playback;
        ScoreView *view = s.page->scoreView();
        s.click("forwardButton");
        QCOMPARE(s.current(), 1);
        QTest::keyClick(s.page.get(), Qt::Key_BracketLeft);
        QCOMPARE(s.page->loopStart(), 1);
        QVERIFY(s.page->loopStartButton()->isChecked());
        QVERIFY(!playback->hasLoop()); // one end is no loop yet
        QCOMPARE(int(view->loopBand().size()), 1);

        s.click("forwardButton");
        s.click("forwardButton");
        s.click("loopEndButton");
        QCOMPARE(s.page->loopEnd(), 3);
        QVERIFY(s.page->loopEndButton()->isChecked());
        QVERIFY(playback->hasLoop());
        QCOMPARE(playback->loopFirst(), 1);
        QCOMPARE(playback->loopLast(), 3);
        // The band covers measures 2 to 4, side by side, left to right.
        const std::vector<QRect> band = view->loopBand();
        QCOMPARE(int(band.size()), 3);
        QVERIFY(band[0].right() < band[1].left() + 2);
        QVERIFY(band[1].right() < band[2].left() + 2);
        QVERIFY(band[0].width() > 10);

        // An end set before the start: the two change places.
        QTest::keyClick(s.page.get(), Qt::Key_BracketRight); // the third press clears
        QVERIFY(!playback->hasLoop());
        QCOMPARE(s.page->loopStart(), -1);
        QCOMPARE(s.page->loopEnd(), -1);
        QVERIFY(view->loopBand().empty());
        QTest::keyClick(s.page.get(), Qt::Key_BracketRight); // end at measure 4
        s.click("backwardButton");
        s.click("backwardButton");
        QTest::keyClick(s.page.get(), Qt::Key_BracketLeft); // start at measure 2
        QCOMPARE(playback->loopFirst(), 1);
        QCOMPARE(playback->loopLast(), 3);
        s.click("loopStartButton");
        QVERIFY(!playback->hasLoop());
    }

    void theCountInAndMetronomeSwitchesReachThePlayback()
    {
        Sheet s;
        Playback *playback = &s.playback;
        QVERIFY(!playback->countIn());
        s.click("countInButton");
        QVERIFY(s.page->countIn());
        QVERIFY(playback->countIn());
        QVERIFY(s.page->countInButton()->isChecked());
        s.click("countInButton");
        QVERIFY(!playback->countIn());

        // The metronome switch the same way.
        QVERIFY(!playback->metronome());
        s.click("metronomeButton");
        QVERIFY(s.page->metronome());
        QVERIFY(playback->metronome());
        QVERIFY(s.page->metronomeButton()->isChecked());
        s.click("metronomeButton");
        QVERIFY(!playback->metronome());
    }

    void practiceTracksAreWrittenOnAThreadWhileTheWindowStaysLive()
    {
        Sheet s;
        QTemporaryDir out;
        s.page->scoreLocation = testsupport::dataPath(twelveMeasures);
        QSignalSpy done(s.page.get(), &NoteSheetPage::practiceTracksDone);
        s.page->exportPracticeTracks(out.path());
        QVERIFY(s.page->practiceTracksProgress());
        // The window answers while the tracks are written: a measure move goes through at once.
        s.click("forwardButton");
        QCOMPARE(s.current(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 60000);
        const QStringList written = done.at(0).at(0).toStringList();
        QVERIFY2(done.at(0).at(1).toStringList().isEmpty(), qPrintable(done.at(0).at(1).toStringList().join('\n')));
        QCOMPARE(done.at(0).at(2).toBool(), false);
        QCOMPARE(written.size(), 3); // Soprano, Bass, all parts
        QStringList names = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(names.size(), 3);
        for (const QString &name : names) {
            QVERIFY2(name.endsWith(".mp3"), qPrintable(name));
        }
        QTRY_VERIFY(!s.page->practiceTracksProgress());
    }

    void aCancelledExportLeavesNoFile()
    {
        Sheet s;
        QTemporaryDir out;
        s.page->scoreLocation = testsupport::dataPath(twelveMeasures);
        QSignalSpy done(s.page.get(), &NoteSheetPage::practiceTracksDone);
        s.page->exportPracticeTracks(out.path());
        QProgressDialog *progress = s.page->practiceTracksProgress();
        QVERIFY(progress);
        QPushButton *cancel = progress->findChild<QPushButton *>();
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 60000);
        QCOMPARE(done.at(0).at(2).toBool(), true);
        QVERIFY(done.at(0).at(0).toStringList().isEmpty());
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

        // The page closed while an export runs: it waits for the track under way to stop, which leaves no
        // hidden file (finished tracks may stay).
        s.page->exportPracticeTracks(out.path());
        QTest::qWait(50);
        s.page.reset();
        for (const QString &name : QDir(out.path()).entryList(QDir::Files | QDir::Hidden)) {
            QVERIFY2(name.endsWith(".mp3") && !name.startsWith('.'), qPrintable(name));
        }
    }

    void arrowsStepThroughTheRepeat()
    {
        Sheet s{QStringLiteral("notesheet/repeat_verses.musicxml")};
        Playback *playback = &s.playback;
        s.click("forwardButton");
        s.click("forwardButton");
        QCOMPARE(s.current(), 0); // measure 1 again
        QCOMPARE(playback->currentPass(), 2);
        s.click("forwardButton");
        QCOMPARE(s.current(), 2); // the second ending
        s.click("backwardButton");
        QCOMPARE(s.current(), 0);
        QCOMPARE(playback->currentPass(), 2);
        s.goTo("1"); // a number goes to its first pass
        QCOMPARE(s.current(), 0);
        QCOMPARE(playback->currentPass(), 1);
    }

    void playingShowsThePassAndTheLineJumpsBack()
    {
        Sheet s{QStringLiteral("notesheet/repeat_verses.musicxml")};
        ScoreView *view = s.page->scoreView();
        const Part &part = *s.score.parts.front();
        s.click("playButton");
        QTRY_COMPARE_WITH_TIMEOUT(s.page->numberBox()->text(), QStringLiteral("1 (1st time)"), 5000);
        QVERIFY(s.page->numberBox()->width() > 50); // the box grows for the pass
        // The first ending is played once: the box shows its number alone.
        QTRY_COMPARE_WITH_TIMEOUT(s.page->numberBox()->text(), QStringLiteral("2"), 5000);
        // At the jump back the line goes back to the start with the music.
        QTRY_COMPARE_WITH_TIMEOUT(s.page->numberBox()->text(), QStringLiteral("1 (2nd time)"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(view->lineX() < part.measures[1]->horPos - view->currPar.currentViewStartPosition(),
                                 2000);
        QTRY_COMPARE_WITH_TIMEOUT(s.page->numberBox()->text(), QStringLiteral("3"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!s.page->isPlaying(), 10000);
        QCOMPARE(s.page->numberBox()->text(), QStringLiteral("5")); // the line stays after the last measure
        QCOMPARE(s.page->numberBox()->width(), 50);
    }

    void leavingThePageStopsPlaying()
    {
        Sheet s;
        QTest::mouseClick(s.page->playButton(), Qt::LeftButton);
        QVERIFY(s.page->isPlaying());
        const AudioFrame scheduledEnd = s.playback.scheduledEndFrame();
        s.page.reset();
        QVERIFY(!s.playback.isPlaying());
        const int at = s.current();
        s.waitUntilTheScheduledMeasuresHaveSounded(scheduledEnd);
        QCOMPARE(s.current(), at);
    }
};

UI_TEST_MAIN(NoteSheetPageTest, "notesheet_page_test")
#include "notesheet_page_test.moc"

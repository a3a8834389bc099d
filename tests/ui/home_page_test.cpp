// The home page and its display pieces, offscreen: the wait for the settings,
// the content area, the start page's picture and description, the menu line,
// and the under-construction notice. Every test clicks the real widgets.
#include "app/my_home_page.h"
#include "home_helpers.h"
#include "core/render/material_icons.h"
#include "ui/pages/image_page.h"
#include "ui/pages/settings_page.h"
#include "ui/pages/xmleditor_page.h"
#include "test_support.h"
#include "ui_test_registry.h"
#include "ui/kit/text_page.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QtTest>

using testsupport::IsolatedHome;
using testsupport::LogCapture;

namespace {

// Writes one raw string under key into the INI store at preferencesStorePath(), before a home page
// is made, so the page reads it as stored settings. The value is not checked, so tests also use it
// to store text that is not JSON.
void store(const QString &key, const QString &text)
{
    QSettings settings(preferencesStorePath(), QSettings::IniFormat);
    settings.setValue(key, text);
}

// Builds a music store JSON object holding only lastFileLocation. The path is spliced in as it is,
// so it must hold no quote or backslash.
QString musicStoreWithLast(const QString &path)
{
    return QStringLiteral("{\"lastFileLocation\":\"%1\"}").arg(path);
}

// Null when there is no content page or it is another page type, because qobject_cast gives null
// on a type mismatch. Tests use a non-null result to mean the start page is shown.
ImagePage *imagePage(MyHomePage &page) { return qobject_cast<ImagePage *>(page.contentPage()); }

// Menu entries are found by the object name "menu:" followed by their label key. The result is
// null when no entry has that key.
QToolButton *menuButton(MyHomePage &page, const QString &key)
{
    return page.findChild<QToolButton *>(QStringLiteral("menu:") + key);
}

// Clicks the menu icon of key and waits until the page has switched to it.
bool choose(MyHomePage &page, const QString &key)
{
    QToolButton *button = menuButton(page, key);
    // A missing entry gives false at once, so the QVERIFY at the call site fails instead of
    // clicking a null widget.
    if (!button) {
        return false;
    }
    // The spy is made before the click, so a switch that finishes inside mouseClick itself is
    // still counted.
    QSignalSpy changed(&page, &MyHomePage::contentPageChanged);
    QTest::mouseClick(button, Qt::LeftButton);
    // The switch may happen at once (a score read from a local file) or on the event loop.
    return QTest::qWaitFor([&] { return !changed.isEmpty(); }, 5000) && pageTitle(page.contentPageKey) == key;
}

} // namespace

// Each slot that builds a home page first makes its own IsolatedHome and page, so no settings or
// widgets pass from one test to the next.
class HomePageTest : public QObject {
    Q_OBJECT

private slots:
    void progressIndicatorUntilTheSettingsAreRead()
    {
        IsolatedHome home;
        MyHomePage page;
        // The page is built by hand here rather than with shownHome, so its state before the event
        // loop has run can be checked.
        page.resize(1000, 700);
        page.show();
        // Nothing but the indicator before the event loop has read the store.
        QVERIFY(page.isLoading);
        QVERIFY(page.progressIndicator()->isVisible());
        QVERIFY(!page.contentPage());
        QVERIFY(!page.menuLine());

        // QTRY_VERIFY spins the event loop, which is where the store is read and loading ends.
        QTRY_VERIFY(!page.isLoading);
        QVERIFY(!page.progressIndicator()->isVisible());
        ImagePage *start = imagePage(page);
        QVERIFY(start);
        QVERIFY(start->isVisible());
        // With nothing stored, the first content page is the start page, with its title, subtitle
        // and bundled picture path.
        QCOMPARE(page.contentPageKey, AppPage::start);
        QCOMPARE(start->titleLabel()->text(), QStringLiteral("Tarvel"));
        QCOMPARE(start->subtitleLabel()->text(), QStringLiteral("Choir Trainer"));
        QCOMPARE(start->picturePath, QStringLiteral("pict/Tarvel.jpeg"));
        QCOMPARE(page.windowTitle(), QStringLiteral("Choir Trainer"));
        // The menu line is null while loading and appears only once the content page is in place.
        QVERIFY(page.menuLine()->isVisible());
    }

    void contentAreaFollowsTheWindowSize()
    {
        IsolatedHome home;
        auto page = homes::shownHome({1000, 700});
        // Worked: 1000 wide minus 20 on each side gives 960. Vertically the content starts at y=8
        // and is 614 tall, so it ends at 622. There are 8 pixels more down to the menu line at
        // 630, which takes 70 and ends at 700.
        QCOMPARE(page->contentPage()->size(), QSize(960, 614));
        QCOMPARE(page->contentPage()->mapTo(page.get(), QPoint(0, 0)), QPoint(20, 8));
        // The menu line takes the bottom 70 pixels.
        QCOMPARE(page->menuLine()->mapTo(page.get(), QPoint(0, 0)).y(), 630);
        QCOMPARE(page->menuLine()->height(), 70);

        page->resize(800, 500);
        // The same margins at 800 by 500 give 800-40=760 and 500-86=414. QTRY is needed because
        // the layout follows a resize on the event loop.
        QTRY_COMPARE(page->contentPage()->size(), QSize(760, 414));
        // A window too low for the menu line scrolls instead of squeezing it.
        page->resize(400, 60);
        // At 60 high, 60-86 is negative, so the content height is clamped to 0 while the menu line
        // keeps its 70.
        QTRY_COMPARE(page->contentPage()->size(), QSize(360, 0));
        QCOMPARE(page->menuLine()->height(), 70);
    }

    void clickingTheStartPictureShowsTheDescriptionAndBack()
    {
        IsolatedHome home;
        auto page = homes::shownHome();
        ImagePage *start = imagePage(*page);
        QVERIFY(start);
        // The start page opens on the picture, with the description hidden.
        QVERIFY(!start->showText());
        QVERIFY(start->pictureView()->isVisible());
        QVERIFY(!start->textPage()->isVisible());

        // A click on the picture flips to the description, which is the default dictionary's about
        // text.
        QTest::mouseClick(start->pictureView(), Qt::LeftButton);
        QVERIFY(start->showText());
        QVERIFY(start->textPage()->isVisible());
        QVERIFY(!start->pictureView()->isVisible());
        QCOMPARE(start->textPage()->toPlainText(), Dictionary().about());

        // The click goes to the text page's viewport, which is the widget that receives mouse
        // events in a scrolling text view.
        QTest::mouseClick(start->textPage()->viewport(), Qt::LeftButton);
        QVERIFY(!start->showText());
        QVERIFY(start->pictureView()->isVisible());

        // Dragging the text along is not a click.
        start->switchImageAndText();
        QWidget *viewport = start->textPage()->viewport();
        // Press and release lie 80 pixels apart, which the page treats as a drag, so it stays on
        // the text.
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(50, 200));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(50, 120));
        QVERIFY(start->showText());
    }

    void theStartPictureIsBundledAndDrawn()
    {
        IsolatedHome home;
        auto page = homes::shownHome();
        ImagePage *start = imagePage(*page);
        QVERIFY(start);
        // A null picture means the bundled image failed to load.
        QVERIFY2(!start->pictureView()->picture().isNull(), "the start picture is missing from the bundle");
        // grab() renders the widget offscreen. A pure white centre would mean nothing was painted
        // in the middle of the area.
        const QImage shot = start->pictureView()->grab().toImage();
        const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
        QVERIFY2(centre != QColor(Qt::white), "the picture is drawn in the middle of the area");
    }

    void theMenuSwitchesPages()
    {
        IsolatedHome home;
        auto page = homes::shownHome();
        // The keys are the menu labels in display order. choose() compares them with pageTitle of
        // the page key after each switch.
        const QStringList keys = {"Tarvel", "Oppsett", "Musikk", "NoteArk", "MusicXML", "Piano"};
        // Six entries. Labels and icons are checked position by position.
        QCOMPARE(page->menuLine()->items().size(), 6);
        for (int i = 0; i < keys.size(); ++i) {
            QCOMPARE(page->menuLine()->items()[i].label, keys[i]);
        }
        const QList<char16_t> icons = {MaterialIcons::home, MaterialIcons::settings, MaterialIcons::folder_open,
                                       MaterialIcons::music_note, MaterialIcons::queue_music, MaterialIcons::piano};
        for (int i = 0; i < icons.size(); ++i) {
            QCOMPARE(page->menuLine()->items()[i].icon, icons[i]);
        }

        QVERIFY(choose(*page, "Oppsett"));
        QVERIFY(qobject_cast<SettingsPage *>(page->contentPage()));
        // The settings page gets the same 960 by 614 area as the start page.
        QCOMPARE(page->contentPage()->size(), QSize(960, 614));
        QVERIFY(choose(*page, "MusicXML"));
        QVERIFY(qobject_cast<XmlEditorPage *>(page->contentPage()));

        // Back home makes a new start page, on the picture again.
        QPointer<QWidget> before = page->contentPage();
        QVERIFY(choose(*page, "Tarvel"));
        // The new start page opens on the picture again, not on the text.
        QCOMPARE(imagePage(*page)->subtitleLabel()->text(), QStringLiteral("Choir Trainer"));
        QVERIFY(!imagePage(*page)->showText());
        // A QPointer becomes null when its widget is destroyed, so this shows the old start page
        // is deleted, possibly later through a deferred delete.
        QTRY_VERIFY(!before);

        // The keyboard does what the icons do.
        QSignalSpy changed(page.get(), &MyHomePage::contentPageChanged);
        // Ctrl+5 reaches the fifth entry and Ctrl+1 the first, the same order as the icons. wait()
        // returns false if no switch comes within 5 seconds.
        QTest::keyClick(page.get(), Qt::Key_5, Qt::ControlModifier);
        QVERIFY(changed.wait(5000));
        QCOMPARE(page->contentPageKey, AppPage::xmlEditor);
        QTest::keyClick(page.get(), Qt::Key_1, Qt::ControlModifier);
        QVERIFY(changed.wait(5000));
        QCOMPARE(page->contentPageKey, AppPage::start);
    }

    void aLaterChoiceWinsOverAnEarlierOne()
    {
        IsolatedHome home;
        store("MusicStore", musicStoreWithLast(testsupport::dataPath("settings/last_score.xml")));
        auto page = homes::shownHome();
        // Each call returns its own future. The note sheet switch reads the last score from disk.
        // Once both futures are finished, the key of the later call must be the one that stands.
        QFuture<void> sheet = page->_setContentPage(AppPage::noteSheet);
        QFuture<void> settings = page->_setContentPage(AppPage::settings);
        QTRY_VERIFY(sheet.isFinished() && settings.isFinished());
        // The extra 50 ms lets any late work of the first switch run, so the check cannot pass
        // before the first switch could still overwrite the second.
        QTest::qWait(50);
        QCOMPARE(page->contentPageKey, AppPage::settings);
    }

    void theTitleAndTextsFollowTheStoredLanguage()
    {
        IsolatedHome home;
        // A stored language of Norsk gives the Norwegian window title, subtitle and about text.
        store("User", "{\"userName\":\"Kari\",\"language\":\"Norsk\"}");
        auto page = homes::shownHome();
        QCOMPARE(page->windowTitle(), QStringLiteral("Kortrener"));
        QCOMPARE(imagePage(*page)->subtitleLabel()->text(), QStringLiteral("Kortrener"));
        Dictionary norsk;
        norsk.setDictionary("Norsk");
        QCOMPARE(imagePage(*page)->text, norsk.about());

        // A change of language shows on the next switch.
        page->userSettings.settings->dictionary.setDictionary("Svensk");
        // Changing the dictionary in place does not retitle the window. Choosing the start entry
        // rebuilds the page and picks up the new language.
        QVERIFY(choose(*page, "Tarvel"));
        QCOMPARE(page->windowTitle(), QString::fromUtf8("Körtränare"));
        QCOMPARE(imagePage(*page)->subtitleLabel()->text(), QString::fromUtf8("Körtränare"));
    }

    void unreadableSettingsStillReachTheStartPage()
    {
        IsolatedHome home;
        // The preset has a name but no instruments, and the music store below is not JSON. Both
        // must be read past without stopping the load.
        store("User", "{\"presets\":[{\"name\":\"Soprano\"}]}"); // a preset without voices
        store("MusicStore", "not json at all");
        LogCapture log;
        auto page = homes::shownHome();
        QVERIFY(imagePage(*page));
        // The preset without voices gets the default voices; the list of one preset, the five defaults.
        QCOMPARE(page->userSettings.settings->presets.size(), 5);
        // The repaired first preset gets 4 default voices, the first at sound level 100.
        QCOMPARE(page->userSettings.settings->presets[0].instruments.size(), 4);
        QCOMPARE(page->userSettings.settings->presets[0].instruments[0].soundLevel, 100.0);
        // The unreadable settings are reported in the log, and also in an error pop-up over the
        // start page.
        QVERIFY(log.contains("cannot be read"));
        // And the singer is told, over the start page.
        QTRY_VERIFY(page->window()->findChild<QDialog *>(QStringLiteral("popUpError")) != nullptr);
    }

    void theNoteSheetLoadsTheLastScoreOnce()
    {
        IsolatedHome home;
        store("MusicStore", musicStoreWithLast(testsupport::dataPath("settings/last_score.xml")));
        auto page = homes::shownHome();
        // The last score is not read while loading; it is read only when the note sheet is chosen.
        QVERIFY(page->score.parts.empty());
        QVERIFY(choose(*page, "NoteArk"));
        // The stored test file gives one part titled "Last shown".
        QCOMPARE(page->score.parts.size(), std::size_t(1));
        QCOMPARE(page->score.title, QStringLiteral("Last shown"));
        const Part *loaded = page->score.parts.front().get();

        // With a score in place, choosing the note sheet again reads nothing.
        page->userSettings.musicStoreSettings->lastFileLocation = testsupport::dataPath("settings/last_score_broken.xml");
        // The last location now points at a broken file. A second read would either log the
        // reading error or replace the part, so the checks below show that no read happens.
        QVERIFY(choose(*page, "Tarvel"));
        LogCapture log;
        QVERIFY(choose(*page, "NoteArk"));
        // The same Part pointer means the parts were not rebuilt.
        QCOMPARE(page->score.parts.front().get(), loaded);
        QVERIFY(!log.contains("Feil ved innlesing"));
    }

    void aLastScoreThatFailsShowsTheExampleWithTheError()
    {
        IsolatedHome home;
        store("MusicStore", musicStoreWithLast(testsupport::dataPath("settings/last_score_broken.xml")));
        auto page = homes::shownHome();
        LogCapture log;
        // The reading error is logged with "_setContentPage: " as its prefix.
        QFuture<void> switching = page->_setContentPage(AppPage::noteSheet);
        QTRY_VERIFY(switching.isFinished());
        QTRY_VERIFY(log.contains("_setContentPage: The file is not a readable XML document."));
        // The note sheet is never empty: the bundled example stands in for the score that failed.
        QTRY_COMPARE(page->contentPageKey, AppPage::noteSheet);
        // The bundled example has 4 parts, and scoreLocation names the example, not the broken
        // file.
        QCOMPARE(page->score.parts.size(), std::size_t(4));
        QCOMPARE(page->scoreLocation, MyHomePage::exampleScoreLocation());
        // The singer sees why in one sentence; the reading error waits behind "Details".
        QDialog *alert = nullptr;
        // The pop-up appears later on the event loop, so it is waited for.
        QTRY_VERIFY((alert = page->window()->findChild<QDialog *>(QStringLiteral("popUpError"))) != nullptr);
        auto *sentence = alert->findChild<QLabel *>(QStringLiteral("sentence"));
        QVERIFY(sentence);
        QVERIFY(!sentence->text().isEmpty());
        // The sentence carries only the error message, without the log's reading-error wording.
        QVERIFY(!sentence->text().contains(QStringLiteral("Feil ved innlesing")));
        QCOMPARE(sentence->text(), QStringLiteral("The file is not a readable XML document."));
        auto *details = alert->findChild<QPlainTextEdit *>(QStringLiteral("details"));
        QVERIFY(details);
        // The details start hidden but already hold text, and the Details button shows them.
        QVERIFY(details->isHidden());
        QVERIFY(!details->toPlainText().isEmpty());
        auto *more = alert->findChild<QPushButton *>(QStringLiteral("detailsButton"));
        QVERIFY(more);
        QCOMPARE(more->text(), QStringLiteral("Details"));
        QTest::mouseClick(more, Qt::LeftButton);
        QVERIFY(details->isVisible());
    }

    void anEmptyLastLocationOpensTheExample()
    {
        IsolatedHome home;
        auto page = homes::shownHome();
        // With nothing stored, choosing the note sheet opens the bundled example.
        QVERIFY(choose(*page, "NoteArk"));
        QCOMPARE(page->score.parts.size(), std::size_t(4));
        QCOMPARE(page->scoreLocation, MyHomePage::exampleScoreLocation());
        // Not remembered: the next start still has no last score of its own.
        QCOMPARE(page->userSettings.musicStoreSettings->lastFileLocation, QString());
    }

    void theMenuLineIs500PixelsWideAndScrollsWhenNarrower()
    {
        QList<MenuItem> items;
        int clicked = -1;
        for (int i = 0; i < 5; ++i) {
            // Each entry's action records its own index: i is captured by value, and clicked by
            // reference.
            items.append(MenuItem{MaterialIcons::home, QString::number(i), [&clicked, i] { clicked = i; }});
        }
        MenuLine line(items);
        // At 800 wide the row fits, so there is no horizontal scroll bar.
        line.resize(800, 70);
        line.show();
        QVERIFY(QTest::qWaitForWindowExposed(&line));
        QTRY_VERIFY(!line.scrollArea()->horizontalScrollBar()->isVisible());
        // The outer edges and the centre of every entry are taken in line coordinates.
        int left = 10000, right = -1;
        QList<int> centres;
        for (MenuLineElement *element : line.elements()) {
            const QRect box(element->mapTo(&line, QPoint(0, 0)), element->size());
            left = std::min(left, box.left());
            right = std::max(right, box.right());
            centres << box.center().x();
        }
        QVERIFY2(right - left < 500, "the entries stay within 500 pixels");
        // A 500-pixel row centred in 800 leaves 150 on each side, so every entry must lie between
        // 150 and 650.
        QVERIFY2(left >= 150 && right <= 650, "the row is centred");
        // Even spacing: each gap between neighbouring centres must be within 1 pixel of the first
        // gap, to allow for rounding.
        for (int i = 2; i < centres.size(); ++i) {
            QVERIFY(std::abs((centres[i] - centres[i - 1]) - (centres[1] - centres[0])) <= 1);
        }
        QTest::mouseClick(line.elements()[3]->button(), Qt::LeftButton);
        QCOMPARE(clicked, 3);

        line.resize(300, 70);
        QTRY_VERIFY(line.scrollArea()->horizontalScrollBar()->isVisible());
        // At 300 wide the 500-pixel row overflows by 500-300=200, which becomes the scroll bar's
        // maximum.
        QCOMPARE(line.scrollArea()->horizontalScrollBar()->maximum(), 200);
    }

    void theButtonLineReplacesItsButtons()
    {
        int played = 0, paused = 0;
        ButtonLine line({ButtonItem{MaterialIcons::play_arrow, [&] { ++played; }}});
        line.resize(600, 70);
        line.show();
        QTest::mouseClick(line.elements()[0]->button(), Qt::LeftButton);
        // setItems replaces every element. The first new item has an empty action.
        line.setItems({ButtonItem{MaterialIcons::first_page, {}}, ButtonItem{MaterialIcons::pause, [&] { ++paused; }}});
        QCOMPARE(line.elements().size(), 2);
        QCOMPARE(line.elements()[1]->icon(), MaterialIcons::pause);
        QTest::mouseClick(line.elements()[1]->button(), Qt::LeftButton);
        // An element with an empty action takes the click without effect.
        QTest::mouseClick(line.elements()[0]->button(), Qt::LeftButton); // no action: nothing happens
        // The play button was replaced after one click, so played stays 1 and paused counts only
        // the one pause click.
        QCOMPARE(played, 1);
        QCOMPARE(paused, 1);
    }
};

UI_TEST_MAIN(HomePageTest, "home_page_test")
#include "home_page_test.moc"

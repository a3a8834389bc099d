// The settings page, offscreen, with its own preferences store: names stored
// when their field loses the focus or the page is left, the five presets and
// their voice rows, levels stored at every step, the language redrawing the
// whole window, a voice switched off here starting off on the note sheet and
// silent in the recorded playback, the microphone switch of one voice at most,
// calibration without a microphone (its status following the language), the
// shop button and the server address.
// Every step clicks or types into the real widgets.
#include "dialog_helpers.h"
#include "home_helpers.h"
#include "app/my_home_page.h"
#include "core/audio/engine/audio_engine.h"
#include "core/files/future_wait.h"
#include "core/model/music_model.h"
#include "test_support.h"
#include "ui_test_registry.h"
#include "ui/kit/dropdown_and_pictures.h"
#include "ui/kit/dialogs.h"
#include "ui/pages/image_page.h"
#include "ui/notesheet/notesheet_page.h"
#include "ui/pages/settings_page.h"
#include "ui/view/score_view.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using testsupport::dataPath;
using testsupport::IsolatedHome;

using dialogs::visibleDialog;

namespace {

void store(const QString &key, const QString &text)
{
    QSettings settings(preferencesStorePath(), QSettings::IniFormat);
    settings.setValue(key, text);
}

// The "User" document as it is in the store now (an empty object when there is none).
QJsonObject storedUser()
{
    const QString text = QSettings(preferencesStorePath(), QSettings::IniFormat).value("User").toString();
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// A stored voice of a stored preset.
QJsonObject storedVoice(int preset, int voice)
{
    const QJsonObject user = storedUser();
    return user.value("presets").toArray().at(preset).toObject().value("instruments").toArray().at(voice).toObject();
}

std::unique_ptr<UserSettings> loadedSettings()
{
    auto settings = std::make_unique<UserSettings>();
    waitOnEventLoop(settings->loadUserSettings());
    return settings;
}

std::unique_ptr<SettingsPage> shownPage(UserSettings &settings)
{
    auto page = std::make_unique<SettingsPage>(960, 614, settings);
    page->show();
    if (!QTest::qWaitForWindowActive(page.get())) {
        qWarning("the page was not activated");
    }
    return page;
}

// Clicks the menu icon of key and waits for its page.
template <typename Page>
Page *choose(MyHomePage &home, const QString &key)
{
    auto *icon = home.findChild<QToolButton *>("menu:" + key);
    if (!icon) {
        return nullptr;
    }
    QTest::mouseClick(icon, Qt::LeftButton);
    (void)QTest::qWaitFor([&] { return pageTitle(home.contentPageKey) == key && qobject_cast<Page *>(home.contentPage()); }, 10000);
    return qobject_cast<Page *>(home.contentPage());
}

// Replaces the text of a line edit by typing, as a user does.
void typeInto(QLineEdit *edit, const QString &text)
{
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

QString captionOf(QLineEdit *edit)
{
    for (QLabel *label : edit->parentWidget()->findChildren<QLabel *>()) {
        if (label->buddy() == edit) {
            return label->text();
        }
    }
    return {};
}

// Every text the window shows now: labels, buttons, drop-downs and the title.
QStringList shownTexts(QWidget *window)
{
    QStringList texts{window->windowTitle()};
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (label->isVisibleTo(window) && !label->text().isEmpty()) {
            texts << label->text();
        }
    }
    for (QComboBox *combo : window->findChildren<QComboBox *>()) {
        if (combo->isVisibleTo(window)) {
            for (int i = 0; i < combo->count(); ++i) {
                texts << combo->itemText(i);
            }
        }
    }
    return texts;
}

// Receives the addresses that QDesktopServices hands on (as the system's browser would).
class Browser : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

} // namespace

class SettingsPageTest : public QObject {
    Q_OBJECT

private slots:
    void init() { qunsetenv("CHOIR_TRAINER_MAKER_URL"); }

    void namesAreStoredWhenTheirFieldLosesTheFocus()
    {
        IsolatedHome home;
        auto settings = loadedSettings();
        auto page = shownPage(*settings);
        QCOMPARE(page->userNameEdit()->text(), QStringLiteral("Guest"));
        QCOMPARE(page->groupNameEdit()->text(), QStringLiteral("Chorus Testus"));
        QCOMPARE(captionOf(page->userNameEdit()), QStringLiteral("User Name"));
        QCOMPARE(captionOf(page->groupNameEdit()), QStringLiteral("Group Name"));

        typeInto(page->userNameEdit(), QString::fromUtf8("Kåre Ødegård"));
        QCoreApplication::processEvents();
        // Typing alone stores nothing yet.
        QCOMPARE(settings->settings->userName, QStringLiteral("Guest"));
        QVERIFY(storedUser()["userName"].toString() != QString::fromUtf8("Kåre Ødegård"));

        // A click into the next field takes the focus away: the name is stored.
        typeInto(page->groupNameEdit(), "Kammerkoret");
        QCOMPARE(settings->settings->userName, QString::fromUtf8("Kåre Ødegård"));
        QTRY_COMPARE(storedUser()["userName"].toString(), QString::fromUtf8("Kåre Ødegård"));
        QCOMPARE(settings->settings->groupName, QStringLiteral("Chorus Testus"));

        // Tab moves the focus on as well.
        QTest::keyClick(page->groupNameEdit(), Qt::Key_Tab);
        QTRY_COMPARE(storedUser()["groupName"].toString(), QStringLiteral("Kammerkoret"));
        QCOMPARE(settings->settings->groupName, QStringLiteral("Kammerkoret"));
    }

    void aNameTypedLastIsStoredWhenThePageIsLeft()
    {
        IsolatedHome home;
        auto window = homes::shownHome();
        auto *page = choose<SettingsPage>(*window, "Oppsett");
        QVERIFY(page);
        typeInto(page->userNameEdit(), "Ingrid");
        QVERIFY(page->userNameEdit()->hasFocus());
        // The menu icons take no focus from the field: leaving the page must store it all the same.
        QVERIFY(choose<ImagePage>(*window, "Tarvel"));
        QCOMPARE(window->userSettings.settings->userName, QStringLiteral("Ingrid"));
        QTRY_COMPARE(storedUser()["userName"].toString(), QStringLiteral("Ingrid"));

        // And when the window closes with the page shown.
        page = choose<SettingsPage>(*window, "Oppsett");
        QVERIFY(page);
        typeInto(page->groupNameEdit(), "Domkoret");
        window.reset();
        QCOMPARE(storedUser()["groupName"].toString(), QStringLiteral("Domkoret"));
    }

    void theFivePresetsWithTheirVoices()
    {
        IsolatedHome home;
        store("User", R"({"userName":"Kari","language":"Norsk"})");
        auto settings = loadedSettings();
        auto page = shownPage(*settings);
        DropdownAndPictures *presets = page->presetChooser();
        QCOMPARE(presets->model().label, shownText(TextKey::presetTitle));
        QCOMPARE(presets->indexSelectedPicture(), 0);

        struct Row {
            int preset;
            QString label;
            QList<int> levels;
            QList<bool> sounding;
        };
        const Row rows[] = {
            {4, "Kor", {100, 100, 100, 100}, {true, true, true, true}},
            {1, "Alto", {20, 100, 20, 20}, {false, true, false, false}},
            {3, "Basso", {20, 20, 20, 100}, {false, false, false, true}},
        };
        const QStringList voices = {"Soprano", "Alto", "Tenor", "Basso"};
        for (const Row &row : rows) {
            QTest::mouseClick(presets->picture(row.preset), Qt::LeftButton);
            QCOMPARE(presets->dropDown()->currentText(), row.label);
            QCOMPARE(settings->settings->currentPreset, row.preset);
            QTRY_COMPARE(storedUser()["currentPreset"].toString(), QString::number(row.preset));
            for (int v = 0; v < 4; ++v) {
                QCOMPARE(page->voiceName(v)->text(), voices[v]);
                QCOMPARE(page->levelSlider(v)->value(), row.levels[v]);
                QCOMPARE(page->levelLabel(v)->text(), QString::number(row.levels[v]) + "%");
                QCOMPARE(page->pianoButton(v)->property("sounding").toBool(), row.sounding[v]);
            }
        }
        QVERIFY(!page->voiceName(4));

        // The drop-down chooses as well: one up from Basso is Tenor.
        presets->dropDown()->setFocus();
        QTest::keyClick(presets->dropDown(), Qt::Key_Up);
        QCOMPARE(settings->settings->currentPreset, 2);
        QCOMPARE(page->levelSlider(2)->value(), 100);
        QVERIFY(page->pianoButton(2)->property("sounding").toBool());
        QVERIFY(!page->pianoButton(3)->property("sounding").toBool());

        // A piano switched off is stored in its preset, the icon follows.
        QTest::mouseClick(page->pianoButton(2), Qt::LeftButton);
        QVERIFY(!page->pianoButton(2)->property("sounding").toBool());
        QTRY_COMPARE(storedVoice(2, 2)["piano"].toBool(), false);
        QTest::mouseClick(page->pianoButton(0), Qt::LeftButton);
        QTRY_COMPARE(storedVoice(2, 0)["piano"].toBool(), true);
        QCOMPARE(storedVoice(4, 2)["piano"].toBool(), true);
    }

    void oneVoiceAtMostHasTheMicrophone()
    {
        struct Case {
            const char *name;
            int preset;
            QList<int> clicks; // microphone switches clicked, in order
            int listening;     // the voice with the microphone afterwards; -1 none
        };
        const Case cases[] = {
            {"none at first", 0, {}, -1},
            {"one switched on", 0, {1}, 1},
            {"another takes it over", 1, {1, 3}, 3},
            {"the same again switches it off", 2, {2, 2}, -1},
            {"on, off and on again", 4, {0, 0, 0}, 0},
            {"around all four", 3, {0, 1, 2, 3}, 3},
        };
        for (const Case &c : cases) {
            IsolatedHome home;
            auto settings = loadedSettings();
            settings->settings->currentPreset = c.preset;
            auto page = shownPage(*settings);
            for (const int voice : c.clicks) {
                QTest::mouseClick(page->micButton(voice), Qt::LeftButton);
            }
            QCOMPARE(settings->settings->presets[c.preset].micVoice(), c.listening);
            for (int v = 0; v < 4; ++v) {
                const bool on = v == c.listening;
                QVERIFY2(page->micButton(v)->property("listening").toBool() == on, c.name);
                QVERIFY2(page->pianoButton(v)->property("sounding").toBool()
                             == settings->settings->presets[c.preset].instruments[v].piano,
                         "the piano switch is its own");
            }
            QVERIFY(!page->micButton(4));
            // Stored at once, in that preset alone.
            auto storedAsShown = [&] {
                for (int p = 0; p < 5; ++p) {
                    for (int v = 0; v < 4; ++v) {
                        if (storedVoice(p, v)["mic"].toBool() != (p == c.preset && v == c.listening)) {
                            return false;
                        }
                    }
                }
                return storedVoice(c.preset, 0).contains("mic");
            };
            if (c.clicks.isEmpty()) {
                QVERIFY(storedUser().isEmpty());
            } else {
                QTRY_VERIFY2(storedAsShown(), c.name);
            }
            // The next run reads it back and shows it.
            auto again = loadedSettings();
            QCOMPARE(again->settings->presets[c.preset].micVoice(), c.listening);
            auto shown = shownPage(*again);
            for (int v = 0; v < 4; ++v) {
                QVERIFY2(shown->micButton(v)->property("listening").toBool() == (v == c.listening), c.name);
            }
        }
    }

    void aStoredDocumentWithTwoMicrophonesShowsTheFirst()
    {
        IsolatedHome home;
        QJsonObject user;
        QJsonArray presets;
        for (int p = 0; p < 5; ++p) {
            QJsonArray voices;
            for (int v = 0; v < 4; ++v) {
                voices.append(QJsonObject{{"instrumentName", QString("V%1").arg(v)}, {"mic", p == 0 && v >= 1}});
            }
            presets.append(QJsonObject{{"name", QString("P%1").arg(p)}, {"instruments", voices}});
        }
        user["presets"] = presets;
        store("User", QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
        auto settings = loadedSettings();
        auto page = shownPage(*settings);
        QCOMPARE(page->micButton(1)->property("listening").toBool(), true);
        QCOMPARE(page->micButton(2)->property("listening").toBool(), false);
        QCOMPARE(page->micButton(3)->property("listening").toBool(), false);
        // Moving it on leaves one, also of those stored.
        QTest::mouseClick(page->micButton(3), Qt::LeftButton);
        QTRY_COMPARE(storedVoice(0, 1)["mic"].toBool(), false);
        QCOMPARE(storedVoice(0, 3)["mic"].toBool(), true);
        QCOMPARE(storedVoice(0, 2)["mic"].toBool(), false);
    }

    void calibrationWithoutAMicrophoneSaysSoAndStoresNothing()
    {
        IsolatedHome home;
        store("User", R"({"micOffsetMs":12.0})");
        auto settings = loadedSettings();
        // The program's engine on the dummy driver, as on a computer without a sound card: it hears nothing.
        AudioEngine &engine = AudioEngine::instance();
        if (!engine.isInitialised()) {
            engine.initialise();
        }
        QVERIFY(engine.isInitialised());
        auto page = shownPage(*settings);
        QCOMPARE(page->calibrateButton()->text(), QStringLiteral("Calibrate microphone"));
        QCOMPARE(page->calibrationStatus()->text(), QStringLiteral("Delay: 12 ms"));

        QSignalSpy finished(page.get(), &SettingsPage::calibrationFinished);
        QTest::mouseClick(page->calibrateButton(), Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!page->isCalibrating());
        QVERIFY(page->calibrateButton()->isEnabled());
        QVERIFY(page->calibrationStatus()->isVisibleTo(page.get()));
        QCOMPARE(page->calibrationStatus()->text(), QStringLiteral("No microphone was found"));
        QCOMPARE(settings->settings->micOffsetMs, 12.0);
        // Nothing is written for it: the store holds the document as it was.
        QTest::qWait(50);
        QCOMPARE(QSettings(preferencesStorePath(), QSettings::IniFormat).value("User").toString(),
                 QStringLiteral(R"({"micOffsetMs":12.0})"));

        // The status stays through a redrawing of the page.
        page->rebuild();
        QCOMPARE(page->calibrationStatus()->text(), QStringLiteral("No microphone was found"));
    }

    void theCalibrationsStatusFollowsTheLanguage()
    {
        struct Case {
            const char *stored; // the "User" document
            QString after;      // the status once the page is in German ("" hidden)
        };
        const Case cases[] = {
            {R"({"micOffsetMs":12.0})", QString::fromUtf8("Verzögerung: 12 ms")},
            {R"({})", QString()},
        };
        AudioEngine &engine = AudioEngine::instance();
        if (!engine.isInitialised()) {
            engine.initialise();
        }
        QVERIFY(engine.isInitialised());
        for (const Case &c : cases) {
            qInfo("%s", c.stored);
            IsolatedHome home;
            store("User", c.stored);
            auto settings = loadedSettings();
            auto page = shownPage(*settings);
            QTest::mouseClick(page->calibrateButton(), Qt::LeftButton);
            QCOMPARE(page->calibrationStatus()->text(), QStringLiteral("No microphone was found"));

            // The flag chooses German from its list.
            QComboBox *chooser = page->languageChooser();
            const int german = chooser->findText("Deutsch");
            QVERIFY(german > chooser->currentIndex());
            chooser->setFocus();
            QTest::keyClick(chooser, Qt::Key_Down);
            QTRY_VERIFY(chooser->view()->isVisible());
            for (int i = chooser->currentIndex(); i < german; ++i) {
                QTest::keyClick(chooser->view(), Qt::Key_Down);
            }
            QTest::keyClick(chooser->view(), Qt::Key_Return);
            QTRY_COMPARE(page->calibrateButton()->text(), QStringLiteral("Mikrofon kalibrieren"));
            // The English error goes; what the page says of the stored delay is said in German.
            QCOMPARE(page->calibrationStatus()->text(), c.after);
            QCOMPARE(page->calibrationStatus()->isVisibleTo(page.get()), !c.after.isEmpty());
        }
    }

    void aLevelIsStoredAtEveryStep()
    {
        IsolatedHome home;
        auto settings = loadedSettings();
        auto page = shownPage(*settings);
        QSlider *alto = page->levelSlider(1);
        QCOMPARE(alto->value(), 20);
        QCOMPARE(alto->maximum(), 100);
        QCOMPARE(page->levelLabel(1)->text(), QStringLiteral("20%"));
        alto->setFocus();
        for (int level = 21; level <= 100; ++level) {
            QTest::keyClick(alto, Qt::Key_Right);
            QCOMPARE(settings->settings->presets[0].instruments[1].soundLevel, double(level));
            // A pause in the middle of a drag reaches the store too, not only its end.
            if (level == 50) {
                QTRY_COMPARE(storedVoice(0, 1)["soundLevel"].toDouble(), 50.0);
            }
        }
        // The steps are written together, soon after the last one.
        QTRY_COMPARE(storedVoice(0, 1)["soundLevel"].toDouble(), 100.0);
        QCOMPARE(page->levelLabel(1)->text(), QStringLiteral("100%"));
        QTest::keyClick(alto, Qt::Key_Right);
        QCOMPARE(alto->value(), 100);
        // Written as a real, as every level the program writes.
        const QString raw = QSettings(preferencesStorePath(), QSettings::IniFormat).value("User").toString();
        QVERIFY2(raw.contains(R"("instrumentName":"Alto","choir":false,"piano":false,"mic":false,"soundLevel":100.0)"),
                 qPrintable(raw));
    }

    // The wheel turned over a level slider scrolls the page and changes no level; a slider that
    // was clicked takes the wheel. Every slider of the page, the accompaniment's too.
    void theWheelScrollsThePageOverTheLevels()
    {
        IsolatedHome home;
        auto settings = loadedSettings();
        auto page = shownPage(*settings);
        QScrollBar *bar = page->list()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QList<QSlider *> sliders;
        for (int voice = 0; page->levelSlider(voice); ++voice) {
            sliders << page->levelSlider(voice);
        }
        QVERIFY(page->accompanimentSlider());
        sliders << page->accompanimentSlider();
        QCOMPARE(sliders.size(), 5);
        for (QSlider *slider : sliders) {
            page->list()->ensureWidgetVisible(slider, 0, 0);
            const int level = slider->value();
            const int at = bar->value();
            // Towards the page's end, unless it is there already.
            const int notches = at < bar->maximum() ? -1 : 1;
            dialogs::turnWheel(slider, notches);
            QCOMPARE(slider->value(), level);
            QVERIFY2(bar->value() != at, qPrintable(slider->objectName()));
        }
        QTest::qWait(50);
        QCOMPARE(storedUser(), QJsonObject());

        QSlider *alto = page->levelSlider(1);
        page->list()->ensureWidgetVisible(alto, 0, 0);
        QTest::mouseClick(alto, Qt::LeftButton);
        QVERIFY(alto->hasFocus());
        const int clicked = alto->value();
        const int at = bar->value();
        dialogs::turnWheel(alto, 1);
        QVERIFY(alto->value() > clicked);
        QCOMPARE(settings->settings->presets[0].instruments[1].soundLevel, double(alto->value()));
        QCOMPARE(bar->value(), at);
    }

    void aLanguageRedrawsTheWholeWindow()
    {
        IsolatedHome home;
        auto window = homes::shownHome();
        auto *page = choose<SettingsPage>(*window, "Oppsett");
        QVERIFY(page);
        QCOMPARE(page->heading()->text(), QStringLiteral("Miscellaneous Info and Settings"));
        QCOMPARE(page->languageChooser()->currentText(), QStringLiteral("English"));
        Dictionary english;
        const QStringList englishTexts = {english.appTitle(),          english.settingsPageHeading(),
                                          english.settingsBrukernavn(), english.settingsGruppenavn(),
                                          english.settingsMakerUrl(),   english.settingsKor()};
        for (const QString &text : englishTexts) {
            QVERIFY2(shownTexts(window.get()).contains(text), qPrintable(text));
        }

        // One step down the chooser at a time, through all languages; each redraws everything.
        for (int i = 1; i < int(languages().size()); ++i) {
            const QString name = languages()[i].first;
            qInfo("language %s", qPrintable(name));
            QComboBox *chooser = page->languageChooser();
            chooser->setFocus();
            // Down on the closed chooser opens its list and changes nothing yet; the choice in the list does.
            const QString before = page->heading()->text();
            QTest::keyClick(chooser, Qt::Key_Down);
            QTRY_VERIFY(chooser->view()->isVisible());
            QCOMPARE(page->heading()->text(), before);
            QCOMPARE(chooser->currentIndex(), i - 1);
            QTest::keyClick(chooser->view(), Qt::Key_Down);
            QTest::keyClick(chooser->view(), Qt::Key_Return);
            Dictionary dict;
            dict.setDictionary(name);
            QTRY_COMPARE(page->heading()->text(), dict.settingsPageHeading());
            QCOMPARE(window->windowTitle(), dict.appTitle());
            QCOMPARE(window->contentPage(), page); // the same page, drawn anew
            QCOMPARE(page->languageChooser()->currentText(), name);
            QCOMPARE(page->languageChooser()->toolTip(), name);
            QCOMPARE(captionOf(page->userNameEdit()), dict.settingsBrukernavn());
            QCOMPARE(captionOf(page->groupNameEdit()), dict.settingsGruppenavn());
            QCOMPARE(captionOf(page->makerUrlEdit()), dict.settingsMakerUrl());
            QCOMPARE(page->presetChooser()->model().items[4].label, dict.settingsKor());
            const QStringList shown = shownTexts(window.get());
            for (const QString &text : englishTexts) {
                QVERIFY2(!shown.contains(text), qPrintable("still in English: " + text));
            }
            QTRY_COMPARE(storedUser()["language"].toString(), name);
        }
        QCOMPARE(page->heading()->text(), QString::fromUtf8("Övriga uppgifter och inställningar"));

        // The other pages come in the new language as well.
        auto *start = choose<ImagePage>(*window, "Tarvel");
        QVERIFY(start);
        QCOMPARE(start->subtitleLabel()->text(), QString::fromUtf8("Körtränare"));
    }

    void aVoiceSwitchedOffIsSilentOnTheNoteSheet()
    {
        IsolatedHome home;
        auto window = homes::shownHome();
        auto *page = choose<SettingsPage>(*window, "Oppsett");
        QVERIFY(page);
        // The choir preset with the alto switched off.
        QTest::mouseClick(page->presetChooser()->picture(4), Qt::LeftButton);
        QTest::mouseClick(page->pianoButton(1), Qt::LeftButton);
        QTRY_COMPARE(storedVoice(4, 1)["piano"].toBool(), false);

        QCOMPARE(waitOnEventLoop(window->openScore(dataPath("reading/satb_piano.xml")), 10000), true);
        QTRY_VERIFY(qobject_cast<NoteSheetPage *>(window->contentPage()));
        QCOMPARE(int(window->score.parts.size()), 4);
        for (const auto &part : window->score.parts) {
            qInfo("part %s", qPrintable(part->partName));
            const bool alto = part->instrument == Instrument::alt;
            QCOMPARE(part->soundIconColumn.active(), !alto);
        }

        // Played through, only what the preset says sounds: the alto only, in the Alto preset.
        auto *again = choose<SettingsPage>(*window, "Oppsett");
        QVERIFY(again);
        QTest::mouseClick(again->presetChooser()->picture(1), Qt::LeftButton);
        QTRY_COMPARE(storedUser()["currentPreset"].toString(), QStringLiteral("1"));
        QTemporaryDir out;
        const auto run = testsupport::runProgram({"--render-wav", dataPath("reading/satb_piano.xml"),
                                                  out.filePath("alto.wav"), "--events", out.filePath("alto.json")});
        QVERIFY2(run.finished && run.code == 0, qPrintable(run.err));
        QFile events(out.filePath("alto.json"));
        QVERIFY(events.open(QIODevice::ReadOnly));
        QStringList samples;
        for (const QJsonValue &event : QJsonDocument::fromJson(events.readAll()).array()) {
            // Each note sounds at its own pitch (and as a layer an octave up at half speed).
            if (event.toObject()["speed"].toDouble() == 1.0) {
                samples << event.toObject()["sample"].toString();
            }
        }
        // The fixture's alto sings A4 and B4; no other part has them.
        QCOMPARE(samples, QStringList({"piano/A4", "piano/B4"}));
    }

    // Each preset has the accompaniment's row after its voices: off at first, except in the choir
    // preset, where it sounds softly; its switch and level are stored in that preset, and the note
    // sheet plays with them.
    void theAccompanimentRowOfEachPreset()
    {
        IsolatedHome home;
        auto window = homes::shownHome();
        auto *page = choose<SettingsPage>(*window, "Oppsett");
        QVERIFY(page);
        for (int preset = 0; preset < 5; ++preset) {
            QTest::mouseClick(page->presetChooser()->picture(preset), Qt::LeftButton);
            QVERIFY(page->accompanimentName());
            QCOMPARE(page->accompanimentName()->text(), shownText(TextKey::accompaniment));
            QCOMPARE(page->accompanimentPianoButton()->property("sounding").toBool(), preset == 4);
            QCOMPARE(page->accompanimentSlider()->value(), 30);
            QCOMPARE(page->accompanimentLevelLabel()->text(), QStringLiteral("30%"));
            QVERIFY(!page->voiceName(4)); // the voices stay four
        }
        // The choir preset: the level moved to 45 is stored in it.
        page->accompanimentSlider()->setValue(45);
        QCOMPARE(window->userSettings.settings->presets[4].accompaniment.soundLevel, 45.0);
        QTRY_COMPARE(storedUser()["presets"].toArray().at(4).toObject()["accompaniment"].toObject()["soundLevel"].toDouble(),
                     45.0);

        // The note sheet plays a song with piano with the accompaniment on, at that level.
        QCOMPARE(waitOnEventLoop(window->openScore(dataPath("reading/two_voices_piano.xml")), 10000), true);
        QTRY_VERIFY(qobject_cast<NoteSheetPage *>(window->contentPage()));
        auto *sheet = qobject_cast<NoteSheetPage *>(window->contentPage());
        QCOMPARE(int(window->score.accompaniment.size()), 1);
        QVERIFY(accompanimentSounding(window->score));
        QVERIFY(sheet->scoreView());
        QVERIFY(!sheet->scoreView()->accompanimentRow()); // with the sound icons only
        sheet->toggleSoundIcons();
        QTRY_VERIFY(sheet->scoreView()->accompanimentRow());
        QWidget *row = sheet->scoreView()->accompanimentRow();
        auto *slider = row->findChild<QSlider *>("accompanimentLevel");
        QVERIFY(slider);
        QCOMPARE(slider->value(), 45);
        // Moved under the sound icons, it is the preset's level.
        slider->setValue(20);
        QCOMPARE(window->userSettings.settings->presets[4].accompaniment.soundLevel, 20.0);
        QTRY_COMPARE(storedUser()["presets"].toArray().at(4).toObject()["accompaniment"].toObject()["soundLevel"].toDouble(),
                     20.0);
        // Switched off there, the score's accompaniment is silent; the preset keeps its switch.
        auto *sound = row->findChild<QToolButton *>("accompanimentSound");
        QVERIFY(sound && sound->isChecked());
        QTest::mouseClick(sound, Qt::LeftButton);
        QVERIFY(!accompanimentSounding(window->score));
        QVERIFY(window->userSettings.settings->presets[4].accompaniment.piano);

        // Switched off in the preset, a new visit to the note sheet starts without it.
        auto *again = choose<SettingsPage>(*window, "Oppsett");
        QVERIFY(again);
        QCOMPARE(again->accompanimentSlider()->value(), 20);
        QTest::mouseClick(again->accompanimentPianoButton(), Qt::LeftButton);
        QVERIFY(!again->accompanimentPianoButton()->property("sounding").toBool());
        QTRY_COMPARE(storedUser()["presets"].toArray().at(4).toObject()["accompaniment"].toObject()["piano"].toBool(true),
                     false);
        setAccompanimentSounding(window->score, true);
        QVERIFY(choose<NoteSheetPage>(*window, "NoteArk"));
        QVERIFY(!accompanimentSounding(window->score));
    }

    void theShopButtonOpensTheMakersAddress()
    {
        IsolatedHome home;
        qputenv("CHOIR_TRAINER_MAKER_URL", "http://127.0.0.1:8123/choir/");
        auto settings = loadedSettings();
        auto page = shownPage(*settings);
        QVERIFY(page->shopButton()->toolTip().endsWith(QStringLiteral(": http://127.0.0.1:8123/choir")));

        // The real way out: QDesktopServices hands the address to whoever opens http addresses.
        Browser browser;
        QDesktopServices::setUrlHandler("http", &browser, "open");
        QTest::mouseClick(page->shopButton(), Qt::LeftButton);
        QDesktopServices::unsetUrlHandler("http");
        QCOMPARE(browser.opened, QList<QUrl>{QUrl("http://127.0.0.1:8123/choir")});
        QVERIFY(!visibleDialog("popUpAlert"));

        // A system that cannot open it: the alert, titled with the host.
        QList<QUrl> asked;
        SettingsPage::openInBrowser = [&](const QUrl &url) {
            asked << url;
            return false;
        };
        QTest::mouseClick(page->shopButton(), Qt::LeftButton);
        SettingsPage::openInBrowser = nullptr;
        QCOMPARE(asked.size(), 1);
        QDialog *alert = nullptr;
        QTRY_VERIFY((alert = visibleDialog("popUpAlert")) != nullptr);
        QStringList texts;
        for (QLabel *label : alert->findChildren<QLabel *>()) {
            texts << label->text();
        }
        QVERIFY2(texts.contains("127.0.0.1"), qPrintable(texts.join(" | ")));
        QVERIFY2(texts.contains("Could not launch http://127.0.0.1:8123/choir"), qPrintable(texts.join(" | ")));
        for (QPushButton *ok : alert->findChildren<QPushButton *>()) {
            QTest::mouseClick(ok, Qt::LeftButton);
        }
        QTRY_VERIFY(!visibleDialog("popUpAlert"));
        qunsetenv("CHOIR_TRAINER_MAKER_URL");
    }

    void theServerAddressIsStoredOnlyWhenItIsAWebAddress()
    {
        IsolatedHome home;
        auto settings = loadedSettings();
        auto page = shownPage(*settings);
        QCOMPARE(page->makerUrlEdit()->text(), QString());
        QCOMPARE(page->makerUrlEdit()->placeholderText(), QStringLiteral("https://choirtrainer.example.org"));
        QVERIFY(page->makerUrlMessage()->isHidden());

        struct Case {
            QString typed;
            bool accepted;
            QString inUse; // makerUrl() afterwards
        };
        const Case cases[] = {
            {"https://choir.example.net/", true, "https://choir.example.net"},
            {"ftp://choir.example.net", false, "https://choir.example.net"},
            {"choir.example.net", false, "https://choir.example.net"},
            {"http://", false, "https://choir.example.net"},
            {"file:///etc/passwd", false, "https://choir.example.net"},
            {"http://127.0.0.1:8080", true, "http://127.0.0.1:8080"},
            {"", true, "https://choirtrainer.example.org"},
        };
        for (const Case &c : cases) {
            qInfo("typed \"%s\"", qPrintable(c.typed));
            typeInto(page->makerUrlEdit(), c.typed);
            QTest::keyClick(page->makerUrlEdit(), Qt::Key_Tab); // the focus leaves the field
            QCOMPARE(makerUrl(), c.inUse);
            QCOMPARE(page->makerUrlMessage()->isHidden(), c.accepted);
            if (!c.accepted) {
                QCOMPARE(page->makerUrlMessage()->text(), Dictionary().settingsMakerUrlRefused() + c.typed);
                QCOMPARE(page->makerUrlEdit()->text(), c.typed); // kept for mending
            } else {
                QVERIFY(page->shopButton()->toolTip().endsWith(QStringLiteral(": ") + c.inUse));
            }
        }

        // Set in the environment, the address there wins, and the page says so.
        store("makerUrl", "https://choir.example.net");
        qputenv("CHOIR_TRAINER_MAKER_URL", "http://127.0.0.1:9000");
        auto withEnvironment = shownPage(*settings);
        QCOMPARE(withEnvironment->makerUrlEdit()->text(), QStringLiteral("https://choir.example.net"));
        QVERIFY(!withEnvironment->makerUrlMessage()->isHidden());
        QCOMPARE(withEnvironment->makerUrlMessage()->text(),
                 Dictionary().settingsMakerUrlFromEnvironment() + "http://127.0.0.1:9000");
        QCOMPARE(makerUrl(), QStringLiteral("http://127.0.0.1:9000"));
        qunsetenv("CHOIR_TRAINER_MAKER_URL");
    }
};

UI_TEST_MAIN(SettingsPageTest, "settings_page_test")
#include "settings_page_test.moc"

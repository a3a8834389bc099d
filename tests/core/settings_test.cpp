// The two stored documents: what a first start writes, how stored documents
// are read (and refused), the store itself, and the unreadable-document case.
#include "core/settings/settings.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

// Readable failure messages for texts.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

using testsupport::IsolatedHome;
using testsupport::LogCapture;

namespace {

// processEvents below needs a QCoreApplication, and this makes sure one exists.
QCoreApplication &app() { return testsupport::coreApp(); }

// Runs the event loop until the future is done (the store work happens there).
void waitFor(QFuture<void> future)
{
    app();
    QElapsedTimer timer;
    timer.start();
    // Runs the event loop in slices of up to 20 ms for at most ten seconds, since saving and
    // loading only finish there.
    while (!future.isFinished() && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(future.isFinished()) << "the settings work never ran on the event loop";
}

// Reads a fixture as UTF-8. A file that cannot be opened is reported, and its empty text then
// makes the comparisons fail.
QString fixture(const QString &name)
{
    QFile file(testsupport::dataPath("settings/" + name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

// The QSettings object is destroyed at the end of the function, which writes the value to the INI
// file before the settings code opens it.
void store(const QString &key, const QString &text)
{
    QSettings settings(preferencesStorePath(), QSettings::IniFormat);
    settings.setValue(key, text);
}

// A missing key gives an invalid QVariant, whose toString() is "". The checks for an absent value
// rely on that.
QVariant stored(const QString &key) { return QSettings(preferencesStorePath(), QSettings::IniFormat).value(key); }

QStringList storedKeys() { return QSettings(preferencesStorePath(), QSettings::IniFormat).allKeys(); }

// Starts a fresh UserSettings, as a new program run would, and waits until it has read the store.
std::unique_ptr<UserSettings> loaded()
{
    auto settings = std::make_unique<UserSettings>();
    waitFor(settings->loadUserSettings());
    return settings;
}

// The expected level and piano flag of one voice in a preset.
struct Voice {
    double level;
    bool sounding;
};

// Checks that a preset has the four voices in fixed order, Soprano, Alto, Tenor, Basso. Choir and
// mic are off in every preset these tests build from defaults.
void expectPreset(const Preset &preset, const QString &name, std::array<Voice, 4> voices)
{
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(preset.name, name);
    ASSERT_EQ(preset.instruments.size(), 4);
    const char *names[] = {"Soprano", "Alto", "Tenor", "Basso"};
    for (int i = 0; i < 4; ++i) {
        const InstrumentGroup &group = preset.instruments[i];
        EXPECT_EQ(group.instrumentName, names[i]);
        EXPECT_EQ(group.soundLevel, voices[i].level) << names[i];
        EXPECT_EQ(group.piano, voices[i].sounding) << names[i];
        EXPECT_FALSE(group.choir);
        EXPECT_FALSE(group.mic);
    }
}

} // namespace

TEST(UserSettingsStore, FirstStartWritesTheDefaultDocumentsByteForByte)
{
    IsolatedHome home;
    auto settings = loaded();
    ASSERT_TRUE(settings->settings);
    ASSERT_TRUE(settings->musicStoreSettings);
    // Nothing was stored yet, so there is no stored User text.
    EXPECT_FALSE(settings->userSettingsJson.has_value());
    EXPECT_EQ(settings->settings->userName, "Guest");
    EXPECT_EQ(settings->settings->groupName, "Chorus Testus");
    EXPECT_EQ(settings->settings->language, "English");
    EXPECT_EQ(settings->settings->currentPreset, 0);

    // Each single-voice preset sounds its own voice at 100 with piano and leaves the other three
    // off at 20. The Choir preset sounds all four.
    const Voice on{100.0, true}, off{20.0, false};
    const auto &presets = settings->settings->presets;
    ASSERT_EQ(presets.size(), 5);
    expectPreset(presets[0], "Soprano", {on, off, off, off});
    expectPreset(presets[1], "Alto", {off, on, off, off});
    expectPreset(presets[2], "Tenor", {off, off, on, off});
    expectPreset(presets[3], "Basso", {off, off, off, on});
    expectPreset(presets[4], "Choir", {on, on, on, on});

    waitFor(settings->saveSettings());
    // The saved documents must match the fixtures byte for byte, so changes to key order, spacing
    // or number format show up here.
    EXPECT_EQ(stored("User").toString(), fixture("first_start_User.json"));
    EXPECT_EQ(stored("MusicStore").toString(), fixture("first_start_MusicStore.json"));
}

TEST(UserSettingsStore, StoredDocumentsReadBackAndAreWrittenUnchanged)
{
    IsolatedHome home;
    store("User", fixture("roundtrip_User.json"));
    store("MusicStore", fixture("roundtrip_MusicStore.json"));
    auto settings = loaded();
    ASSERT_TRUE(settings->settings);
    const Settings &user = *settings->settings;
    // The name holds a quote, a semicolon and an equals sign, all special in INI text, to check
    // they survive the store unchanged.
    EXPECT_EQ(user.userName, QString::fromUtf8("Åse Ødegård, \"alt 2\"; a=b"));
    EXPECT_EQ(user.language, "Norsk");
    // The dictionary is chosen by the stored language, so the Norwegian choir word is what
    // settingsKor returns.
    EXPECT_EQ(user.dictionary.settingsKor(), "Kor") << "the dictionary follows the stored language";
    EXPECT_EQ(user.currentPreset, 3);
    EXPECT_EQ(user.presets[0].instruments[0].soundLevel, 55.5);
    EXPECT_EQ(user.presets[4].name, "Kor");
    const MusicStoreSettings &musicStore = *settings->musicStoreSettings;
    EXPECT_EQ(musicStore.selectedSourceIndex, 2);
    EXPECT_EQ(musicStore.selectedSubFolderIndex, 1);
    ASSERT_EQ(musicStore.items.size(), 2);
    // A backslashed path must come back with its backslashes as stored.
    EXPECT_EQ(musicStore.items[1].filePath, "C:\\noter\\kyrie.mxl");
    ASSERT_EQ(musicStore.webItems.size(), 1);

    waitFor(settings->saveSettings());
    // Loading and then saving must change nothing: the written text equals the fixture byte for
    // byte.
    EXPECT_EQ(stored("User").toString(), fixture("roundtrip_User.json"));
    EXPECT_EQ(stored("MusicStore").toString(), fixture("roundtrip_MusicStore.json"));

    // A second program run reads what the first one wrote.
    auto again = loaded();
    EXPECT_EQ(again->settings->userName, user.userName);
    EXPECT_EQ(again->musicStoreSettings->items, musicStore.items);
}

TEST(UserSettingsStore, SavedSoundLevelsKeepTheirDecimalPoint)
{
    IsolatedHome home;
    auto settings = loaded();
    // 73.0 and 0.0 are whole values, which a JSON writer could print as 73 and 0. The checks below
    // expect the ".0" form.
    settings->settings->presets[1].instruments[2].soundLevel = 73.0;
    settings->settings->presets[1].instruments[3].soundLevel = 0.0;
    waitFor(settings->saveSettings());
    const QString user = stored("User").toString();
    EXPECT_TRUE(user.contains("\"soundLevel\":73.0")) << user.toStdString();
    EXPECT_TRUE(user.contains("\"soundLevel\":0.0")) << user.toStdString();
    // 73 followed by a comma would be the whole-number form. The check requires that it never
    // appears.
    EXPECT_FALSE(user.contains("\"soundLevel\":73,")) << user.toStdString();
    auto again = loaded();
    EXPECT_EQ(again->settings->presets[1].instruments[2].soundLevel, 73.0);
    EXPECT_EQ(again->settings->presets[1].instruments[3].soundLevel, 0.0);
}

TEST(UserSettingsStore, SavesAskedForTogetherAreWrittenOnceWithTheLatestState)
{
    IsolatedHome home;
    auto settings = loaded();
    settings->settings->userName = "first";
    // Both saves are asked for before the event loop runs, so they should join into one write.
    QFuture<void> first = settings->saveSettings();
    settings->settings->userName = "second";
    QFuture<void> second = settings->saveSettings();
    // saveSettings only schedules the work, so nothing is written until the loop turns.
    EXPECT_FALSE(first.isFinished()) << "saving waits for the event loop";
    waitFor(second);
    EXPECT_TRUE(first.isFinished());
    // The first key of the written User document is userName. Its value shows which state was
    // written: the later one.
    EXPECT_TRUE(stored("User").toString().startsWith("{\"userName\":\"second\""));
}

TEST(UserSettingsStore, ADraggedSliderWritesTheStoreAFewTimesNotAtEveryStep)
{
    IsolatedHome home;
    auto settings = loaded();
    settings->settings->userName = "step 0";
    waitFor(settings->saveSettings());
    ASSERT_TRUE(stored("User").toString().startsWith("{\"userName\":\"step 0\""));
    // Steps of a drag, each on a turn of the event loop of its own, all within the spacing.
    QElapsedTimer clock;
    clock.start();
    QFuture<void> last;
    for (int step = 1; step <= 20; ++step) {
        settings->settings->userName = QStringLiteral("step %1").arg(step);
        last = settings->saveSettings();
        // Each step gets its own turn of the event loop, as a real slider would, so the saves are
        // not simply merged within one turn.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (clock.elapsed() < UserSettings::saveSpacingMs) {
        // Within the spacing the store must still hold the state from before the drag, meaning no
        // write happened during it.
        EXPECT_TRUE(stored("User").toString().startsWith("{\"userName\":\"step 0\""))
            << "written again before the spacing passed";
    }
    waitFor(last);
    // Once the last save finishes, the last step is written.
    EXPECT_TRUE(stored("User").toString().startsWith("{\"userName\":\"step 20\""));
}

TEST(UserSettingsStore, APendingSaveIsWrittenWhenTheSettingsGoAway)
{
    IsolatedHome home;
    {
        auto settings = loaded();
        settings->settings->userName = "last words";
        // The settings are destroyed at the end of the scope while a save is pending. The check
        // below expects that save to be written anyway.
        settings->saveSettings(); // the program ends before the event loop runs again
    }
    EXPECT_TRUE(stored("User").toString().startsWith("{\"userName\":\"last words\""));
}

TEST(UserSettingsStore, SavingBeforeTheLoadKeepsTheStoredDocuments)
{
    IsolatedHome home;
    store("User", fixture("roundtrip_User.json"));
    LogCapture log;
    UserSettings settings;
    // The settings were never loaded, so there is no state to write. The save must leave the
    // stored User text as it was and log the reason.
    waitFor(settings.saveSettings());
    EXPECT_EQ(stored("User").toString(), fixture("roundtrip_User.json"));
    EXPECT_TRUE(log.contains("saveSettings: ")) << log.lines().join('\n').toStdString();
}

TEST(UserSettingsStore, SavingClearsOtherKeysButKeepsTheMakerUrlAndKeptDocuments)
{
    IsolatedHome home;
    // An unknown key. Saving removes it, while makerUrl and the kept unreadable text survive next
    // to the two documents.
    store("stale", "left from an older version");
    store("makerUrl", "http://127.0.0.1:8080");
    store("User.unreadable", "{broken");
    auto settings = loaded();
    waitFor(settings->saveSettings());
    const QStringList keys = storedKeys();
    EXPECT_FALSE(keys.contains("stale"));
    EXPECT_TRUE(keys.contains("makerUrl"));
    EXPECT_EQ(stored("User.unreadable").toString(), "{broken");
    EXPECT_TRUE(keys.contains("User"));
    EXPECT_TRUE(keys.contains("MusicStore"));
}

// What was unreadable is started over with the defaults; the text itself stays in the store.
TEST(UserSettingsStore, AnUnreadableDocumentGivesTheDefaultsAndIsKept)
{
    struct Case {
        const char *name;
        // Each case stores its documents. userKept and musicStoreKept say which documents are
        // unreadable and so must be replaced by defaults and kept under their .unreadable key.
        const char *user;       // nullptr: not stored
        const char *musicStore; // nullptr: not stored
        bool userKept;
        bool musicStoreKept;
    };
    // selectedSourceIndex stored as the text "1" is valid and reads as 1.
    const char *validStore = "{\"lastFileLocation\":\"/x.xml\",\"selectedSourceIndex\":\"1\"}";
    // "null" is valid JSON but no object, so the whole music store document counts as unreadable.
    const Case cases[] = {
        {"user not JSON", "{\"userName\":\"Kari\",", validStore, true, false},
        {"user a list, not an object", "[{\"userName\":\"Kari\"}]", validStore, true, false},
        {"music store a text, not an object", "{\"userName\":\"Kari\"}", "\"selectedSourceIndex\"", false, true},
        {"both unreadable", "[1,2", "null", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedHome home;
        if (c.user) {
            store("User", c.user);
        }
        if (c.musicStore) {
            store("MusicStore", c.musicStore);
        }
        LogCapture log;
        auto settings = loaded();
        ASSERT_TRUE(settings->settings) << "the pages need settings";
        ASSERT_TRUE(settings->musicStoreSettings);
        if (c.userKept) {
            // An unreadable User document gives the first-start defaults, so userName is "Guest",
            // not the "" of a readable document that lacks the key.
            EXPECT_EQ(settings->settings->userName, "Guest");
            EXPECT_EQ(settings->settings->presets.size(), 5);
            EXPECT_EQ(stored("User.unreadable").toString(), c.user);
            EXPECT_TRUE(log.contains("\"User\" document cannot be read"));
        } else {
            EXPECT_EQ(settings->settings->userName, "Kari");
            // A document that reads well is never copied aside.
            EXPECT_FALSE(storedKeys().contains("User.unreadable"));
        }
        if (c.musicStoreKept) {
            EXPECT_EQ(settings->musicStoreSettings->lastFileLocation, "");
            EXPECT_EQ(stored("MusicStore.unreadable").toString(), c.musicStore);
            EXPECT_TRUE(log.contains("\"MusicStore\" document cannot be read"));
        } else {
            EXPECT_EQ(settings->musicStoreSettings->lastFileLocation, "/x.xml");
            EXPECT_EQ(settings->musicStoreSettings->selectedSourceIndex, 1);
        }
        // The next save replaces the document but not the kept text.
        waitFor(settings->saveSettings());
        // After the defaults are saved, another load must not disturb the kept text. The User
        // document is then exactly the first-start document.
        auto again = loaded();
        if (c.userKept) {
            EXPECT_EQ(stored("User.unreadable").toString(), c.user);
            EXPECT_EQ(stored("User").toString(), fixture("first_start_User.json"));
        }
        if (c.musicStoreKept) {
            EXPECT_EQ(stored("MusicStore.unreadable").toString(), c.musicStore);
        }
    }
}

TEST(UserSettingsStore, ADifferentUnreadableDocumentDoesNotOverwriteAnEarlierOne)
{
    IsolatedHome home;
    // The first unreadable text goes to User.unreadable.
    store("User", "{first");
    loaded();
    // A different unreadable text must not replace it, so it takes the next key,
    // User.unreadable.2.
    store("User", "{second");
    loaded();
    store("User", "{first"); // the same text again needs no new key
    loaded();
    // So the keys end as "{first" under User.unreadable and "{second" under .unreadable.2, with no
    // third key.
    EXPECT_EQ(stored("User.unreadable").toString(), "{first");
    EXPECT_EQ(stored("User.unreadable.2").toString(), "{second");
    EXPECT_FALSE(storedKeys().contains("User.unreadable.3"));
}

TEST(UserSettingsStore, LoadingLogsTheOpeningOfTheStore)
{
    IsolatedHome home;
    LogCapture log;
    loaded();
    EXPECT_TRUE(log.contains("loadUserSettings: opening the preferences store"));
    EXPECT_TRUE(log.contains("loadUserSettings: the preferences store is open"));
}

TEST(UserSettingsStore, TheStoreLivesUnderTheConfigFolder)
{
    IsolatedHome home;
    // IsolatedHome points the config folder into its own home, so the store path can be checked
    // exactly.
    EXPECT_EQ(preferencesStorePath(), home.home() + "/config/choir-trainer/choir-trainer.ini");
    auto settings = loaded();
    waitFor(settings->saveSettings());
    EXPECT_TRUE(QFile::exists(preferencesStorePath()));
}

TEST(MakerUrl, EnvironmentBeatsStoreBeatsDefault)
{
    IsolatedHome home;
    // The variable belongs to the whole process, so each test that sets it clears it before and
    // after.
    qunsetenv("CHOIR_TRAINER_MAKER_URL");
    EXPECT_EQ(makerUrl(), "https://choirtrainer.example.org");
    store("makerUrl", "https://choir.example.net/");
    // One trailing slash is dropped from the stored address.
    EXPECT_EQ(makerUrl(), "https://choir.example.net");
    qputenv("CHOIR_TRAINER_MAKER_URL", "http://127.0.0.1:8123//");
    // The environment wins over the store, and several trailing slashes are all dropped.
    EXPECT_EQ(makerUrl(), "http://127.0.0.1:8123");
    qunsetenv("CHOIR_TRAINER_MAKER_URL");
}

TEST(MakerUrl, OnlyWebAddressesWithAServerAreStored)
{
    IsolatedHome home;
    qunsetenv("CHOIR_TRAINER_MAKER_URL");
    struct Case {
        const char *typed;
        bool accepted;
        const char *stored; // what the store holds afterwards ("" when nothing)
    };
    const Case cases[] = {
        {"https://choir.example.net/", true, "https://choir.example.net"},
        {"  http://127.0.0.1:8080/noter//  ", true, "http://127.0.0.1:8080/noter"},
        {"HTTPS://Choir.Example.net", true, "HTTPS://Choir.Example.net"},
        {"ftp://choir.example.net", false, "HTTPS://Choir.Example.net"},
        {"choir.example.net", false, "HTTPS://Choir.Example.net"},
        {"http://", false, "HTTPS://Choir.Example.net"},
        {"file:///etc/passwd", false, "HTTPS://Choir.Example.net"},
        {"javascript:alert(1)", false, "HTTPS://Choir.Example.net"},
        {"https://choir.example.net/?folder=x", false, "HTTPS://Choir.Example.net"},
        {"http://exa mple.org", false, "HTTPS://Choir.Example.net"},
        {"", true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // storeMakerUrl returns a problem text, empty when the address was accepted. A refused
        // address leaves the previously stored one in place, as the expected stored values of the
        // cases show.
        const QString problem = storeMakerUrl(c.typed);
        EXPECT_EQ(problem.isEmpty(), c.accepted) << problem.toStdString();
        // Storing "" removes the address; as an address it is refused.
        EXPECT_EQ(makerUrlProblem(c.typed).isEmpty(), c.accepted && *c.typed != '\0');
        EXPECT_EQ(stored("makerUrl").toString(), QString(c.stored));
        EXPECT_EQ(storedMakerUrl(), QString(c.stored));
        // An empty store falls back to the built-in default address.
        EXPECT_EQ(makerUrl(), QString(*c.stored ? c.stored : "https://choirtrainer.example.org"));
    }
    // Here "" is refused as an address, even though storeMakerUrl accepts it as removing the
    // address.
    EXPECT_FALSE(makerUrlProblem("").isEmpty()) << "an empty text is no address";
}

TEST(MakerUrl, AHandEditedStoreCannotSendTheSourcesElsewhere)
{
    IsolatedHome home;
    qunsetenv("CHOIR_TRAINER_MAKER_URL");
    LogCapture log;
    // The scheme of a hand-written value is checked when the store is read: the value is ignored,
    // the default is used, and the reason is logged.
    store("makerUrl", "file:///home/kari/");
    EXPECT_EQ(storedMakerUrl(), "");
    EXPECT_EQ(makerUrl(), "https://choirtrainer.example.org");
    EXPECT_TRUE(log.contains("makerUrl: the stored address is not used"));
}

TEST(MakerUrl, TheEnvironmentWinsOverTheStoredAddress)
{
    IsolatedHome home;
    EXPECT_EQ(storeMakerUrl("https://choir.example.net"), "");
    qputenv("CHOIR_TRAINER_MAKER_URL", "http://127.0.0.1:9000");
    // makerUrlFromEnvironment says whether the environment is supplying the address right now.
    EXPECT_TRUE(makerUrlFromEnvironment());
    EXPECT_EQ(makerUrl(), "http://127.0.0.1:9000");
    // The environment only overrides the stored address; it does not replace it in the store.
    EXPECT_EQ(storedMakerUrl(), "https://choir.example.net");
    qunsetenv("CHOIR_TRAINER_MAKER_URL");
    EXPECT_FALSE(makerUrlFromEnvironment());
    EXPECT_EQ(makerUrl(), "https://choir.example.net");
    // A save of the settings keeps it.
    auto settings = loaded();
    waitFor(settings->saveSettings());
    EXPECT_EQ(storedMakerUrl(), "https://choir.example.net");
}

TEST(SettingsJson, ReadingRules)
{
    struct Case {
        const char *name;
        const char *json;
        std::function<void(Settings &)> check; // after checkPresetsAndInstruments
    };
    const std::string fourVoices = R"([{"instrumentName":"Soprano","soundLevel":55.0},{"instrumentName":"Alto"},)"
                                   R"({"instrumentName":"Tenor"},{"instrumentName":"Basso"}])";
    // Builds a JSON list of count presets named P0, P1 and so on, each with the same voices text.
    auto presets = [&](int count, const std::string &voices) {
        std::string out = "[";
        for (int i = 0; i < count; ++i) {
            out += std::string(i ? "," : "") + R"({"name":"P)" + std::to_string(i) + R"(","instruments":)" + voices + "}";
        }
        return out + "]";
    };
    const std::string five = presets(5, fourVoices);
    // Deliberately left open: a case text not starting with "{" supplies the rest. For example,
    // "}" closes the object with its five presets, and ,"currentPreset":"7"} adds one key first.
    const std::string withPresets = R"({"userName":"Kari","presets":)" + five;
    const Case cases[] = {
        {"empty object: defaults of a read document", "{}",
         [](Settings &s) {
             EXPECT_EQ(s.userName, "");
             EXPECT_EQ(s.groupName, "");
             EXPECT_EQ(s.language, "English");
             EXPECT_EQ(s.currentPreset, 0);
             EXPECT_EQ(s.presets.size(), 5);
         }},
        {"nulls count as missing", R"({"userName":null,"language":null,"currentPreset":null,"presets":null})",
         [](Settings &s) {
             EXPECT_EQ(s.userName, "");
             EXPECT_EQ(s.language, "English");
             EXPECT_EQ(s.currentPreset, 0);
         }},
        {"repeats played as written unless stored off", "{}", [](Settings &s) { EXPECT_TRUE(s.playAsWritten); }},
        {"straight through kept", R"({"playAsWritten":false})", [](Settings &s) { EXPECT_FALSE(s.playAsWritten); }},
        {"fermatas held unless stored off", "{}", [](Settings &s) { EXPECT_TRUE(s.holdFermatas); }},
        {"fermatas in time kept", R"({"holdFermatas":false})", [](Settings &s) { EXPECT_FALSE(s.holdFermatas); }},
        {"currentPreset as text", R"(,"currentPreset":"3"})", [](Settings &s) { EXPECT_EQ(s.currentPreset, 3); }},
        {"currentPreset as number", R"(,"currentPreset":2})", [](Settings &s) { EXPECT_EQ(s.currentPreset, 2); }},
        {"currentPreset out of range", R"(,"currentPreset":"7"})", [](Settings &s) { EXPECT_EQ(s.currentPreset, 0); }},
        {"currentPreset negative", R"(,"currentPreset":"-1"})", [](Settings &s) { EXPECT_EQ(s.currentPreset, 0); }},
        {"currentPreset not a number", R"(,"currentPreset":"x"})", [](Settings &s) { EXPECT_EQ(s.currentPreset, 0); }},
        {"currentPreset a whole real", R"(,"currentPreset":3.0})", [](Settings &s) { EXPECT_EQ(s.currentPreset, 3); }},
        {"five presets are kept", "}",
         [](Settings &s) {
             EXPECT_EQ(s.userName, "Kari");
             EXPECT_EQ(s.presets[0].name, "P0");
             EXPECT_EQ(s.presets[0].instruments[0].soundLevel, 55.0);
             // Missing voice values: sounding at 20, not choir, no mic, and no preset rule.
             EXPECT_TRUE(s.presets[0].instruments[1].piano);
             EXPECT_EQ(s.presets[0].instruments[1].soundLevel, 20.0);
             EXPECT_FALSE(s.presets[0].instruments[1].choir);
             EXPECT_FALSE(s.presets[0].instruments[1].mic);
         }},
        {"a document from before the accompaniment: off, and soft in the choir preset", "}",
         [](Settings &s) {
             for (int i = 0; i < 5; ++i) {
                 SCOPED_TRACE(i);
                 // A document without accompaniment gives piano only in the choir preset, at the
                 // soft level, in every preset.
                 EXPECT_EQ(s.presets[i].accompaniment.piano, i == Settings::choirPresetIndex);
                 EXPECT_EQ(s.presets[i].accompaniment.soundLevel, Preset::softAccompanimentLevel);
                 EXPECT_FALSE(s.presets[i].accompaniment.mic);
             }
         }},
        {"a stored accompaniment is kept, without a microphone",
         R"({"presets":[{"name":"P0","instruments":[],"accompaniment":{"piano":true,"mic":true,"soundLevel":45.0}},)"
         R"({"name":"P1","instruments":[]},{"name":"P2","instruments":[]},{"name":"P3","instruments":[]},)"
         R"({"name":"P4","instruments":[],"accompaniment":{"piano":false,"soundLevel":10.0}}]})",
         [](Settings &s) {
             EXPECT_TRUE(s.presets[0].accompaniment.piano);
             EXPECT_EQ(s.presets[0].accompaniment.soundLevel, 45.0);
             EXPECT_FALSE(s.presets[0].accompaniment.mic);
             EXPECT_FALSE(s.presets[1].accompaniment.piano);
             EXPECT_FALSE(s.presets[4].accompaniment.piano);
             EXPECT_EQ(s.presets[4].accompaniment.soundLevel, 10.0);
             // The voices of those presets were unreadable (none): they take the defaults, the accompaniment stays.
             EXPECT_EQ(s.presets[0].instruments.size(), 4);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Builds the text to read: a case starting with "{" is a whole document, anything else is
        // appended to withPresets.
        const std::string text = c.json[0] == '{' ? std::string(c.json) : withPresets + c.json;
        Settings settings = Settings::fromJson(Json::parse(text));
        // Presets are filled up and corrected only in this step, so the checks see the settings as
        // the program would use them.
        settings.checkPresetsAndInstruments();
        c.check(settings);
    }
}

TEST(SettingsJson, TheAccompanimentIsStoredOnlyWhereItDiffersFromItsDefault)
{
    Settings settings;
    settings.checkPresetsAndInstruments();
    // Lists, for each written preset, whether it carries an accompaniment key.
    const auto storedIn = [](const Json &json) {
        std::vector<bool> out;
        for (const Json &preset : json.at("presets")) {
            out.push_back(preset.contains("accompaniment"));
        }
        return out;
    };
    // The defaults write nothing new: a document stays as it was before the accompaniment.
    EXPECT_EQ(storedIn(settings.toJson()), std::vector<bool>(5, false));
    settings.presets[1].accompaniment.piano = true;
    settings.presets[1].accompaniment.soundLevel = 55.0;
    settings.presets[4].accompaniment.piano = false;
    const Json json = settings.toJson();
    // Only preset 1, now sounding at 55, and the choir preset, now silent, differ from their
    // defaults, so only they store an accompaniment.
    EXPECT_EQ(storedIn(json), (std::vector<bool>{false, true, false, false, true}));
    // The level is written with its decimal point, like the voice levels.
    EXPECT_EQ(json.at("presets").at(1).at("accompaniment").at("soundLevel").dump(), "55.0");
    Settings again = Settings::fromJson(json);
    again.checkPresetsAndInstruments();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(again.presets[i].accompaniment.piano, settings.presets[i].accompaniment.piano);
        EXPECT_EQ(again.presets[i].accompaniment.soundLevel, settings.presets[i].accompaniment.soundLevel);
    }
}

TEST(SettingsJson, TheOrderOfPlayIsStoredOnlyWhenStraightThrough)
{
    Settings settings;
    settings.checkPresetsAndInstruments();
    // As written is the default: the document stays as it was before the switch existed.
    EXPECT_FALSE(settings.toJson().contains("playAsWritten"));
    settings.playAsWritten = false;
    const Json json = settings.toJson();
    ASSERT_TRUE(json.contains("playAsWritten"));
    EXPECT_EQ(json.at("playAsWritten"), false);
    EXPECT_FALSE(Settings::fromJson(json).playAsWritten);
    // A stored text where a flag belongs is refused by the strict reader.
    EXPECT_THROW(Settings::fromJson(Json::parse(R"({"playAsWritten":"no"})")), std::runtime_error);
}

TEST(SettingsJson, FermataHoldsAreStoredOnlyWhenOff)
{
    Settings settings;
    settings.checkPresetsAndInstruments();
    EXPECT_FALSE(settings.toJson().contains("holdFermatas"));
    settings.holdFermatas = false;
    const Json json = settings.toJson();
    ASSERT_TRUE(json.contains("holdFermatas"));
    EXPECT_EQ(json.at("holdFermatas"), false);
    EXPECT_FALSE(Settings::fromJson(json).holdFermatas);
    EXPECT_THROW(Settings::fromJson(Json::parse(R"({"holdFermatas":1})")), std::runtime_error);
}

namespace {

// A User document of five presets of four voices; the first preset's voices carry these "mic" values
// (-1: no "mic" at all).
std::string documentWithMics(std::array<int, 4> mics, const std::string &extra = "")
{
    // Voices are named V0 to V3 in all five presets. Only the first preset's voices get a mic key,
    // and only where the value is not -1.
    std::string presets;
    for (int p = 0; p < 5; ++p) {
        std::string voices;
        for (int v = 0; v < 4; ++v) {
            std::string voice = R"({"instrumentName":"V)" + std::to_string(v) + "\"";
            if (p == 0 && mics[v] >= 0) {
                voice += std::string(R"(,"mic":)") + (mics[v] ? "true" : "false");
            }
            voices += (v ? "," : "") + voice + "}";
        }
        presets += std::string(p ? "," : "") + R"({"name":"P)" + std::to_string(p) + R"(","instruments":[)" + voices +
                   "]}";
    }
    // extra is inserted inside the top object after the presets, so it must start with a comma.
    return R"({"presets":[)" + presets + "]" + extra + "}";
}

std::array<bool, 4> mics(const Preset &preset)
{
    std::array<bool, 4> out{};
    // Stops at the preset's real size, so a missing voice reads as false.
    for (int v = 0; v < 4 && v < preset.instruments.size(); ++v) {
        out[v] = preset.instruments[v].mic;
    }
    return out;
}

} // namespace

TEST(SettingsJson, AStoredPresetKeepsAtMostOneMicVoice)
{
    struct Case {
        const char *name;
        std::array<int, 4> stored;
        int micVoice;
    };
    const Case cases[] = {
        {"none stored", {-1, -1, -1, -1}, -1},
        {"all off", {0, 0, 0, 0}, -1},
        {"one on", {0, 0, 1, 0}, 2},
        {"the last on", {0, 0, 0, 1}, 3},
        {"two on: the first keeps it", {0, 1, 0, 1}, 1},
        {"all on: the first keeps it", {1, 1, 1, 1}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The correction to one mic voice happens in this read and the following check. The
        // expected micVoice is the first voice that was stored on.
        Settings settings = Settings::fromJson(Json::parse(documentWithMics(c.stored)));
        settings.checkPresetsAndInstruments();
        const Preset &preset = settings.presets[0];
        EXPECT_EQ(preset.micVoice(), c.micVoice);
        for (int v = 0; v < 4; ++v) {
            EXPECT_EQ(preset.instruments[v].mic, v == c.micVoice) << "voice " << v;
        }
        // What is written again holds the one voice.
        const Json written = settings.toJson().at("presets").at(0).at("instruments");
        int on = 0;
        for (const Json &voice : written) {
            // Every written voice must have a mic key, true or false, or at() throws.
            on += voice.at("mic").get<bool>() ? 1 : 0;
        }
        EXPECT_EQ(on, c.micVoice >= 0 ? 1 : 0);
        EXPECT_EQ(settings.presets[1].micVoice(), -1) << "the other presets are their own";
    }
}

TEST(Preset, SetMicVoiceLeavesOneVoiceListening)
{
    struct Case {
        const char *name;
        int before; // micVoice before
        int set;
        std::array<bool, 4> after;
    };
    const Case cases[] = {
        {"on from none", -1, 1, {false, true, false, false}},
        {"moved to another voice", 1, 3, {false, false, false, true}},
        {"the same again", 2, 2, {false, false, true, false}},
        {"off with -1", 2, -1, {false, false, false, false}},
        {"a voice that is not there: off", 0, 4, {false, false, false, false}},
        {"below -1: off", 3, -7, {false, false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Default Alto voices built without a dictionary, so no choir rule applies.
        Preset preset(QStringLiteral("Alto"), Preset::defaultInstruments(nullptr, QStringLiteral("Alto")));
        preset.setMicVoice(c.before);
        // A starting voice of 4 is out of range and would leave the mic off, so it is skipped as a
        // setup.
        ASSERT_EQ(preset.micVoice(), c.before < 4 ? c.before : -1);
        preset.setMicVoice(c.set);
        EXPECT_EQ(mics(preset), c.after);
        // Only 0 to 3 names a voice; anything else turns the mic off.
        EXPECT_EQ(preset.micVoice(), c.set >= 0 && c.set < 4 ? c.set : -1);
    }
}

TEST(SettingsJson, TheMicOffsetIsStoredOnlyWhenNotZero)
{
    Settings settings;
    settings.checkPresetsAndInstruments();
    // No calibration yet: the document stays as it was before calibration existed.
    EXPECT_FALSE(settings.toJson().contains("micOffsetMs"));
    EXPECT_EQ(Settings::fromJson(Json::parse("{}")).micOffsetMs, 0.0);
    EXPECT_EQ(Settings::fromJson(Json::parse(R"({"micOffsetMs":null})")).micOffsetMs, 0.0);

    for (const double offset : {37.0, -12.5, 0.25, 1000.0, -1000.0}) {
        SCOPED_TRACE(offset);
        settings.micOffsetMs = offset;
        const Json json = settings.toJson();
        ASSERT_TRUE(json.contains("micOffsetMs"));
        // Whole offsets such as 1000.0 must still be written as reals, so the read-back is exact.
        EXPECT_TRUE(json.at("micOffsetMs").is_number_float());
        EXPECT_EQ(Settings::fromJson(Json::parse(json.dump())).micOffsetMs, offset);
    }
    // A whole number is a delay as well.
    EXPECT_EQ(Settings::fromJson(Json::parse(R"({"micOffsetMs":40})")).micOffsetMs, 40.0);

    struct Refused {
        const char *json;
        const char *error;
    };
    const Refused refused[] = {
        {R"({"micOffsetMs":"37"})", "Settings.fromJson : \"micOffsetMs\" is not a number"},
        {R"({"micOffsetMs":true})", "Settings.fromJson : \"micOffsetMs\" is not a number"},
        {R"({"micOffsetMs":[37.0]})", "Settings.fromJson : \"micOffsetMs\" is not a number"},
        {R"({"micOffsetMs":1000.5})", "Settings.fromJson : \"micOffsetMs\" is not between -1000 and 1000"},
        {R"({"micOffsetMs":-1e300})", "Settings.fromJson : \"micOffsetMs\" is not between -1000 and 1000"},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.json);
        try {
            Settings::fromJson(Json::parse(r.json));
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), r.error);
        }
    }
}

TEST(UserSettingsStore, TheMicVoiceAndOffsetReadBackInTheNextRun)
{
    IsolatedHome home;
    {
        auto first = loaded();
        first->settings->presets[2].setMicVoice(1);
        first->settings->micOffsetMs = 37.0;
        waitFor(first->saveSettings());
    }
    const Json user = Json::parse(stored("User").toString().toStdString());
    // The saved User text holds the offset and, in preset 2, mic on for voice 1 and off for voice
    // 0.
    EXPECT_EQ(user.at("micOffsetMs"), 37.0);
    EXPECT_EQ(user.at("presets").at(2).at("instruments").at(1).at("mic"), true);
    EXPECT_EQ(user.at("presets").at(2).at("instruments").at(0).at("mic"), false);

    auto again = loaded();
    EXPECT_EQ(again->settings->micOffsetMs, 37.0);
    EXPECT_EQ(again->settings->presets[2].micVoice(), 1);
    for (const int p : {0, 1, 3, 4}) {
        EXPECT_EQ(again->settings->presets[p].micVoice(), -1) << p;
    }

    // An unreadable offset takes its default alone; the stored text is kept whole.
    store("User", QString::fromStdString(documentWithMics({0, 1, 0, 0}, R"(,"micOffsetMs":"late")")));
    auto refused = loaded();
    EXPECT_EQ(refused->settings->micOffsetMs, 0.0);
    EXPECT_EQ(refused->settings->presets[0].name, "P0") << "the presets read well";
    EXPECT_EQ(refused->settings->presets[0].micVoice(), 1);
    EXPECT_TRUE(storedKeys().contains("User.unreadable"));
    // Only the user part is reported, since the bad value is outside the presets.
    EXPECT_EQ(refused->takeReadResets().parts, QList<SettingsPart>({SettingsPart::user}));
}

TEST(SettingsJson, WrongNumbersOfPresetsOrVoicesAreReplacedByDefaults)
{
    const std::string voice = R"({"instrumentName":"X","piano":false,"soundLevel":1.5})";
    auto preset = [&](const std::string &name, int voices) {
        std::string list;
        for (int i = 0; i < voices; ++i) {
            list += (i ? "," : "") + voice;
        }
        return R"({"name":")" + name + R"(","instruments":[)" + list + "]}";
    };
    // Four presets: all five defaults, the stored ones dropped.
    Settings four = Settings::fromJson(Json::parse(R"({"presets":[)" + preset("A", 4) + "," + preset("B", 4) + "," +
                                                   preset("C", 4) + "," + preset("D", 4) + "]}"));
    // Four presets are too few, so all five defaults replace them.
    four.checkPresetsAndInstruments();
    ASSERT_EQ(four.presets.size(), 5);
    EXPECT_EQ(four.presets[0].name, "Soprano");
    EXPECT_EQ(four.presets[4].name, "Choir");
    EXPECT_EQ(four.presets[4].instruments[2].soundLevel, 100.0);

    // Five presets, one with three voices: that one alone gets the default voices of its name.
    Settings five = Settings::fromJson(Json::parse(R"({"presets":[)" + preset("Tenor", 3) + "," + preset("B", 4) + "," +
                                                   preset("Kor", 5) + "," + preset("D", 4) + "," + preset("E", 4) +
                                                   "]}"));
    // Only the presets with a wrong number of voices, three and five, get defaults. Those follow
    // the preset's name: "Tenor" sounds the tenor.
    five.checkPresetsAndInstruments();
    ASSERT_EQ(five.presets.size(), 5);
    EXPECT_EQ(five.presets[0].name, "Tenor");
    const Voice on{100.0, true}, off{20.0, false};
    expectPreset(five.presets[0], "Tenor", {off, off, on, off});
    EXPECT_EQ(five.presets[1].instruments[0].instrumentName, "X") << "a preset of four voices is kept";
    // "Kor" is the choir only in Norwegian; defaults are made in the dictionary's language.
    expectPreset(five.presets[2], "Kor", {off, off, off, off});
}

TEST(SettingsJson, DocumentsOfTheWrongShapeAreRefused)
{
    // Each of these user documents must make the strict reader throw. A preset without
    // instruments, or with instruments null, is refused, whereas a top-level null counts as
    // missing.
    const char *userCases[] = {
        R"([])",
        R"("text")",
        R"({"userName":5})",
        R"({"language":true})",
        R"({"groupName":["a"]})",
        R"({"presets":{}})",
        R"({"presets":[1]})",
        R"({"presets":[{"name":"A"}]})",
        R"({"presets":[{"name":"A","instruments":null}]})",
        R"({"presets":[{"name":"A","instruments":{}}]})",
        R"({"presets":[{"name":7,"instruments":[]}]})",
        R"({"presets":[{"instruments":[{"soundLevel":"20.0"}]}]})",
        R"({"presets":[{"instruments":[{"piano":"yes"}]}]})",
        R"({"presets":[{"instruments":[{"instrumentName":1}]}]})",
    };
    for (const char *json : userCases) {
        EXPECT_THROW(Settings::fromJson(Json::parse(json)), std::runtime_error) << json;
    }
    // The same for the music store: a non-object, non-text paths and labels, a non-whole index and
    // a non-list list are each refused.
    const char *musicStoreCases[] = {
        R"([])",
        R"({"lastFileLocation":3})",
        R"({"selectedSourceIndex":2.5})",
        R"({"selectedSubFolderIndex":false})",
        R"({"items":{}})",
        R"({"items":["a"]})",
        R"({"webItems":[{"label":1}]})",
        R"({"webItems":[{"filePath":[]}]})",
    };
    for (const char *json : musicStoreCases) {
        EXPECT_THROW(MusicStoreSettings::fromJson(Json::parse(json)), std::runtime_error) << json;
    }
    // A number of the other kind is no wrong shape: a whole level, a whole index.
    EXPECT_NO_THROW(Settings::fromJson(Json::parse(R"({"presets":[{"instruments":[{"soundLevel":20}]}]})")));
    EXPECT_NO_THROW(MusicStoreSettings::fromJson(Json::parse(R"({"selectedSourceIndex":2})")));
}

TEST(SettingsJson, ErrorsNameWhereTheyHappened)
{
    try {
        Settings::fromJson(Json::parse(R"({"presets":[{"instruments":[]},{"instruments":[{"mic":1}]}]})"));
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        // The error names each level it passed through, down to the voice and its key.
        EXPECT_STREQ(e.what(), "Settings.fromJson : presets[1] : Preset.fromJson : instruments[0] : "
                               "InstrumentGroup.fromJson : \"mic\" is not true or false");
    }
}

TEST(MusicStoreJson, ReadingRules)
{
    MusicStoreSettings empty = MusicStoreSettings::fromJson(Json::parse("{}"));
    EXPECT_EQ(empty.lastFileLocation, "");
    EXPECT_EQ(empty.selectedSourceIndex, 0);
    EXPECT_EQ(empty.selectedSubFolderIndex, 0);
    EXPECT_TRUE(empty.items.isEmpty());
    EXPECT_TRUE(empty.webItems.isEmpty());

    // Indexes stored as text are trimmed and parsed, and text that is no number gives 0. An entry
    // with no label, or a null label, reads as "empty".
    MusicStoreSettings read = MusicStoreSettings::fromJson(Json::parse(
        R"({"selectedSourceIndex":"x","selectedSubFolderIndex":" 4 ","items":null,)"
        R"("webItems":[{},{"label":null,"filePath":"https://a.example/b.xml"}]})"));
    EXPECT_EQ(read.selectedSourceIndex, 0);
    EXPECT_EQ(read.selectedSubFolderIndex, 4);
    EXPECT_TRUE(read.items.isEmpty());
    ASSERT_EQ(read.webItems.size(), 2);
    EXPECT_EQ(read.webItems[0], ListItem("empty", ""));
    EXPECT_EQ(read.webItems[1], ListItem("empty", "https://a.example/b.xml"));
}

TEST(MusicStoreSettings, ListsAddRemoveAndShareTheLiveList)
{
    MusicStoreSettings s;
    // An address is in a list once, under whatever label; each list is a list of its own.
    EXPECT_TRUE(s.addWebItem("a", "https://x/a.xml"));
    EXPECT_TRUE(s.addWebItem("b", "https://x/b.xml"));
    // An address already in the list is refused, whatever label comes with it. The same label with
    // another address is added.
    EXPECT_FALSE(s.addWebItem("a", "https://x/a.xml"));
    EXPECT_FALSE(s.addWebItem("other", "https://x/a.xml"));
    EXPECT_TRUE(s.addWebItem("a", "https://x/other.xml"));
    // The other list keeps its own addresses, so the same address can be added there.
    EXPECT_TRUE(s.addItem("a", "https://x/a.xml"));
    EXPECT_FALSE(s.addItem("a", "https://x/a.xml"));
    // The futures resolve to pointers to the lists themselves, so views see later edits without
    // reloading.
    QList<ListItem> *live = s.webItemsFuture().result();
    EXPECT_EQ(live, &s.webItems) << "the list views follow the list itself";
    EXPECT_EQ(s.itemsFuture().result(), &s.items);
    EXPECT_EQ(*live, (QList<ListItem>{ListItem("a", "https://x/a.xml"), ListItem("b", "https://x/b.xml"),
                                      ListItem("a", "https://x/other.xml")}));

    s.removeWebItem("a", "https://x/a.xml");
    EXPECT_EQ(*live, (QList<ListItem>{ListItem("b", "https://x/b.xml"), ListItem("a", "https://x/other.xml")}));
    EXPECT_EQ(s.items.size(), 1) << "the other list is untouched";
    s.removeItem("a", "https://x/a.xml");
    EXPECT_TRUE(s.items.isEmpty());

    // A list written before holds an entry twice: removing it takes one.
    const char *twice = R"({"webItems": [{"label": "a", "filePath": "https://x/a.xml"},
                                         {"label": "a", "filePath": "https://x/a.xml"}]})";
    MusicStoreSettings old = MusicStoreSettings::fromJson(Json::parse(twice));
    ASSERT_EQ(old.webItems.size(), 2);
    // Of two identical entries only one is removed.
    old.removeWebItem("a", "https://x/a.xml");
    EXPECT_EQ(old.webItems, QList<ListItem>{ListItem("a", "https://x/a.xml")});
}

TEST(InstrumentGroup, ThePresetRule)
{
    Dictionary english;
    Dictionary norsk;
    norsk.setDictionary("Norsk");
    struct Case {
        const Dictionary *dictionary;
        const char *preset;
        const char *instrument;
        InstrumentValues given;
        double level;
        bool piano;
        bool choir;
    };
    // Values that differ from every default, so each case shows which ones the preset rule
    // overrides.
    const InstrumentValues custom{.choir = true, .piano = false, .mic = true, .soundLevel = 42.0};
    const Case cases[] = {
        {&english, "", "Alto", custom, 42.0, false, true},             // no preset: values stay
        {&english, "Alto", "Alto", custom, 100.0, true, true},         // own preset: sounds at 100
        {&english, "Choir", "Alto", custom, 100.0, true, false},       // choir preset: sounds, not choir
        {&norsk, "Kor", "Tenor", custom, 100.0, true, false},          // the choir text of the language
        {&english, "Kor", "Tenor", custom, 42.0, false, true},         // not the choir in English
        {nullptr, "Choir", "Tenor", custom, 42.0, false, true},        // no dictionary, no choir rule
        {&english, "Soprano", "Basso", {}, 20.0, false, false},        // someone else's preset
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.preset) + "/" + c.instrument);
        // The instrument's own preset sounds it at 100 with piano. A preset named with the
        // dictionary's choir word also does that and clears choir. Without a dictionary there is
        // no choir rule. mic always stays as given.
        InstrumentGroup group(c.dictionary, c.preset, c.instrument, c.given);
        EXPECT_EQ(group.soundLevel, c.level);
        EXPECT_EQ(group.piano, c.piano);
        EXPECT_EQ(group.choir, c.choir);
        EXPECT_EQ(group.mic, c.given.mic);
    }
}

TEST(Settings, SelectedPresetFollowsCurrentPreset)
{
    Settings s;
    s.checkPresetsAndInstruments();
    s.currentPreset = 3;
    // currentPreset picks the preset by index.
    EXPECT_EQ(s.selectedPreset().name, "Basso");
    s.currentPreset = -2;
    // An index out of range falls back to preset 0.
    EXPECT_EQ(s.selectedPreset().name, "Soprano");
    // selectedPreset returns a reference, so this change reaches the stored preset.
    s.selectedPreset().instruments[0].piano = false;
    EXPECT_FALSE(s.presets[0].instruments[0].piano) << "the preset itself, not a copy";
}

TEST(IntOrZero, Texts)
{
    // Only plain decimal text, trimmed and with an optional sign, is read. Fractions, hex,
    // trailing characters, a space after the sign, and values beyond an int all give 0.
    const std::pair<const char *, int> cases[] = {
        {"0", 0}, {"12", 12}, {"-3", -3}, {"+4", 4}, {" 5 ", 5}, {"", 0}, {"x", 0},
        {"1x", 0}, {"1.0", 0}, {"0x10", 0}, {"99999999999", 0}, {"- 1", 0},
    };
    for (const auto &[text, value] : cases) {
        EXPECT_EQ(intOrZero(text), value) << '"' << text << '"';
    }
}

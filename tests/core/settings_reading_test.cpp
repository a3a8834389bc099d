// Stored settings with one value that cannot be read: that value takes its default
// (a list entry that cannot be read is left out), everything that reads well stays,
// the stored text is kept whole beside it, and the parts set back are told once.
#include "core/dictionary/dictionary.h"
#include "core/settings/settings.h"
#include "settings_fixtures.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

#include <functional>

// Lets gtest print a QString in failure messages as quoted UTF-8 text instead of its raw bytes, so
// a mismatched name or label can be read in the output.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

using testsupport::IsolatedHome;
using testsupport::LogCapture;

namespace {

// Opens the preferences store as an INI file anew on each call, so it sees what the settings code
// has already written to disk. A missing key gives an empty QString, and the reset checks below
// compare against that.
QString storedText(const QString &key)
{
    return QSettings(preferencesStorePath(), QSettings::IniFormat).value(key).toString();
}

// Writes both documents before the loader runs. The inner scope destroys the QSettings object,
// which writes the values to the file, so loadUserSettings finds them there rather than in memory
// that has not been written yet.
std::unique_ptr<UserSettings> loadedFrom(const QString &user, const QString &musicStore)
{
    {
        QSettings store(preferencesStorePath(), QSettings::IniFormat);
        store.setValue("User", user);
        store.setValue("MusicStore", musicStore);
    }
    auto settings = std::make_unique<UserSettings>();
    settingsfixtures::waitFor(settings->loadUserSettings());
    return settings;
}

// The text with its one occurrence of from replaced by to (the case's one bad value).
QString withOne(const QString &text, const QString &from, const QString &to)
{
    // Checks that the fixture holds the text exactly once. If the fixture changes so that the text
    // is missing or repeated, the case fails here instead of testing an unchanged document or
    // several changes at once.
    EXPECT_EQ(text.count(from), 1) << from.toStdString();
    // QString::replace works in place, so it runs on a copy of the const text. With the count at
    // one, exactly one spot is changed.
    return QString(text).replace(from, to);
}

// The document with one change made to its JSON.
QString edited(const QString &text, const std::function<void(Json &)> &change)
{
    // Parses the good document, lets the case change the tree, and writes the whole document out
    // again. The reset checks then compare the kept text against this rewritten text, not against
    // the fixture.
    Json json = Json::parse(text.toStdString());
    change(json);
    return QString::fromStdString(json.dump());
}

// Reduces list entries to their labels in stored order, so a whole list can be checked in one
// EXPECT_EQ.
QStringList labelsOf(const QList<ListItem> &items)
{
    QStringList out;
    for (const ListItem &item : items) {
        out << item.label;
    }
    return out;
}

// The good documents' values that a case did not touch.
void expectSolveig(const Settings &s)
{
    // These are values every good case leaves alone. currentPreset 2 points at the preset named
    // "Tenor", whose fourth voice is the one several cases edit.
    EXPECT_EQ(s.userName, "Solveig");
    EXPECT_EQ(s.groupName, QString::fromUtf8("Kammerkor øst Nord"));
    EXPECT_EQ(s.language, "Svensk");
    EXPECT_EQ(s.currentPreset, 2);
    EXPECT_EQ(s.presets[2].name, "Tenor");
}

// The fourth voice of preset index 2 exactly as the user fixture writes it (case one reads its
// level at presets[2].instruments[3]). withOne swaps the whole object for a bare number, and its
// count check fails if the fixture's spacing or key order changes.
const QString tenorBassLevel = "{\"instrumentName\":\"Basso\",\"choir\":false,\"piano\":false,\"mic\":false,"
                               "\"soundLevel\":70.0}";

} // namespace

// Each case changes one value in otherwise good documents. reset lists the parts the loader must
// report as set back, in order. An empty list means the value still reads, for example a number of
// the other kind, and nothing is reported or kept.
TEST(StoredSettingsReading, OneBadValueIsSetBackAloneAndTheRestStays)
{
    // The fixtures are read once. Each case builds its own texts from them, so no case sees
    // another's change.
    const QString user = settingsfixtures::fixture("solveig_User.json");
    const QString musicStore = settingsfixtures::fixture("solveig_MusicStore.json");
    using Parts = QList<SettingsPart>;
    // check runs after the shared five-preset, four-voice asserts, on the settings as loaded and
    // before anything is saved.
    struct Case {
        const char *name;
        QString user;
        QString musicStore;
        Parts reset;
        std::function<void(const Settings &, const MusicStoreSettings &)> check;
    };
    const Case cases[] = {
        {"a whole number where a real is stored", withOne(user, "\"soundLevel\":70.0", "\"soundLevel\":70"), musicStore,
         {},
         [](const Settings &s, const MusicStoreSettings &) {
             expectSolveig(s);
             EXPECT_EQ(s.presets[2].instruments[3].soundLevel, 70.0);
         }},
        {"a real where a whole number is stored", withOne(user, "\"currentPreset\":\"2\"", "\"currentPreset\":2.0"),
         musicStore, {}, [](const Settings &s, const MusicStoreSettings &) { expectSolveig(s); }},
        {"a number where the program writes its text", user,
         withOne(musicStore, "\"selectedSourceIndex\":\"3\"", "\"selectedSourceIndex\":3"), {},
         [](const Settings &, const MusicStoreSettings &m) { EXPECT_EQ(m.selectedSourceIndex, 3); }},
        {"a real that is not whole where a whole number is stored",
         withOne(user, "\"currentPreset\":\"2\"", "\"currentPreset\":2.5"), musicStore, {SettingsPart::user},
         [](const Settings &s, const MusicStoreSettings &) {
             // 2.5 is a real that is not whole, so currentPreset alone falls to 0 and the user
             // part is reported. The presets, read from the same User document, keep their stored
             // levels, so presets is not reported.
             EXPECT_EQ(s.currentPreset, 0);
             EXPECT_EQ(s.userName, "Solveig");
             EXPECT_EQ(s.presets[2].instruments[3].soundLevel, 70.0);
         }},
        {"a text where a number is", withOne(user, "\"soundLevel\":70.0", "\"soundLevel\":\"70\""), musicStore,
         {SettingsPart::presets},
         [](const Settings &s, const MusicStoreSettings &m) {
             expectSolveig(s);
             // The quoted "70" is a text where a number belongs, so only soundLevel takes the
             // default of 20. The voice's other values and the neighbouring tenor voice at 100
             // keep their stored values, and only presets is reported.
             EXPECT_EQ(s.presets[2].instruments[3].soundLevel, 20.0) << "the default level";
             EXPECT_FALSE(s.presets[2].instruments[3].piano) << "its other values stay";
             EXPECT_EQ(s.presets[2].instruments[2].soundLevel, 100.0);
             // The music store document was not touched, so its three entries load as stored.
             EXPECT_EQ(m.items.size(), 3);
         }},
        {"a number where a text is", withOne(user, "\"userName\":\"Solveig\"", "\"userName\":404"), musicStore,
         {SettingsPart::user},
         [](const Settings &s, const MusicStoreSettings &) {
             // A userName that cannot be read becomes "", the default of a read document, not the
             // "Guest" of a first start. The other user values keep their stored values.
             EXPECT_EQ(s.userName, "");
             EXPECT_EQ(s.groupName, QString::fromUtf8("Kammerkor øst Nord"));
             EXPECT_EQ(s.language, "Svensk");
             EXPECT_EQ(s.currentPreset, 2);
             EXPECT_EQ(s.presets[2].instruments[3].soundLevel, 70.0);
         }},
        {"a flag that is not true or false", withOne(user, "\"currentPreset\":\"2\"",
                                                     "\"currentPreset\":\"2\",\"holdFermatas\":\"no\""),
         musicStore, {SettingsPart::user},
         [](const Settings &s, const MusicStoreSettings &) {
             expectSolveig(s);
             // "no" is neither true nor false, so holdFermatas takes its default of true.
             EXPECT_TRUE(s.holdFermatas);
         }},
        {"a microphone delay out of range", withOne(user, "\"currentPreset\":\"2\"",
                                                    "\"currentPreset\":\"2\",\"micOffsetMs\":5000"),
         musicStore, {SettingsPart::user},
         [](const Settings &s, const MusicStoreSettings &) {
             expectSolveig(s);
             // 5000 lies outside the accepted range of -1000 to 1000 ms, so the delay goes back to
             // 0.
             EXPECT_EQ(s.micOffsetMs, 0.0);
         }},
        {"a voice that is not an object", withOne(user, tenorBassLevel, "7"), musicStore, {SettingsPart::presets},
         [](const Settings &s, const MusicStoreSettings &) {
             expectSolveig(s);
             // The default bass of the tenor preset; the tenor's own voices around it stay.
             ASSERT_EQ(s.presets[2].instruments.size(), 4);
             // A voice that is not an object is replaced by the default voice of its place in a
             // preset named "Tenor": "Basso" at 20 with no piano. The Soprano voice before it
             // keeps its stored piano flag.
             EXPECT_EQ(s.presets[2].instruments[3].instrumentName, "Basso");
             EXPECT_EQ(s.presets[2].instruments[3].soundLevel, 20.0);
             EXPECT_FALSE(s.presets[2].instruments[3].piano);
             EXPECT_TRUE(s.presets[2].instruments[0].piano) << "as stored, not as the default";
         }},
        {"a preset whose voices are not a list",
         edited(user, [](Json &j) { j["presets"][1]["instruments"] = Json::object(); }), musicStore,
         {SettingsPart::presets},
         [](const Settings &s, const MusicStoreSettings &) {
             expectSolveig(s);
             // The default voices of the Alto preset; the other presets as stored.
             EXPECT_EQ(s.presets[1].name, "Alto");
             // The Alto preset's default voices let the alto voice sound at 100 with piano. Preset
             // index 2 is untouched and still holds its stored 70.
             EXPECT_EQ(s.presets[1].instruments[1].soundLevel, 100.0);
             EXPECT_TRUE(s.presets[1].instruments[1].piano);
             EXPECT_EQ(s.presets[2].instruments[3].soundLevel, 70.0);
         }},
        {"a preset without voices", edited(user, [](Json &j) { j["presets"][3].erase("instruments"); }), musicStore,
         {SettingsPart::presets},
         [](const Settings &s, const MusicStoreSettings &) {
             expectSolveig(s);
             EXPECT_EQ(s.presets[3].name, "Basso");
             // With no instruments key, the preset named "Basso" gets the default voices of that
             // name, so its bass voice sounds at 100.
             EXPECT_EQ(s.presets[3].instruments[3].soundLevel, 100.0);
             EXPECT_EQ(s.presets[2].instruments[3].soundLevel, 70.0);
         }},
        {"a preset that is not an object", edited(user, [](Json &j) { j["presets"][2] = "Tenor"; }), musicStore,
         {SettingsPart::presets},
         [](const Settings &s, const MusicStoreSettings &) {
             expectSolveig(s);
             // The default tenor preset in its place: the tenor sounds alone.
             EXPECT_EQ(s.presets[2].instruments[2].soundLevel, 100.0);
             // The bare text is not read as a preset name. The default preset of place 2 takes its
             // place: tenor at 100 and the others off at 20. The presets around it keep their
             // stored names.
             EXPECT_FALSE(s.presets[2].instruments[0].piano);
             EXPECT_EQ(s.presets[2].instruments[3].soundLevel, 20.0);
             EXPECT_EQ(s.presets[1].name, "Alto");
             EXPECT_EQ(s.presets[4].name, "Choir");
         }},
        {"presets that are not a list", edited(user, [](Json &j) { j["presets"] = Json::object({{"x", 1}}); }),
         musicStore, {SettingsPart::presets},
         [](const Settings &s, const MusicStoreSettings &) {
             EXPECT_EQ(s.userName, "Solveig");
             EXPECT_EQ(s.language, "Svensk");
             EXPECT_EQ(s.currentPreset, 2);
             // Presets that are not a list give all five default presets, and only presets is
             // reported. The user values in the same document keep their stored values.
             EXPECT_EQ(s.presets[2].instruments[3].soundLevel, 20.0) << "the default presets";
         }},
        {"a user document that is not JSON", user.left(user.size() - 2), musicStore,
         {SettingsPart::user, SettingsPart::presets},
         [](const Settings &s, const MusicStoreSettings &m) {
             // Cutting the last two characters makes the document unreadable as a whole. It then
             // gets the first-start defaults "Guest" and "English", and both user and presets are
             // reported.
             EXPECT_EQ(s.userName, "Guest");
             EXPECT_EQ(s.language, "English");
             EXPECT_EQ(m.items.size(), 3) << "the other document is its own";
         }},
        {"a user document that is no object", "[" + user + "]", musicStore, {SettingsPart::user, SettingsPart::presets},
         [](const Settings &s, const MusicStoreSettings &) { EXPECT_EQ(s.groupName, "Chorus Testus"); }},
        {"a number where a list label is", user, withOne(musicStore, "\"label\":\"Kyrie\"", "\"label\":404"),
         {SettingsPart::lists},
         [](const Settings &s, const MusicStoreSettings &m) {
             expectSolveig(s);
             // A label that cannot be read becomes "empty". The entry keeps its file path and its
             // place in the list, so the list stays at three entries.
             EXPECT_EQ(labelsOf(m.items), QStringList({QString::fromUtf8("Våren"), "empty", "Gloria"}));
             EXPECT_EQ(m.items[1].filePath, "/home/solveig/noter/kyrie.xml");
             EXPECT_EQ(labelsOf(m.webItems), QStringList({"Ave verum", "Lindenbaum"}));
             EXPECT_EQ(m.selectedSourceIndex, 3);
         }},
        {"a list entry that is not an object", user,
         withOne(musicStore, "{\"label\":\"Kyrie\",\"filePath\":\"/home/solveig/noter/kyrie.xml\"}", "\"Kyrie\""),
         {SettingsPart::lists},
         [](const Settings &, const MusicStoreSettings &m) {
             // An entry that is not an object is dropped instead of given a default, so the list
             // shrinks from three entries to two.
             EXPECT_EQ(labelsOf(m.items), QStringList({QString::fromUtf8("Våren"), "Gloria"}));
             EXPECT_EQ(labelsOf(m.webItems), QStringList({"Ave verum", "Lindenbaum"}));
         }},
        {"a list entry whose address is not a text", user,
         withOne(musicStore, "\"filePath\":\"https://scores.example.net/ave.xml\"", "\"filePath\":[1]"),
         {SettingsPart::lists},
         [](const Settings &, const MusicStoreSettings &m) {
             // A file path that is not a text drops the whole entry, while a bad label above only
             // renames it. The other list keeps its three entries.
             EXPECT_EQ(labelsOf(m.items).size(), 3);
             EXPECT_EQ(labelsOf(m.webItems), QStringList({"Lindenbaum"}));
         }},
        {"a list that is not a list", user, edited(musicStore, [](Json &j) { j["items"] = "Kyrie"; }),
         {SettingsPart::lists},
         [](const Settings &, const MusicStoreSettings &m) {
             // A list that is not a list reads as empty. The other list and the indexes keep their
             // stored values.
             EXPECT_TRUE(m.items.isEmpty());
             EXPECT_EQ(labelsOf(m.webItems), QStringList({"Ave verum", "Lindenbaum"}));
             EXPECT_EQ(m.selectedSubFolderIndex, 1);
         }},
        {"both documents with a bad value", withOne(user, "\"userName\":\"Solveig\"", "\"userName\":false"),
         withOne(musicStore, "\"label\":\"Gloria\"", "\"label\":{}"),
         {SettingsPart::user, SettingsPart::lists},
         [](const Settings &s, const MusicStoreSettings &m) {
             // Both documents are bad, so two parts are reported, user before lists. The bad label
             // {} becomes "empty" in place, at the end of the list.
             EXPECT_EQ(s.groupName, QString::fromUtf8("Kammerkor øst Nord"));
             EXPECT_EQ(labelsOf(m.items), QStringList({QString::fromUtf8("Våren"), "Kyrie", "empty"}));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own empty home, so the store, the kept texts and the reported parts
        // start fresh.
        IsolatedHome home;
        LogCapture log;
        auto settings = loadedFrom(c.user, c.musicStore);
        // Even the worst case must leave both objects set, since the asserts below and the save
        // need them.
        ASSERT_TRUE(settings->settings);
        ASSERT_TRUE(settings->musicStoreSettings);
        const Settings &s = *settings->settings;
        const MusicStoreSettings &m = *settings->musicStoreSettings;
        // Always five presets of four voices, and the lists of the good cases as stored.
        ASSERT_EQ(s.presets.size(), 5);
        for (const Preset &preset : s.presets) {
            ASSERT_EQ(preset.instruments.size(), 4) << preset.name.toStdString();
        }
        if (c.check) {
            c.check(s, m);
        }
        // takeReadResets hands over the report and clears it. The second call must come back
        // empty, so that the parts are reported to the user only once.
        const SettingsResets resets = settings->takeReadResets();
        EXPECT_EQ(resets.parts, c.reset);
        // The details are non-empty exactly when a part was reset. They are printed on failure to
        // show which value the loader stopped at.
        EXPECT_EQ(resets.details.isEmpty(), c.reset.isEmpty()) << resets.details.join('\n').toStdString();
        EXPECT_TRUE(settings->takeReadResets().parts.isEmpty()) << "told once";
        // The stored text with the bad value is kept whole, as it always was.
        const bool userReset = c.reset.contains(SettingsPart::user) || c.reset.contains(SettingsPart::presets);
        EXPECT_EQ(storedText("User.unreadable"), userReset ? c.user : QString());
        EXPECT_EQ(storedText("MusicStore.unreadable"), c.reset.contains(SettingsPart::lists) ? c.musicStore : QString());
        if (!c.reset.isEmpty()) {
            // Only a case with a reset must log; a number of the other kind writes nothing to the
            // log.
            EXPECT_TRUE(log.contains("cannot be read")) << log.lines().join('\n').toStdString();
        }

        // What the next save writes is read whole, also by a reader that refuses any bad value,
        // and gives what this run had.
        settingsfixtures::waitFor(settings->saveSettings());
        // fromJson without a notes list throws on any bad value, so these two checks prove the
        // save wrote nothing the strict reader would refuse.
        EXPECT_NO_THROW(Settings::fromJson(Json::parse(storedText("User").toStdString())));
        EXPECT_NO_THROW(MusicStoreSettings::fromJson(Json::parse(storedText("MusicStore").toStdString())));
        // A second UserSettings in the same home plays the next run. It must load with nothing
        // reported and produce the same JSON as the repaired settings.
        UserSettings again;
        settingsfixtures::waitFor(again.loadUserSettings());
        EXPECT_TRUE(again.takeReadResets().parts.isEmpty());
        EXPECT_EQ(again.settings->toJson(), s.toJson());
        EXPECT_EQ(again.musicStoreSettings->toJson(), m.toJson());
    }
}

// Whole numbers and whole reals are read as either kind, and currentPreset also as text. For
// example, 3.0 gives preset 3, -0 gives level 0.0, and 1e2 gives 100.0.
TEST(StoredSettingsReading, NumbersAreTakenWhereverANumberIsStored)
{
    struct Case {
        const char *json;
        double level;
        int preset;
    };
    const Case cases[] = {
        {R"({"currentPreset":"1","presets":[{"instruments":[{"soundLevel":70}]}]})", 70.0, 1},
        {R"({"currentPreset":1,"presets":[{"instruments":[{"soundLevel":70.0}]}]})", 70.0, 1},
        {R"({"currentPreset":3.0,"presets":[{"instruments":[{"soundLevel":-0}]}]})", 0.0, 3},
        {R"({"currentPreset":4e0,"presets":[{"instruments":[{"soundLevel":1e2}]}]})", 100.0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        // Read strictly: a number of the other kind is no error at all.
        const Settings s = Settings::fromJson(Json::parse(c.json));
        EXPECT_EQ(s.presets[0].instruments[0].soundLevel, c.level);
        EXPECT_EQ(s.currentPreset, c.preset);
    }
    // 2.5 is not whole, 1e12 is whole but beyond an int, and true is no number, so all three give
    // the same whole-number note.
    for (const char *json : {R"({"currentPreset":2.5})", R"({"currentPreset":1e12})", R"({"currentPreset":true})"}) {
        SCOPED_TRACE(json);
        // Without a notes list the reader refuses the value by throwing.
        EXPECT_THROW(Settings::fromJson(Json::parse(json)), std::runtime_error);
        QStringList notes;
        // With a notes list the reader takes the default of 0 for that value, adds one note and
        // carries on.
        EXPECT_EQ(Settings::fromJson(Json::parse(json), &notes).currentPreset, 0);
        EXPECT_EQ(notes, QStringList({"Settings.fromJson : \"currentPreset\" is not a whole number"}));
    }
    // The music store indexes follow the same rule: 5.0 is read as 5.
    const MusicStoreSettings store =
        MusicStoreSettings::fromJson(Json::parse(R"({"selectedSourceIndex":2,"selectedSubFolderIndex":5.0})"));
    EXPECT_EQ(store.selectedSourceIndex, 2);
    EXPECT_EQ(store.selectedSubFolderIndex, 5);
}

// One lenient read with several bad values at different depths, to check each note's path and what
// is kept around each bad value.
TEST(StoredSettingsReading, NotesSayWhereEachValueWas)
{
    QStringList notes;
    const Settings s = Settings::fromJson(
        Json::parse(R"({"userName":"Kari","groupName":1,"presets":[{"instruments":[]},)"
                    R"({"name":"Alto","instruments":[{"mic":1,"soundLevel":33.0},"voice"]},7]})"),
        &notes);
    EXPECT_EQ(s.userName, "Kari");
    EXPECT_EQ(s.groupName, "");
    // fromJson keeps the three stored presets as they are and does not fill the list up to five
    // here. An empty instruments list gives no note at this stage.
    ASSERT_EQ(s.presets.size(), 3);
    EXPECT_EQ(s.presets[1].instruments[0].soundLevel, 33.0);
    // A voice whose mic is 1 keeps its soundLevel of 33 and takes only the default mic of false.
    EXPECT_FALSE(s.presets[1].instruments[0].mic);
    EXPECT_EQ(s.presets[1].instruments[1].instrumentName, "Alto") << "the default voice of its place";
    EXPECT_EQ(s.presets[1].instruments[1].soundLevel, 100.0) << "the Alto preset's own voice";
    EXPECT_EQ(s.presets[2].name, "Tenor") << "the default preset of its place";
    // The notes come in document order. Each note chains the readers it passed through, with the
    // key or list index at each level, ahead of the reason.
    EXPECT_EQ(notes, QStringList({
                         "Settings.fromJson : \"groupName\" is not a text",
                         "Settings.fromJson : presets[1] : Preset.fromJson : instruments[0] : "
                         "InstrumentGroup.fromJson : \"mic\" is not true or false",
                         "Settings.fromJson : presets[1] : Preset.fromJson : instruments[1] : "
                         "InstrumentGroup.fromJson : not a JSON object",
                         "Settings.fromJson : presets[2] : Preset.fromJson : not a JSON object",
                     }));
}

// settingsResetSentence names the reset parts in user, presets, lists order, in the dictionary's
// language, and gives "" when no part was reset.
TEST(StoredSettingsReading, TheSingerIsToldWhichPartsWereSetBack)
{
    struct Case {
        const char *language;
        QList<SettingsPart> parts;
        const char *sentence;
    };
    const Case cases[] = {
        {"English", {}, ""},
        {"English", {SettingsPart::presets},
         "Some of your stored settings could not be read and were set back to their defaults: the voice presets. "
         "Everything else is as you left it."},
        {"Svensk", {SettingsPart::user, SettingsPart::lists},
         "Några av dina sparade inställningar kunde inte läsas och har återställts till standard: dina "
         "användarinställningar, notlistorna i notarkivet. Allt annat är som du lämnade det."},
        {"Deutsch", {SettingsPart::user, SettingsPart::presets, SettingsPart::lists},
         "Einige Ihrer gespeicherten Einstellungen waren nicht lesbar und wurden auf ihre Standardwerte "
         "zurückgesetzt: Ihre Benutzereinstellungen, die Stimmen-Voreinstellungen, die Notenlisten des "
         "Notenarchivs. Alles andere ist so, wie Sie es verlassen haben."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sentence);
        Dictionary dictionary;
        dictionary.setDictionary(QString::fromUtf8(c.language));
        const QString sentence = settingsResetSentence(dictionary, c.parts);
        EXPECT_EQ(sentence, QString::fromUtf8(c.sentence));
        // An empty sentence has nothing to look up. Any other sentence must be text the dictionary
        // holds, not text built outside it.
        EXPECT_TRUE(sentence.isEmpty() || dictionary.holds(sentence));
    }
}

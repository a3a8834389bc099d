// The preferences file shared by two running copies of the program: a file
// with a line the INI reader refuses is kept aside and its readable keys stay,
// and each copy's save lays its own changes onto what the other one wrote.
#include "core/dictionary/dictionary.h"
#include "core/settings/json_merge.h"
#include "core/settings/preferences_file.h"
#include "core/settings/settings.h"
#include "settings_fixtures.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <gtest/gtest.h>

using testsupport::IsolatedHome;

namespace {

// Writes one key through an INI-format QSettings at the store path; QSettings writes its pending
// changes when it is destroyed at the end of this scope, so the value is in the file once the
// function returns.
void store(const QString &key, const QString &text)
{
    QSettings settings(preferencesStorePath(), QSettings::IniFormat);
    settings.setValue(key, text);
}

// Blocks until the future from loadUserSettings finishes, so the returned object holds the store
// as it stood at that moment. Two calls give two independent objects, which is how the tests stand
// in for two running copies.
std::unique_ptr<UserSettings> loaded()
{
    auto settings = std::make_unique<UserSettings>();
    settingsfixtures::waitFor(settings->loadUserSettings());
    return settings;
}

// Keeps the labels in list order, so comparing the result also checks the order of the entries.
QStringList labels(const QList<ListItem> &items)
{
    QStringList out;
    for (const ListItem &item : items) {
        out << item.label;
    }
    return out;
}

} // namespace

// A line the INI reader refuses would make the whole file read as empty, and the first save would
// write the defaults over it.
TEST(UserSettingsStore, AFileWithABadLineIsKeptAsideAndItsReadableKeysStay)
{
    IsolatedHome home;
    // The two JSON fixtures and the server address are written first through QSettings, so the
    // file starts with a well-formed [General] section before it is broken.
    store("User", settingsfixtures::fixture("roundtrip_User.json"));
    store("MusicStore", settingsfixtures::fixture("roundtrip_MusicStore.json"));
    store("makerUrl", "http://127.0.0.1:8080");
    QFile file(preferencesStorePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is read as raw bytes and split into lines. The check on the first line makes sure
    // the bad line goes directly under the section header, among the keys that must still be
    // recovered.
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    ASSERT_EQ(lines.value(0), "[General]");
    // An unterminated section header. The assertion below confirms that QSettings itself reports a
    // FormatError for the result, so the load that follows works on a file the plain reader
    // refuses.
    lines.insert(1, "[unterminated");
    const QByteArray broken = lines.join('\n');
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(broken);
    file.close();
    ASSERT_EQ(QSettings(preferencesStorePath(), QSettings::IniFormat).status(), QSettings::FormatError);

    // The user name mixes non-ASCII letters, quotes, a comma, a semicolon and an equals sign, so
    // this checks that the recovered value comes back exactly as written and not cut at one of
    // those characters.
    auto settings = loaded();
    EXPECT_EQ(settings->settings->userName, QString::fromUtf8("Åse Ødegård, \"alt 2\"; a=b"));
    EXPECT_EQ(settings->musicStoreSettings->webItems.size(), 1);
    EXPECT_EQ(makerUrl(), "http://127.0.0.1:8080");
    // The whole file, as it was, beside itself; the user is told once.
    const QDir folder = QFileInfo(preferencesStorePath()).dir();
    // The copy is found by its name pattern. Exactly one must exist, and its bytes must equal the
    // broken text, so the copy is the file as it was before any rewrite.
    const QStringList kept = folder.entryList({"choir-trainer.ini.unreadable-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << kept.join(", ").toStdString();
    QFile keptFile(folder.filePath(kept[0]));
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), broken);
    // The notice hands out the kept path once; a second take returns an empty string.
    EXPECT_EQ(takeKeptPreferencesNotice(), folder.filePath(kept[0]));
    EXPECT_EQ(takeKeptPreferencesNotice(), "");

    // Saving (opening a score does) keeps the user, the addresses and the server.
    settings->musicStoreSettings->lastFileLocation = "/opened.xml";
    // The save goes through while the broken file is still in place, and the reload that follows
    // must still see the recovered user, web items and server along with the new last location.
    settingsfixtures::waitFor(settings->saveSettings());
    auto again = loaded();
    EXPECT_EQ(again->settings->userName, settings->settings->userName);
    EXPECT_EQ(again->musicStoreSettings->webItems, settings->musicStoreSettings->webItems);
    EXPECT_EQ(again->musicStoreSettings->lastFileLocation, "/opened.xml");
    EXPECT_EQ(storedMakerUrl(), "http://127.0.0.1:8080");
    EXPECT_EQ(folder.entryList({"choir-trainer.ini.unreadable-*"}, QDir::Files).size(), 1)
        << "a file that reads needs no second copy";
    // The reload read a good file, so it raised no new notice.
    EXPECT_EQ(takeKeptPreferencesNotice(), "");
}

// Two running copies share the store: each save lays its own changes onto what the other wrote.
TEST(UserSettingsStore, TwoCopiesSavingInTurnKeepEachOthersChanges)
{
    IsolatedHome home;
    store("User", settingsfixtures::fixture("roundtrip_User.json"));
    store("MusicStore", settingsfixtures::fixture("roundtrip_MusicStore.json"));
    // Both objects load the same stored state before either one saves, so each later save starts
    // from the same base.
    auto first = loaded();
    auto second = loaded();

    first->musicStoreSettings->addWebItem("added in the first", "http://127.0.0.1/first.xml");
    // The second copy saves twice. Its second save must lay the removal and the new entry onto the
    // state that already holds the first copy's added entry and its own earlier changes.
    settingsfixtures::waitFor(first->saveSettings());
    second->settings->userName = "Kari";
    second->musicStoreSettings->lastFileLocation = "/opened/in/second.xml";
    settingsfixtures::waitFor(second->saveSettings());
    second->musicStoreSettings->removeItem("Kyrie, med komma", "C:\\noter\\kyrie.mxl");
    second->musicStoreSettings->addWebItem("added in the second", "http://127.0.0.1/second.xml");
    settingsfixtures::waitFor(second->saveSettings());
    // The first copy saves last while still holding the old user name and last location, and it
    // still lists the removed entry. It changed none of those, so the merge must keep the second
    // copy's values instead of writing the stale ones back.
    first->settings->language = "Svensk";
    first->settings->presets[2].instruments[1].soundLevel = 42.0;
    settingsfixtures::waitFor(first->saveSettings());

    auto third = loaded();
    const Settings &user = *third->settings;
    // Kari comes from the second copy; Svensk and 42 come from the first. The 55.5 in another
    // preset is an untouched fixture value and shows that the edit by position did not spill into
    // other presets.
    EXPECT_EQ(user.userName, "Kari");
    EXPECT_EQ(user.language, "Svensk");
    EXPECT_EQ(user.presets[2].instruments[1].soundLevel, 42.0);
    EXPECT_EQ(user.presets[0].instruments[0].soundLevel, 55.5);
    const MusicStoreSettings &musicStore = *third->musicStoreSettings;
    EXPECT_EQ(musicStore.lastFileLocation, "/opened/in/second.xml");
    // Order: the fixture's entry, then each copy's addition in the order the saves happened.
    EXPECT_EQ(labels(musicStore.webItems),
              QStringList({"https://scores.example.net/a.xml", "added in the first", "added in the second"}));
    // Only Våren is left: the second copy's removal holds, even though the first copy saved
    // afterwards with its older list.
    EXPECT_EQ(labels(musicStore.items), QStringList({QString::fromUtf8("Våren")}));
}

TEST(JsonMerge, EachCopysChangesSurvive)
{
    // An empty base or theirs stands for no stored document. Worked examples from the table: lists
    // of entries keep their order with removals dropped and our additions appended, so base [1,2],
    // ours [2,3] and theirs [1,2,4] give [2,4,3]. Fixed lists merge position by position, so p[0]
    // takes x=2 from ours and y=3 from theirs, and p[1] takes x=4 from theirs. With no base, our
    // scalars win and entries are joined theirs first, giving a=1 and [2,1].
    const struct {
        const char *name;
        const char *base; // "" for none
        const char *ours;
        const char *theirs; // "" for none
        const char *merged;
    } cases[] = {
        {"nothing stored yet", "", R"({"a":1})", "", R"({"a":1})"},
        {"only ours changed", R"({"a":1,"b":1})", R"({"a":2,"b":1})", R"({"a":1,"b":1})", R"({"a":2,"b":1})"},
        {"only theirs changed", R"({"a":1,"b":1})", R"({"a":1,"b":1})", R"({"a":1,"b":3})", R"({"a":1,"b":3})"},
        {"different keys", R"({"a":1,"b":1})", R"({"a":2,"b":1})", R"({"a":1,"b":3})", R"({"a":2,"b":3})"},
        {"the same key: ours wins", R"({"a":1})", R"({"a":2})", R"({"a":3})", R"({"a":2})"},
        {"a key only they wrote", R"({"a":1})", R"({"a":2})", R"({"a":1,"off":false})", R"({"a":2,"off":false})"},
        {"a key we removed", R"({"a":1,"off":false})", R"({"a":1})", R"({"a":1,"off":false,"b":2})", R"({"a":1,"b":2})"},
        {"lists of entries: added both sides, removed one", R"({"items":[1,2]})", R"({"items":[2,3]})",
         R"({"items":[1,2,4]})", R"({"items":[2,4,3]})"},
        {"the same entry added by both", R"({"items":[]})", R"({"items":[5]})", R"({"items":[5]})",
         R"({"items":[5]})"},
        {"fixed lists: position by position", R"({"p":[{"x":1,"y":1},{"x":1}]})", R"({"p":[{"x":2,"y":1},{"x":1}]})",
         R"({"p":[{"x":1,"y":3},{"x":4}]})", R"({"p":[{"x":2,"y":3},{"x":4}]})"},
        {"fixed lists of another length: ours", R"({"p":[1,2]})", R"({"p":[1,2,3]})", R"({"p":[1]})",
         R"({"p":[1,2,3]})"},
        {"no base: ours over theirs, entries joined", "", R"({"a":1,"webItems":[1]})",
         R"({"a":2,"webItems":[2]})", R"({"a":1,"webItems":[2,1]})"},
    };
    // Maps an empty string to std::nullopt, which is how the table's "" reaches mergeDocuments as
    // "none".
    const auto parse = [](const char *text) {
        return *text ? std::optional<Json>(Json::parse(text)) : std::nullopt;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The merged result is compared as dumped text, so key order and spacing must match the
        // expected string exactly.
        EXPECT_EQ(mergeDocuments(parse(c.base), Json::parse(c.ours), parse(c.theirs)).dump(), c.merged);
    }
}

namespace {

// Makes the folder of the preferences impossible, for root too: a file stands where it must be.
void blockPreferencesFolder()
{
    // The folder is emptied and removed first, because a leftover folder would stop a file of the
    // same name from being created.
    const QString folder = QFileInfo(preferencesStorePath()).absolutePath();
    QDir(folder).removeRecursively();
    // The parent must exist for the blocking file to be created. Only its presence as a non-folder
    // matters; its contents do not.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)) << folder.toStdString();
    blocker.write("not a folder");
}

} // namespace

// The lock says why it is not held: another running copy, or a folder where no lock file can be made.
TEST(PreferencesLockCauses, EachFailureIsToldByItsOwnCause)
{
    {
        SCOPED_TRACE("held by another copy");
        IsolatedHome home;
        QDir().mkpath(QFileInfo(preferencesStorePath()).absolutePath());
        // A second QLockFile on the merge lock, taken here with no wait, stands in for another
        // running copy that holds the lock.
        QLockFile other(preferencesStorePath() + ".merge.lock");
        ASSERT_TRUE(other.tryLock(0));
        {
            // A 50 ms timeout keeps the wait for the held lock short.
            const PreferencesLock lock(preferencesStorePath(), 50);
            EXPECT_EQ(lock.writeProblem().cause, PreferencesWriteCause::heldByAnotherCopy);
            EXPECT_TRUE(lock.problem().contains("held by another copy")) << lock.problem().toStdString();
        }
        other.unlock();
        // Once the other lock is released, a fresh lock reports no problem, which shows the
        // earlier cause came from the held lock alone.
        const PreferencesLock free(preferencesStorePath(), 50);
        EXPECT_EQ(free.writeProblem().cause, PreferencesWriteCause::none);
        EXPECT_EQ(free.problem(), "");
    }
    {
        SCOPED_TRACE("a file where the folder must be");
        IsolatedHome home;
        blockPreferencesFolder();
        const QString folder = QFileInfo(preferencesStorePath()).absolutePath();
        QElapsedTimer timer;
        timer.start();
        // The timeout is 5000 ms, but the lock must return within 4000 ms. A folder that cannot be
        // made is reported at once rather than retried until the timeout.
        const PreferencesLock lock(preferencesStorePath(), 5000);
        EXPECT_LT(timer.elapsed(), 4000) << "a lock file that cannot be made is not waited for";
        EXPECT_EQ(lock.writeProblem().cause, PreferencesWriteCause::folderNotMade);
        EXPECT_EQ(lock.writeProblem().path, folder);
        EXPECT_TRUE(lock.problem().contains(folder + " is a file, not a folder")) << lock.problem().toStdString();
        EXPECT_FALSE(lock.problem().contains("another copy")) << lock.problem().toStdString();
    }
}

TEST(PreferencesLockCauses, AFolderThatMayNotBeWrittenIsNoOtherCopy)
{
    IsolatedHome home;
    const QString folder = QFileInfo(preferencesStorePath()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    // Leaves the owner read and search rights only. The probe below finds out whether this user
    // can write anyway, and the probe file is removed whatever the outcome.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile probe(folder + "/probe");
    const bool writesAnyway = probe.open(QIODevice::WriteOnly);
    probe.remove();
    PreferencesWriteProblem problem;
    QString detail;
    if (!writesAnyway) {
        const PreferencesLock lock(preferencesStorePath(), 50);
        problem = lock.writeProblem();
        detail = lock.problem();
    }
    // Write permission is restored before the skip can return from the test, so the folder is
    // writable again on every path out.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (writesAnyway) {
        GTEST_SKIP() << "this user writes in a folder without write permission (root); the folder made a file "
                        "stands in for it in EachFailureIsToldByItsOwnCause";
    }
    EXPECT_EQ(problem.cause, PreferencesWriteCause::folderNotWritable);
    EXPECT_EQ(problem.path, folder);
    EXPECT_TRUE(detail.contains("nothing may be written in the folder")) << detail.toStdString();
    EXPECT_FALSE(detail.contains("another copy")) << detail.toStdString();
}

TEST(PreferencesLockCauses, TheFileSystemSaysWhyNothingCanBeWritten)
{
    IsolatedHome home;
    const QString path = preferencesStorePath();
    // With the folder missing, the check creates it and reports no problem; the next line confirms
    // the folder now exists.
    EXPECT_EQ(preferencesWriteProblem(path).cause, PreferencesWriteCause::none) << "the folder is made";
    EXPECT_TRUE(QFileInfo(QFileInfo(path).absolutePath()).isDir());
    // A folder where the file must be: the folder may be written, the file cannot.
    ASSERT_TRUE(QDir().mkpath(path));
    const PreferencesWriteProblem problem = preferencesWriteProblem(path);
    EXPECT_EQ(problem.cause, PreferencesWriteCause::fileNotWritable);
    EXPECT_EQ(problem.path, path);
    EXPECT_TRUE(problem.detail.contains("it is not a file")) << problem.detail.toStdString();
    // The folder must hold no files, hidden ones included, so whatever the check used to probe the
    // folder was removed afterwards.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList())
        << "the probe leaves nothing behind";
    ASSERT_TRUE(QDir(path).removeRecursively());
    blockPreferencesFolder();
    // Reuses the folder-blocking helper, so the same check must now report folderNotMade.
    EXPECT_EQ(preferencesWriteProblem(path).cause, PreferencesWriteCause::folderNotMade);
}

// Settings that cannot be written: the changes stay for this run, the log says the real
// cause, and the singer is told once per cause, not at every save of a dragged slider.
TEST(UserSettingsStore, ChangesThatCannotBeWrittenAreToldOncePerCause)
{
    IsolatedHome home;
    store("User", settingsfixtures::fixture("roundtrip_User.json"));
    auto settings = loaded();
    QList<PreferencesWriteProblem> told;
    // Every changesNotKept emission is recorded, so the count shows how often the singer would be
    // told.
    QObject::connect(settings.get(), &UserSettings::changesNotKept,
                     [&told](const PreferencesWriteProblem &problem) { told << problem; });
    // Captures log lines so the logged cause can be checked against the signal.
    testsupport::LogCapture log;

    // The ini file's path is a folder: the folder is fine, the file cannot be written.
    QFile::remove(preferencesStorePath());
    ASSERT_TRUE(QDir().mkpath(preferencesStorePath()));
    // Three saves with the same cause, like a dragged slider, must produce a single signal.
    for (const double level : {30.0, 31.0, 32.0}) {
        settings->settings->presets[0].instruments[3].soundLevel = level;
        settingsfixtures::waitFor(settings->saveSettings());
    }
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].cause, PreferencesWriteCause::fileNotWritable);
    EXPECT_EQ(told[0].path, preferencesStorePath());
    EXPECT_EQ(settings->settings->presets[0].instruments[3].soundLevel, 32.0) << "in force for this run";
    EXPECT_TRUE(log.contains("saveSettings: the preferences file " + preferencesStorePath() + " cannot be written"))
        << log.lines().join('\n').toStdString();

    // Another cause is told again: a file where the folder must be.
    ASSERT_TRUE(QDir(QFileInfo(preferencesStorePath()).absolutePath()).removeRecursively());
    blockPreferencesFolder();
    settings->settings->currentPreset = 3;
    settingsfixtures::waitFor(settings->saveSettings());
    settings->settings->currentPreset = 4;
    settingsfixtures::waitFor(settings->saveSettings());
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[1].cause, PreferencesWriteCause::folderNotMade);
    EXPECT_FALSE(log.contains("another copy")) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(log.contains(" is a file, not a folder")) << log.lines().join('\n').toStdString();

    // Once it can be written again, the changes reach the store, and a new failure is told anew.
    ASSERT_TRUE(QFile::remove(QFileInfo(preferencesStorePath()).absolutePath()));
    settingsfixtures::waitFor(settings->saveSettings());
    auto again = loaded();
    EXPECT_EQ(again->settings->currentPreset, 4);
    EXPECT_EQ(again->settings->presets[0].instruments[3].soundLevel, 32.0);
    // The blocked state has the same cause as the second signal. The count still rises to three,
    // so a successful save in between resets what has already been told.
    ASSERT_TRUE(QFile::remove(preferencesStorePath()));
    blockPreferencesFolder();
    settings->settings->currentPreset = 1;
    settingsfixtures::waitFor(settings->saveSettings());
    EXPECT_EQ(told.size(), 3);
}

TEST(UserSettingsStore, TheSingerIsToldWhyChangesCannotBeKept)
{
    struct Case {
        const char *language;
        PreferencesWriteProblem problem;
        const char *sentence;
    };
    // A default problem yields an empty sentence, which the holds check below accepts without
    // asking the dictionary.
    const Case cases[] = {
        {"English", {}, ""},
        {"English", {PreferencesWriteCause::folderNotWritable, "/root/.config/choir-trainer", "detail"},
         "Your changes to the settings cannot be saved: nothing may be written in the folder "
         "\"/root/.config/choir-trainer\". They stay in force until you close the program."},
        {"Svensk", {PreferencesWriteCause::fileNotWritable, "/home/s/choir-trainer.ini", "detail"},
         "Dina ändringar av inställningarna kan inte sparas: filen ”/home/s/choir-trainer.ini” kan inte skrivas. "
         "De gäller tills du stänger programmet."},
        {"Norsk", {PreferencesWriteCause::heldByAnotherCopy, "/h/c.ini", "detail"},
         "Endringene dine i oppsettet kan ikke lagres: en annen kopi av programmet som kjører, holder filen "
         "\"/h/c.ini\". De gjelder til du lukker programmet."},
        {"Deutsch", {PreferencesWriteCause::folderNotMade, "/h/c", "detail"},
         "Ihre Änderungen an den Einstellungen können nicht gespeichert werden: der Ordner „/h/c“ kann nicht "
         "angelegt werden. Sie gelten, bis Sie das Programm schließen."},
        {"Français", {PreferencesWriteCause::other, "/h/c.ini", "detail"},
         "Vos modifications des réglages ne peuvent pas être enregistrées\u00A0: l'écriture de «\u00A0/h/c.ini\u00A0» "
         "a échoué. Elles restent en vigueur jusqu'à la fermeture du programme."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sentence);
        Dictionary dictionary;
        // Language names go through fromUtf8 because "Français" is not ASCII.
        dictionary.setDictionary(QString::fromUtf8(c.language));
        const QString sentence = changesNotKeptSentence(dictionary, c.problem);
        EXPECT_EQ(sentence, QString::fromUtf8(c.sentence));
        // holds is given a test that accepts pieces starting with '/', which here are the quoted
        // paths, so only the surrounding words need to be in the dictionary.
        EXPECT_TRUE(sentence.isEmpty() || dictionary.holds(sentence, [](const QString &piece) {
                        return piece.startsWith(QLatin1Char('/'));
                    }));
    }
}

// The preferences file shared by two running copies of the program: a file
// with a line the INI reader refuses is kept aside and its readable keys stay,
// and each copy's save lays its own changes onto what the other one wrote.
#include "core/settings/json_merge.h"
#include "core/settings/preferences_file.h"
#include "core/settings/settings.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

using testsupport::IsolatedHome;

namespace {

void waitFor(QFuture<void> future)
{
    testsupport::coreApp();
    QElapsedTimer timer;
    timer.start();
    while (!future.isFinished() && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(future.isFinished()) << "the settings work never ran on the event loop";
}

QString fixture(const QString &name)
{
    QFile file(testsupport::dataPath("settings/" + name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

void store(const QString &key, const QString &text)
{
    QSettings settings(preferencesStorePath(), QSettings::IniFormat);
    settings.setValue(key, text);
}

std::unique_ptr<UserSettings> loaded()
{
    auto settings = std::make_unique<UserSettings>();
    waitFor(settings->loadUserSettings());
    return settings;
}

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
    store("User", fixture("roundtrip_User.json"));
    store("MusicStore", fixture("roundtrip_MusicStore.json"));
    store("makerUrl", "http://127.0.0.1:8080");
    QFile file(preferencesStorePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    ASSERT_EQ(lines.value(0), "[General]");
    lines.insert(1, "[unterminated");
    const QByteArray broken = lines.join('\n');
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(broken);
    file.close();
    ASSERT_EQ(QSettings(preferencesStorePath(), QSettings::IniFormat).status(), QSettings::FormatError);

    auto settings = loaded();
    EXPECT_EQ(settings->settings->userName, QString::fromUtf8("Åse Ødegård, \"alt 2\"; a=b"));
    EXPECT_EQ(settings->musicStoreSettings->webItems.size(), 1);
    EXPECT_EQ(makerUrl(), "http://127.0.0.1:8080");
    // The whole file, as it was, beside itself; the user is told once.
    const QDir folder = QFileInfo(preferencesStorePath()).dir();
    const QStringList kept = folder.entryList({"choir-trainer.ini.unreadable-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << kept.join(", ").toStdString();
    QFile keptFile(folder.filePath(kept[0]));
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), broken);
    EXPECT_EQ(takeKeptPreferencesNotice(), folder.filePath(kept[0]));
    EXPECT_EQ(takeKeptPreferencesNotice(), "");

    // Saving (opening a score does) keeps the user, the addresses and the server.
    settings->musicStoreSettings->lastFileLocation = "/opened.xml";
    waitFor(settings->saveSettings());
    auto again = loaded();
    EXPECT_EQ(again->settings->userName, settings->settings->userName);
    EXPECT_EQ(again->musicStoreSettings->webItems, settings->musicStoreSettings->webItems);
    EXPECT_EQ(again->musicStoreSettings->lastFileLocation, "/opened.xml");
    EXPECT_EQ(storedMakerUrl(), "http://127.0.0.1:8080");
    EXPECT_EQ(folder.entryList({"choir-trainer.ini.unreadable-*"}, QDir::Files).size(), 1)
        << "a file that reads needs no second copy";
    EXPECT_EQ(takeKeptPreferencesNotice(), "");
}

// Two running copies share the store: each save lays its own changes onto what the other wrote.
TEST(UserSettingsStore, TwoCopiesSavingInTurnKeepEachOthersChanges)
{
    IsolatedHome home;
    store("User", fixture("roundtrip_User.json"));
    store("MusicStore", fixture("roundtrip_MusicStore.json"));
    auto first = loaded();
    auto second = loaded();

    first->musicStoreSettings->addWebItem("added in the first", "http://127.0.0.1/first.xml");
    waitFor(first->saveSettings());
    second->settings->userName = "Kari";
    second->musicStoreSettings->lastFileLocation = "/opened/in/second.xml";
    waitFor(second->saveSettings());
    second->musicStoreSettings->removeItem("Kyrie, med komma", "C:\\noter\\kyrie.mxl");
    second->musicStoreSettings->addWebItem("added in the second", "http://127.0.0.1/second.xml");
    waitFor(second->saveSettings());
    first->settings->language = "Svensk";
    first->settings->presets[2].instruments[1].soundLevel = 42.0;
    waitFor(first->saveSettings());

    auto third = loaded();
    const Settings &user = *third->settings;
    EXPECT_EQ(user.userName, "Kari");
    EXPECT_EQ(user.language, "Svensk");
    EXPECT_EQ(user.presets[2].instruments[1].soundLevel, 42.0);
    EXPECT_EQ(user.presets[0].instruments[0].soundLevel, 55.5);
    const MusicStoreSettings &musicStore = *third->musicStoreSettings;
    EXPECT_EQ(musicStore.lastFileLocation, "/opened/in/second.xml");
    EXPECT_EQ(labels(musicStore.webItems),
              QStringList({"https://scores.example.net/a.xml", "added in the first", "added in the second"}));
    EXPECT_EQ(labels(musicStore.items), QStringList({QString::fromUtf8("Våren")}));
}

TEST(JsonMerge, EachCopysChangesSurvive)
{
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
    const auto parse = [](const char *text) {
        return *text ? std::optional<Json>(Json::parse(text)) : std::nullopt;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mergeDocuments(parse(c.base), Json::parse(c.ours), parse(c.theirs)).dump(), c.merged);
    }
}

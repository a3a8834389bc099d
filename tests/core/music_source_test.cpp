// Music sources against a real web server on 127.0.0.1 (Python's http.server
// over a folder tree made here) and against the program's folder: sub-folders
// from info.json or the directory page, score listings, pictures, and the
// answers a web folder should not give (404, Latin-1, slow, oversized).
#include "core/files/file_saving.h"
#include "core/files/future_wait.h"
#include "core/files/music_source.h"
#include "core/files/file_handling.h"
#include "core/dictionary/dictionary.h"
#include "folder_server.h"
#include "store_support.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using testsupport::IsolatedHome;
using testsupport::LogCapture;
using namespace storesupport;

namespace {

// The results are checked in the Norwegian wording (the other languages' wording is checked
// where the dictionary is); the window sets this from the settings, the command line never.
const bool shownInNorsk = [] {
    // The dictionary behind shownDictionary() is shared by the whole process. Setting it while
    // shownInNorsk is initialised at namespace scope happens before any test runs. Every Norwegian
    // problem and question text expected below depends on it.
    shownDictionary().setDictionary(QStringLiteral("Norsk"));
    return true;
}();

// This waits on the event loop for up to 20000 ms. EXPECT rather than ASSERT means a future that
// never finishes is reported, and the test still goes on to check the source's fields as they
// stand.
void settle(QFuture<void> future) { EXPECT_TRUE(waitOnEventLoop(future, 20000)) << "future did not finish"; }

// The web folder every test of this file reads: one server for all.
class WebSources : public ::testing::Test {
protected:
    // The folder tree is built once and only read by the tests, so one server serves the whole
    // suite. coreApp() is called before anything else is made.
    static void SetUpTestSuite()
    {
        testsupport::coreApp();
        root = std::make_unique<QTemporaryDir>();
        const QString r = root->path();
        const QByteArray png = QByteArray::fromBase64(
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
        // info.json naming fewer display names than folders.
        writeFile(r + "/common/info.json", R"({"folders": ["konsert", "oppvarming"], "contentnames": ["Konsert"], "x": 1})");
        writeFile(r + "/common/img.png", png);
        writeFile(r + "/common/konsert/img.png", png);
        // The score files differ only in ending and case, so ScoreFilesOfAFolderPage can show
        // which names a web folder page lists: only the .xml and .mxl ones, not .pdf or .XML.
        writeFile(r + "/common/konsert/Ave.mxl", "mxl");
        writeFile(r + "/common/konsert/Ave.pdf", "pdf");
        writeFile(r + "/common/konsert/Ave.XML", "XML");
        // The space in this name is expected back percent-encoded in the item's address, while the
        // label keeps the plain file name.
        writeFile(r + "/common/konsert/Ave Maria.xml", "xml");
        writeFile(r + "/common/oppvarming/img.png", png);
        // No info.json: the directory page gives the folders (files are no folders).
        writeFile(r + "/group/alto/img.png", png);
        writeFile(r + "/group/bass/img.png", png);
        // A plain file beside the two sub-folders. The expected folders for /group/ are only alto
        // and bass.
        writeFile(r + "/group/song.xml", "xml");
        // A page of our own with the links a real index may hold.
        writeFile(r + "/links/index.html", R"(<html><body><a href="../">up</a> <a href="konsert/">konsert</a>
            <a href="/common/oppvarming/">oppvarming</a> <a href="song.xml">song</a> <a>no href</a>
            <a href="/common/konsert/Ave.mxl">  Absolute Ave  </a> <a href="./">here</a></body></html>)");
        // info.json in Latin-1, with and without the charset named, and in UTF-8 without it.
        const QByteArray latin1 = "{\"folders\": [\"host\"], \"contentnames\": [\"H\xf8st\"]}";
        // The same Latin-1 bytes are written twice, each paired with a .content-type file. The
        // /utf8bare/ case holds UTF-8 bytes. All three are expected to give the same display name.
        writeFile(r + "/latin1/info.json", latin1);
        writeFile(r + "/latin1/info.json.content-type", "application/json; charset=ISO-8859-1");
        writeFile(r + "/latin1bare/info.json", latin1);
        writeFile(r + "/latin1bare/info.json.content-type", "application/json");
        writeFile(r + "/utf8bare/info.json", "{\"folders\": [\"host\"], \"contentnames\": [\"H\xc3\xb8st\"]}");
        writeFile(r + "/utf8bare/info.json.content-type", "application/json");
        // Broken info.json documents fall back to the directory page.
        writeFile(r + "/broken/info.json", "{\"folders\": [\"a\"");
        writeFile(r + "/broken/a/img.png", png);
        writeFile(r + "/wrongtype/info.json", R"({"folders": "a"})");
        writeFile(r + "/wrongtype/b/img.png", png);
        // The contents of slowsource and bigsource are ordinary. The later tests expect the
        // answers from these two folders to be given up, one for taking too long and one for being
        // too large.
        writeFile(r + "/slowsource/a/img.png", png);
        writeFile(r + "/bigsource/a/img.png", png);
        // The server is made last, once the whole tree it serves is on disk.
        server = std::make_unique<FolderServer>(r, 3.0, 4 * 1024 * 1024);
    }
    static void TearDownTestSuite()
    {
        // Teardown runs in reverse: the server goes before the directory it serves is deleted.
        server.reset();
        root.reset();
    }
    void SetUp() override
    {
        // An ASSERT in SetUp skips the test body when the server could not start, and shows its
        // error instead.
        ASSERT_TRUE(server->ok()) << server->error.toStdString();
        // The request timeout and answer limit are global settings. Saving them here and restoring
        // them in TearDown keeps a test that shrinks them (to 400 ms, 1 MiB) from affecting the
        // tests after it.
        oldTimeout = webRequestTimeout();
        oldLimit = webAnswerLimit();
    }
    void TearDown() override
    {
        setWebRequestTimeout(oldTimeout);
        setWebAnswerLimit(oldLimit);
    }

    std::shared_ptr<MusicSource> web(const QString &path)
    {
        // Each call makes a fresh source with an empty PageContext and the name "Web". That name
        // is why the dropdown label reads "Web: ".
        return std::make_shared<MusicSource>(PageContext{}, "Web", server->url(path), MusicSourceType::web);
    }

    // These are static so the suite-wide SetUpTestSuite and TearDownTestSuite can share them. They
    // are defined once below the class.
    static std::unique_ptr<QTemporaryDir> root;
    static std::unique_ptr<FolderServer> server;
    int oldTimeout = 0;
    qint64 oldLimit = 0;
};

std::unique_ptr<QTemporaryDir> WebSources::root;
std::unique_ptr<FolderServer> WebSources::server;

} // namespace

// Each case names a web folder, the folders and display names expected from it, and whether they
// came from a parsed info.json, shown by folderInfo being non-null.
TEST_F(WebSources, SubFoldersFromInfoJsonOrTheDirectoryPage)
{
    const struct {
        const char *path;
        QStringList folders;
        QStringList names;
        bool fromJson;
    } cases[] = {
        // A missing display name shows the folder's own name.
        {"/common/", {"konsert", "oppvarming"}, {"Konsert", "oppvarming"}, true},
        {"/group/", {"alto", "bass"}, {"alto", "bass"}, false},
        {"/links/", {"konsert", "oppvarming"}, {"konsert", "oppvarming"}, false},
        {"/latin1/", {"host"}, {QString::fromUtf8("H\xc3\xb8st")}, true},
        {"/latin1bare/", {"host"}, {QString::fromUtf8("H\xc3\xb8st")}, true},
        {"/utf8bare/", {"host"}, {QString::fromUtf8("H\xc3\xb8st")}, true},
        {"/broken/", {"a"}, {"a"}, false},
        {"/wrongtype/", {"b"}, {"b"}, false},
        {"/missing/", {}, {}, false},
    };
    for (const auto &c : cases) {
        // SCOPED_TRACE prefixes any failure in this iteration with the case's path.
        SCOPED_TRACE(c.path);
        auto source = web(c.path);
        settle(source->fetchData());
        EXPECT_EQ(source->folders, c.folders);
        EXPECT_EQ(source->contentnames, c.names);
        EXPECT_EQ(source->folderInfo != nullptr, c.fromJson);
    }
}

TEST_F(WebSources, PicturesAndPathsOfTheSubFolders)
{
    auto source = web("/common/");
    settle(source->fetchData());
    // The model's items pair each display name with the sub-folder's img.png address. pictureSize
    // is expected to be 50 here.
    const DropdownAndPicturesModel model = source->buildDropdownAndPictures();
    EXPECT_EQ(model.label, "Web: ");
    EXPECT_EQ(model.pictureSize, 50);
    EXPECT_EQ(labels(model.items), (QStringList{"Konsert", "oppvarming"}));
    EXPECT_EQ(paths(model.items), (QStringList{server->url("/common/konsert/img.png"),
                                               server->url("/common/oppvarming/img.png")}));
    // subFolderPath returns an empty string outside 0..folders-1. Here 2 is one past the two
    // folders, and -1 is below the range.
    EXPECT_EQ(source->subFolderPath(1), server->url("/common/oppvarming/"));
    EXPECT_EQ(source->subFolderPath(2), QString());
    EXPECT_EQ(source->subFolderPath(-1), QString());
    // The source's own picture is the img.png at its root, labelled with the source name.
    EXPECT_EQ(source->namedPicture(), ListItem("Web", server->url("/common/img.png")));
}

TEST_F(WebSources, ScoreFilesOfAFolderPage)
{
    // Only names ending in .xml or .mxl as written: not .pdf, not .XML.
    const QList<ListItem> konsert = await(fetchWebItems(server->url("/common/konsert/")));
    EXPECT_EQ(konsert, (QList<ListItem>{ListItem("Ave Maria.xml", server->url("/common/konsert/Ave%20Maria.xml")),
                                        ListItem("Ave.mxl", server->url("/common/konsert/Ave.mxl"))}));
    // Relative links are joined as written, a link from the root is resolved.
    const QList<ListItem> links = await(fetchWebItems(server->url("/links/")));
    // On the links page, the label is the anchor text with its spaces trimmed. "song.xml" is
    // joined to the page address, and "/common/konsert/Ave.mxl" is resolved against the host.
    // Folder links, "../" and "./" are not score files, so they are left out.
    EXPECT_EQ(links, (QList<ListItem>{ListItem("song", server->url("/links/song.xml")),
                                      ListItem("Absolute Ave", server->url("/common/konsert/Ave.mxl"))}));
    // LogCapture records log lines from here on. A page that answers 404 gives an empty list and a
    // "Failed to load items: " line.
    LogCapture log;
    EXPECT_TRUE(await(fetchWebItems(server->url("/common/nothing/"))).isEmpty());
    EXPECT_TRUE(log.contains("Failed to load items: ")) << log.lines().join("|").toStdString();
}

TEST_F(WebSources, SlowAndOversizedAnswersAreGivenUp)
{
    // At 400 ms the folder list and the item list of slowsource are both expected to be empty, and
    // the log is expected to name the address that gave no answer.
    setWebRequestTimeout(400);
    LogCapture log;
    auto slow = web("/slowsource/");
    settle(slow->fetchData());
    EXPECT_TRUE(slow->folders.isEmpty());
    EXPECT_TRUE(log.contains("No answer from " + server->url("/slowsource/"))) << log.lines().join("|").toStdString();
    EXPECT_TRUE(await(fetchWebItems(server->url("/slowsource/a/"))).isEmpty());

    // The timeout is raised again first, so that the size limit, not time, ends the bigsource
    // request. 1024 * 1024 is the 1048576 in the expected log text.
    setWebRequestTimeout(20000);
    setWebAnswerLimit(1024 * 1024);
    auto big = web("/bigsource/");
    settle(big->fetchData());
    EXPECT_TRUE(big->folders.isEmpty());
    EXPECT_TRUE(log.contains("is larger than 1048576 bytes")) << log.lines().join("|").toStdString();
    EXPECT_TRUE(await(fetchWebItems(server->url("/bigsource/a/"))).isEmpty());
}

TEST_F(WebSources, AnUnreachableSourceHasNoFolders)
{
    // A port nobody listens on any more.
    QTcpServer probe;
    // Listening on a free port and closing it again gives an address with nothing behind it. This
    // is the same trick ASourceWithoutFoldersSaysWhy uses.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("http://127.0.0.1:%1/common/").arg(probe.serverPort());
    probe.close();
    LogCapture log;
    auto source = std::make_shared<MusicSource>(PageContext{}, "Gone", address, MusicSourceType::web);
    settle(source->fetchData());
    EXPECT_TRUE(source->folders.isEmpty());
    EXPECT_TRUE(await(fetchWebItems(address + "konsert/")).isEmpty());
    // The log line is expected to begin with the function name fetchFolderInfoFromFolder followed
    // by the address that failed.
    EXPECT_TRUE(log.contains("fetchFolderInfoFromFolder: " + address)) << log.lines().join("|").toStdString();
}

TEST_F(WebSources, ASourceWithoutFoldersSaysWhy)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString gone = QStringLiteral("http://127.0.0.1:%1/common/").arg(probe.serverPort());
    probe.close();
    const auto hostOf = [](const QString &url) { return QUrl(url).adjusted(QUrl::RemovePath).toString(); };
    const QString host = hostOf(server->url("/"));
    const struct {
        const char *name;
        QString address;
        bool serverSet;
        QString problemStart; // "" when no problem is to be told
    } cases[] = {
        {"refused", gone, true, "Kom ikke fram til noteserveren " + hostOf(gone) + ": den avviste tilkoblingen."},
        // The folder asked for is named whole: the server's address alone does not say what was missing.
        {"status", server->url("/missing/"), true, "Da vi ba om " + server->url("/missing/")
                                                        + ", svarte noteserveren med feil 404."},
        {"no server set", gone, false, "Ingen noteserver er satt."},
        {"folders found", server->url("/group/"), true, ""},
    };
    // The environment variable is saved so it can be restored after the test, which sets and
    // unsets it.
    const QByteArray before = qgetenv("CHOIR_TRAINER_MAKER_URL");
    // With an isolated home there is no stored server address, so in each case only the
    // environment variable decides whether a server is set.
    testsupport::IsolatedHome home; // no stored server address
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The "refused" and "no server set" cases use the same unreachable address. With the
        // variable unset, the expected problem is "Ingen noteserver er satt." rather than the
        // refusal.
        if (c.serverSet) {
            qputenv("CHOIR_TRAINER_MAKER_URL", server->url("/").toUtf8());
        } else {
            qunsetenv("CHOIR_TRAINER_MAKER_URL");
        }
        auto source = std::make_shared<MusicSource>(PageContext{}, "Web", c.address, MusicSourceType::web);
        settle(source->fetchData());
        // An empty problemStart means the source must list folders and carry no problem text.
        // Otherwise the folders are empty, and only the start of the problem is compared.
        if (c.problemStart.isEmpty()) {
            EXPECT_FALSE(source->folders.isEmpty());
            EXPECT_EQ(source->problem, QString());
        } else {
            EXPECT_TRUE(source->folders.isEmpty());
            EXPECT_TRUE(source->problem.startsWith(c.problemStart)) << source->problem.toStdString();
        }
    }
    // A server that does not answer in time is told apart from one that refuses.
    qputenv("CHOIR_TRAINER_MAKER_URL", server->url("/").toUtf8());
    // At 300 ms, slowsource is expected to give the "did not answer in time" text, not the refusal
    // text, with the host of the test server.
    setWebRequestTimeout(300);
    auto slow = web("/slowsource/");
    settle(slow->fetchData());
    EXPECT_EQ(slow->problem, "Kom ikke fram til noteserveren " + host + ": den svarte ikke i tide.");
    // A variable that was empty before the test is unset again rather than set back to empty.
    if (before.isEmpty()) {
        qunsetenv("CHOIR_TRAINER_MAKER_URL");
    } else {
        qputenv("CHOIR_TRAINER_MAKER_URL", before);
    }
}

// ---------------------------------------------------------------------------
// The program's folder and the two lists

class LocalSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::coreApp();
        // A fresh IsolatedHome for each test means each one starts without a tarvel folder under
        // its documents folder.
        home = std::make_unique<IsolatedHome>();
        folder = home->documents() + "/tarvel";
    }
    std::shared_ptr<MusicSource> local(ScriptedUser &user)
    {
        // The source uses the ScriptedUser's context, so its questions and messages land in
        // user.asked and user.told, and its answers come from user.answers.
        return std::make_shared<MusicSource>(user.context(), "Spillelister", systemInfo().tarvelfolderPath,
                                             MusicSourceType::local);
    }
    std::unique_ptr<IsolatedHome> home;
    QString folder;
};

TEST_F(LocalSources, SubFoldersOfTheProgramFolder)
{
    QDir().mkpath(folder + "/konsert");
    QDir().mkpath(folder + "/Favoritter");
    // A file at the top of the program folder is not listed as a sub-folder.
    writeFile(folder + "/notes.xml", "a file is no folder");
    ScriptedUser user;
    auto source = local(user);
    settle(source->fetchData());
    EXPECT_EQ(source->folders, (QStringList{"Favoritter", "konsert"}));
    // There is no info.json, so the display names are the folder names themselves. The folder has
    // sub-folders, so nothing is asked.
    EXPECT_EQ(source->contentnames, source->folders);
    EXPECT_TRUE(user.asked.isEmpty());
    EXPECT_EQ(source->namedPicture(), ListItem("Spillelister", "assets/images/pict/localStorage.png"));
    // A local sub-folder's picture path is tarvelfolderPath, then the folder name, then
    // "/img.png". The path is not checked for existence here, since konsert has no picture.
    EXPECT_EQ(source->buildDropdownAndPictures().items.at(1),
              ListItem("konsert", systemInfo().tarvelfolderPath + "konsert/img.png"));
}

TEST_F(LocalSources, ALocalInfoJsonCannotLeadOutOfTheFolder)
{
    // Of the four entries, only "konsert" is expected to remain, and its name "K" with it. The
    // display names stay paired with the folders that are kept.
    writeFile(folder + "/info.json",
              R"({"folders": ["konsert", "../../..", "/etc", ".hidden"], "contentnames": ["K", "Up", "Etc", "H"]})");
    QDir().mkpath(folder + "/konsert");
    ScriptedUser user;
    auto source = local(user);
    settle(source->fetchData());
    EXPECT_EQ(source->folders, QStringList{"konsert"});
    EXPECT_EQ(source->contentnames, QStringList{"K"});
}

TEST_F(LocalSources, AMissingProgramFolderIsOfferedItsDefaultFolders)
{
    // A ScriptedUser with no answers set declines the question.
    ScriptedUser declining;
    auto source = local(declining);
    settle(source->fetchData());
    EXPECT_TRUE(source->folders.isEmpty());
    // One question for the four folders, naming them all.
    ASSERT_EQ(declining.asked.size(), 1);
    // Each recorded question is stored as "title | text", with the four default folder names in
    // one question.
    EXPECT_EQ(declining.asked.at(0), "Lag mappe | Mappen \"tarvel\" har ingen undermapper ennå. Skal vi lage "
                                     "favoritter, konsert, oppvarming, standardrepertoar i den?");
    const QString needed = "Tarvel trenger en tarvel-folder (" + systemInfo().tarvelfolderPath
                           + ") med undermapper, dersom tarvel skal lagre filer lokalt";
    EXPECT_EQ(declining.told, QStringList{"Lokal tarvel-folder ble ikke funnet. | " + needed});
    EXPECT_EQ(source->problem, needed);
    // When the user declines, nothing is created on disk.
    EXPECT_FALSE(QFileInfo::exists(folder));

    ScriptedUser agreeing;
    // The agreeing user's single answer creates the folders, and the same fetch already lists them
    // as defaultSubFolders().
    agreeing.answers = {true};
    auto again = local(agreeing);
    settle(again->fetchData());
    // Listed at once, not only the next time the source is chosen.
    EXPECT_EQ(again->folders, defaultSubFolders());
    EXPECT_EQ(again->problem, QString());
    EXPECT_EQ(agreeing.asked.size(), 1);
    EXPECT_TRUE(agreeing.told.isEmpty());
}

TEST_F(LocalSources, AnEmptyProgramFolderIsNoMissingFolder)
{
    // The folder exists but is empty. The offer to create sub-folders is still asked, but nothing
    // is told, and the problem text points to saving scores instead.
    QDir().mkpath(folder);
    ScriptedUser declining;
    auto source = local(declining);
    settle(source->fetchData());
    EXPECT_TRUE(source->folders.isEmpty());
    EXPECT_EQ(declining.asked.size(), 1);
    // The folder is there: no alarm that it is missing, only what to do next.
    EXPECT_TRUE(declining.told.isEmpty()) << declining.told.join("|").toStdString();
    EXPECT_EQ(source->problem, "Mappen " + systemInfo().tarvelfolderPath
                                   + " har ingen undermapper ennå. Lagre noter fra butikken for å lage en.");
}

TEST_F(LocalSources, ScoreFilesOfASubFolder)
{
    // Unlike a web folder page, the local listing keeps "Ave.XML" but drops ".musicxml" and
    // ".txt". The expected order is A.xml, Ave.XML, b.mxl.
    for (const char *name : {"b.mxl", "Ave.XML", "Ave.musicxml", "c.txt", "A.xml"}) {
        writeFile(folder + "/konsert/" + name, "x");
    }
    // A folder whose name ends in .xml is not listed as a score.
    QDir().mkpath(folder + "/konsert/d.xml"); // a folder, whatever its name
    ScriptedUser user;
    const QList<ListItem> items = await(fetchLocalItems(user.context(), "konsert"));
    EXPECT_EQ(labels(items), (QStringList{"A.xml", "Ave.XML", "b.mxl"}));
    ASSERT_EQ(items.size(), 3);
    // The filePath is the full path under the program folder, not the bare name.
    EXPECT_EQ(items.at(2).filePath, folder + "/konsert/b.mxl");
    EXPECT_TRUE(user.asked.isEmpty());

    // A score that names itself is listed by its title and file name, in file-name order.
    writeFile(folder + "/titled/1.xml", "<?xml version=\"1.0\"?><score-partwise><work><work-title> Ave\n verum "
                                        "</work-title></work><movement-title>Not this</movement-title>"
                                        "<part-list/></score-partwise>");
    writeFile(folder + "/titled/2.xml", "<score-partwise><movement-title>Jubilate</movement-title><part-list/>"
                                        "<part><work-title>too late</work-title></part></score-partwise>");
    writeFile(folder + "/titled/3.xml", "<score-partwise><credit><credit-words>Der Lindenbaum</credit-words>"
                                        "</credit><part-list/></score-partwise>");
    writeFile(folder + "/titled/4.xml", "<score-partwise><part-list/><part><work-title>x</work-title></part>");
    writeFile(folder + "/titled/5.mxl", mxlBytes("<score-partwise><work><work-title>Packed</work-title></work>"
                                                 "</score-partwise>"));
    writeFile(folder + "/titled/6.xml", "not xml at all <work-title>");
    EXPECT_EQ(labels(await(fetchLocalItems(user.context(), "titled"))),
              (QStringList{"Ave verum (1.xml)", "Jubilate (2.xml)", "Der Lindenbaum (3.xml)", "4.xml",
                           "Packed (5.mxl)", "6.xml"}));

    // A sub-folder that went missing is offered; declined, nothing is listed.
    EXPECT_TRUE(await(fetchLocalItems(user.context(), "borte")).isEmpty());
    EXPECT_EQ(user.asked, QStringList{"Lag mappe | Mappen \"tarvel/borte\" finnes ikke. Skal vi lage den?"});
}

TEST(ValidFiles, EndingsAsWritten)
{
    const struct {
        const char *text;
        bool valid;
    } cases[] = {{"a.xml", true}, {"a.mxl", true}, {"a.XML", false}, {"a.Mxl", false},
                 {"a.musicxml", false}, {"a.xml.pdf", false}, {"", false}, {".xml", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The check is on the ending as written and is case-sensitive: ".xml" alone counts, the
        // empty name does not, and "a.xml.pdf" is judged by its last ending.
        EXPECT_EQ(isValidFile(c.text), c.valid);
    }
}

TEST(DefaultSources, OrderNamesAndAddresses)
{
    testsupport::coreApp();
    IsolatedHome home;
    // The address is only read into each source's folderPath here. The only sources fetched below
    // are the two lists.
    qputenv("CHOIR_TRAINER_MAKER_URL", "http://127.0.0.1:9/");
    Dictionary norsk;
    norsk.setDictionary("Norsk");
    // "Chorus  Testus" becomes the folder "chorustestus" under the server. The group source comes
    // first, so there are five sources with a group and four without.
    const auto withGroup = defaultMusicSources(PageContext{}, "Chorus  Testus", norsk);
    ASSERT_EQ(withGroup.size(), 5);
    EXPECT_EQ(withGroup[0]->sourceName, "Chorus  Testus");
    EXPECT_EQ(withGroup[0]->folderPath, "http://127.0.0.1:9/chorustestus/");
    EXPECT_EQ(withGroup[0]->type, MusicSourceType::web);
    EXPECT_EQ(withGroup[1]->sourceName, "Tarvel");
    EXPECT_EQ(withGroup[1]->folderPath, "http://127.0.0.1:9/common/");
    EXPECT_EQ(withGroup[2]->sourceName, norsk.playlists());
    // The local source's path ends in a slash, the same tarvelfolderPath the LocalSources tests
    // join names onto.
    EXPECT_EQ(withGroup[2]->folderPath, home.documents() + "/tarvel/");
    EXPECT_EQ(withGroup[2]->type, MusicSourceType::local);
    EXPECT_EQ(withGroup[3]->sourceName, "URL");
    EXPECT_EQ(withGroup[3]->type, MusicSourceType::webLinks);
    EXPECT_EQ(withGroup[3]->namedPicture().filePath, "assets/images/pict/url.png");
    EXPECT_EQ(withGroup[4]->sourceName, norsk.local());
    EXPECT_EQ(withGroup[4]->type, MusicSourceType::localLinks);
    EXPECT_EQ(withGroup[4]->namedPicture().filePath, "assets/images/pict/foldersearch.png");

    const auto withoutGroup = defaultMusicSources(PageContext{}, "", norsk);
    ASSERT_EQ(withoutGroup.size(), 4);
    EXPECT_EQ(withoutGroup[0]->sourceName, "Tarvel");
    // The variable is unset once the sources are built. Their addresses were already read into
    // folderPath above.
    qunsetenv("CHOIR_TRAINER_MAKER_URL");

    // The two lists have one pseudo folder each.
    for (const auto &list : {withoutGroup[2], withoutGroup[3]}) {
        // Each of the two list sources has a single pseudo folder, "URL" or "File", and never an
        // info.json.
        settle(list->fetchData());
        EXPECT_EQ(list->folders.size(), 1);
        EXPECT_EQ(list->folderInfo, nullptr);
    }
    EXPECT_EQ(withoutGroup[2]->folders, QStringList{"URL"});
    EXPECT_EQ(withoutGroup[3]->folders, QStringList{"File"});
    EXPECT_EQ(groupFolderName("Chorus Testus"), "chorustestus");
    // Spaces, tabs and newlines are all removed, including at the ends, and the result is
    // lower-cased.
    EXPECT_EQ(groupFolderName(" Kor\tNord\n"), "kornord");
}

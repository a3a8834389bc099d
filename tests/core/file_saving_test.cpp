// Writing into the program's folder: where it is, the names a user may type,
// .xml and .mxl written and read back, a write that fails half way, copies,
// deletions, and the create-folder questions.
#include "core/files/file_handling.h"
#include "core/dictionary/dictionary.h"
#include "core/files/file_saving.h"
#include "core/files/future_wait.h"
#include "folder_server.h"
#include "store_support.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QStorageInfo>

#include <gtest/gtest.h>
#include <zip.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using testsupport::dataPath;
using testsupport::IsolatedHome;
using testsupport::LogCapture;
using namespace storesupport;

namespace {

// The results are checked in the Norwegian wording (the other languages' wording is checked
// where the dictionary is); the window sets this from the settings, the command line never.
const bool shownInNorsk = [] {
    // The lambda is called at once while statics are set up, so the Norwegian dictionary is in
    // place before the first test runs; the bool exists only to give the call somewhere to run.
    shownDictionary().setDictionary(QStringLiteral("Norsk"));
    return true;
}();

// Reads and decodes the sample score again on each call, so every test compares against the same
// unchanged text.
QString scoreText() { return QString::fromUtf8(readFile(dataPath("files/ave.xml"))); }

// Facts about one archive entry as libzip reports them; method stays -1 and content stays empty
// until an entry fills them in.
struct ZipEntryInfo {
    QString name;
    int method = -1;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    QByteArray content;
};

// Returns one record per entry in archive order. A file that does not open as an archive records a
// test failure but returns an empty list, so callers using value(0) get a default entry and fail
// the comparison instead of crashing.
QList<ZipEntryInfo> entriesOf(const QString &path)
{
    QList<ZipEntryInfo> out;
    int error = 0;
    zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &error);
    if (!archive) {
        ADD_FAILURE() << "not a ZIP archive: " << path.toStdString();
        return out;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        ZipEntryInfo info;
        zip_stat_t st;
        zip_stat_index(archive, i, 0, &st);
        info.name = QString::fromUtf8(st.name);
        info.method = st.comp_method;
        // On Unix entries the upper 16 bits of the external attributes hold the file mode, which
        // the mxl test checks.
        zip_file_get_external_attributes(archive, i, 0, &info.opsys, &info.attributes);
        zip_file_t *file = zip_fopen_index(archive, i, 0);
        // st.size is the uncompressed size, so content receives the unpacked bytes of the entry,
        // not the stored deflate stream.
        info.content.resize(static_cast<qsizetype>(st.size));
        zip_fread(file, info.content.data(), st.size);
        zip_fclose(file);
        out << info;
    }
    zip_close(archive);
    return out;
}

// Each test gets a fresh isolated home; folder is the program folder's path under its documents
// folder, and it is not created here, so tests that need it call makeFolders.
class FileSaving : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::coreApp();
        home = std::make_unique<IsolatedHome>();
        folder = home->documents() + "/tarvel";
    }
    // mkpath also makes the program folder above each name. An ASSERT in a void helper ends only
    // the helper, not the calling test.
    void makeFolders(const QStringList &names)
    {
        for (const QString &name : names) {
            ASSERT_TRUE(QDir().mkpath(folder + "/" + name));
        }
    }
    std::unique_ptr<IsolatedHome> home;
    QString folder;
};

} // namespace

// The program folder is reported with a trailing slash, while the joined paths have none between
// the folder and the first name.
TEST_F(FileSaving, TheProgramFolderFollowsTheDocumentsFolder)
{
    const SystemInfo info = systemInfo();
    EXPECT_EQ(info.documentsPath, home->documents());
    EXPECT_EQ(info.tarvelfolderPath, home->documents() + "/tarvel/");
    // A relative folder name is placed under the program folder, and a file name is joined below
    // that.
    EXPECT_EQ(concatDirectory("konsert"), folder + "/konsert");
    EXPECT_EQ(concatFilePath("konsert", "Ave.mxl"), folder + "/konsert/Ave.mxl");
    // A full path stands for itself, as the MusicXML page passes the program folder that way.
    EXPECT_EQ(concatDirectory(info.tarvelfolderPath), folder);
}

// Each name is checked alone, as typed in the file-name field; an empty reason means the name is
// accepted.
TEST(FileNames, OnlyPlainNamesInsideTheProgramFolder)
{
    const struct {
        const char *name;
        const char *reason; // "" when the name is fine
    } cases[] = {
        {"Ave Maria.xml", ""},
        {"S\xc3\xb8ndag.mxl", ""},
        {"a..b.xml", ""},
        {"ave.xml.", ""},
        {"", "navnet er tomt"},
        {"   ", "navnet er tomt"},
        {"konsert/ave.xml", "navnet kan ikke inneholde / eller \\"},
        {"../ave.xml", "navnet kan ikke inneholde / eller \\"},
        {"/tmp/ave.xml", "navnet kan ikke inneholde / eller \\"},
        {"..\\ave.xml", "navnet kan ikke inneholde / eller \\"},
        {"..", "navnet kan ikke være . eller .."},
        {".", "navnet kan ikke være . eller .."},
        {".ave.xml", "navnet kan ikke begynne med punktum"},
        {"ave\n.xml", "navnet kan ikke inneholde kontrolltegn"},
    };
    // SCOPED_TRACE puts the name being checked into any failure message, so one bad row can be
    // told apart from the others.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unsafeNameReason(QString::fromUtf8(c.name)), QString::fromUtf8(c.reason));
    }
}

// Each pair of names is saved without the replace flag, which refuses an existing file, so the
// pairs that differ only in case must be separate files on disk.
TEST_F(FileSaving, MxlWrittenAndReadBackGivesTheSameText)
{
    makeFolders({"konsert"});
    // Letters outside ASCII must survive the trip.
    const QString text = scoreText().replace("Soprano", QString::fromUtf8("Soprano \xc3\xb8 \xe2\x99\xaf"));
    ASSERT_NE(text, scoreText());
    // An ending typed in capitals is stored in lower case, which the loader reads.
    const struct {
        const char *typed;
        const char *stored;
    } names[] = {{"ave.mxl", "ave.mxl"}, {"AVE.MXL", "AVE.mxl"}, {"Ave.Xml", "Ave.xml"}, {"ave.xml", "ave.xml"}};
    for (const auto &name : names) {
        SCOPED_TRACE(name.typed);
        const QString target = folder + "/konsert/" + name.stored;
        // await blocks until the future from saveFile has its result string; the message quotes
        // the stored path, with the lower-cased ending, not the typed name.
        EXPECT_EQ(await(saveFile(text, "konsert", name.typed)), "Filen \"" + target + "\" er lagret");
        EXPECT_EQ(await(fetchXmlContent(target)), text);
    }
    // The mxl form holds a single deflated entry named score.xml, written with Unix attributes.
    const QList<ZipEntryInfo> entries = entriesOf(folder + "/konsert/ave.mxl");
    ASSERT_EQ(entries.size(), 1) << "one entry and no container description";
    EXPECT_EQ(entries[0].name, "score.xml");
    EXPECT_EQ(entries[0].method, ZIP_CM_DEFLATE);
    EXPECT_EQ(entries[0].opsys, ZIP_OPSYS_UNIX);
    // Shifting out the low 16 bits and masking 07777 leaves the permission bits: a stored mode of
    // 0100644 becomes 0644.
    EXPECT_EQ((entries[0].attributes >> 16) & 07777, 0644u);
    EXPECT_EQ(entries[0].content, text.toUtf8());
    EXPECT_EQ(readFile(folder + "/konsert/ave.xml"), text.toUtf8());
    // The compressed form really is smaller.
    EXPECT_LT(QFileInfo(folder + "/konsert/ave.mxl").size(), QFileInfo(folder + "/konsert/ave.xml").size());
}

// Only the encoding value inside a leading XML declaration is rewritten; the quotes, spacing,
// other attributes and byte-order mark stay as they were. A null expectation means the stored
// bytes equal the input.
TEST(StoredBytes, TheDeclarationNamesTheEncodingWritten)
{
    const struct {
        const char *text;
        const char *stored;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<a/>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>"},
        {"<?xml version='1.0' encoding = 'ISO-8859-1' standalone='no'?><a>\xc3\xb8</a>",
         "<?xml version='1.0' encoding = 'UTF-8' standalone='no'?><a>\xc3\xb8</a>"},
        {"\xef\xbb\xbf<?xml version=\"1.0\"\n  encoding=\"utf-16le\"?><a/>",
         "\xef\xbb\xbf<?xml version=\"1.0\"\n  encoding=\"UTF-8\"?><a/>"},
        // Already UTF-8, no encoding named, no declaration, or the word elsewhere: unchanged.
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", nullptr},
        {"<?xml version=\"1.0\"?><a encoding=\"UTF-16\"/>", nullptr},
        {"<a encoding=\"UTF-16\"/>", nullptr},
        {"<?xml version=\"1.0\" myencoding=\"UTF-16\"?><a/>", nullptr},
        {"<?xml version=\"1.0\" encoding=\"UTF-16", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // (Decoding UTF-8 drops a byte-order mark: a text read from UTF-16 may still begin with one.)
        const QByteArray bom("\xef\xbb\xbf");
        const QByteArray written(c.text);
        // The expected bytes for this case again begin with the three byte-order-mark bytes, so
        // the mark is written back out as UTF-8.
        const QString text = written.startsWith(bom) ? QChar(0xFEFF) + QString::fromUtf8(written.mid(3))
                                                     : QString::fromUtf8(written);
        EXPECT_EQ(scoreUtf8Bytes(text), QByteArray(c.stored ? c.stored : c.text));
    }
}

// Reading the UTF-16 sample gives text that still declares UTF-16; after saving in either form,
// the declaration says UTF-8.
TEST_F(FileSaving, AScoreReadFromUtf16IsStoredAsUtf8ThatSaysSo)
{
    // Read from UTF-16, stored in both forms: each reads back alike, and says it is UTF-8.
    makeFolders({"konsert"});
    const QString text = await(fetchXmlContent(dataPath("files/ave-utf16le.xml")));
    ASSERT_TRUE(text.contains(QStringLiteral("encoding=\"UTF-16\"")));
    // The loop variable is a QString built from each literal, so endsWith and toStdString are
    // QString calls.
    for (const QString name : {"copy.xml", "copy.mxl"}) {
        SCOPED_TRACE(name.toStdString());
        const QString target = folder + "/konsert/" + name;
        EXPECT_EQ(await(saveFile(text, "konsert", name)), "Filen \"" + target + "\" er lagret");
        // For the mxl form the declaration is checked in the first entry's unpacked bytes, not in
        // the archive file itself.
        const QByteArray stored = name.endsWith(".xml") ? readFile(target) : entriesOf(target).value(0).content;
        EXPECT_TRUE(stored.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << stored.left(60).toStdString();
        // QString(text) is a copy, so replace changes only the expected value and text stays as it
        // was for the next loop pass.
        EXPECT_EQ(await(fetchXmlContent(target)), QString(text).replace("UTF-16", "UTF-8"));
    }
}

// storeXmlContent takes a full path instead of a folder and a name, and answers in its own
// wording. Endings are matched without regard to case, and .musicxml is refused like any other
// ending.
TEST_F(FileSaving, StoreXmlContentSaysWhatHappened)
{
    makeFolders({"konsert"});
    const QString text = scoreText();
    const struct {
        const char *name;
        const char *expectedStart;
        bool written;
    } cases[] = {
        {"a.mxl", "Fil lagret : ", true},
        {"b.XML", "Fil lagret : ", true},
        {"c.musicxml", "Filen er ikke musicXML - ", false},
        {"d.txt", "Filen er ikke musicXML - ", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = folder + "/konsert/" + c.name;
        EXPECT_EQ(storeXmlContent(target, text), c.expectedStart + target);
        EXPECT_EQ(QFileInfo::exists(target), c.written);
    }
    // A folder that is not there: the error, not a success.
    const QString nowhere = folder + "/missing/x.xml";
    const QString result = storeXmlContent(nowhere, text);
    EXPECT_FALSE(result.startsWith("Fil lagret")) << result.toStdString();
    EXPECT_TRUE(result.contains(nowhere)) << result.toStdString();
    EXPECT_FALSE(QFileInfo::exists(nowhere));
}

// Every refused folder and name is tried with all three writers, and afterwards the whole isolated
// home must be byte-identical. That covers paths outside the program folder as well as old.xml,
// which a save without the replace flag must leave alone.
TEST_F(FileSaving, NothingOutsideTheProgramFolderChanges)
{
    makeFolders({"konsert"});
    writeFile(home->home() + "/secret.xml", "keep me");
    writeFile(folder + "/konsert/old.xml", "old");
    // The local server gives copyWebFile a real download, so the web path meets the same name
    // checks as the other two writers.
    FolderServer server(dataPath("files"));
    ASSERT_TRUE(server.ok()) << server.error.toStdString();

    const QMap<QString, QByteArray> before = snapshot(home->home());
    const QString source = dataPath("files/ave.xml");
    const QString web = server.url("/ave.xml");
    const struct {
        const char *folder;
        const char *name;
    } refused[] = {
        {"konsert", "../../../secret.xml"}, {"konsert", "../x.xml"},     {"konsert", "/tmp/x.xml"},
        {"konsert", ".hidden.xml"},         {"konsert", ".."},          {"konsert", ""},
        {"..", "x.xml"},                    {"../..", "x.xml"},         {"/tmp", "x.xml"},
        {"konsert/../..", "x.xml"},         {".konsert", "x.xml"},      {"", "x.xml"},
        {"konsert", "x.txt"},               {"konsert", "x.musicxml"},  {"konsert", "old.xml"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(std::string(c.folder) + " | " + c.name);
        const QString f = QString::fromUtf8(c.folder);
        const QString n = QString::fromUtf8(c.name);
        // All three futures are awaited while the list is built, before any of its results are
        // checked.
        for (const QString &result : {await(saveFile(scoreText(), f, n)), await(copyFile(source, f, n)),
                                      await(copyWebFile(web, f, n))}) {
            EXPECT_FALSE(result.contains("er lagret")) << result.toStdString();
            // Either error prefix is accepted, since a wrong ending is reported with the
            // not-musicXML wording and not as a failed save.
            EXPECT_TRUE(result.startsWith("Feil ved lagring: ") || result.startsWith("Filen er ikke musicXML - "))
                << result.toStdString();
        }
    }
    EXPECT_EQ(snapshot(home->home()), before);
}

// The default leaves an existing file as it is, and copyFile refuses with exactly the same message
// as saveFile.
TEST_F(FileSaving, AnExistingFileIsOnlyReplacedWhenAsked)
{
    makeFolders({"konsert"});
    const QString target = folder + "/konsert/ave.xml";
    writeFile(target, "old");
    const QString kept = await(saveFile(scoreText(), "konsert", "ave.xml"));
    EXPECT_EQ(kept, "Feil ved lagring: filen \"" + target + "\" finnes allerede");
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(await(copyFile(dataPath("files/ave.xml"), "konsert", "ave.xml")), kept);
    EXPECT_EQ(readFile(target), "old");
    // Only an explicit ExistingFile::replace lets the new score take the old file's place.
    EXPECT_EQ(await(saveFile(scoreText(), "konsert", "ave.xml", ExistingFile::replace)),
              "Filen \"" + target + "\" er lagret");
    EXPECT_EQ(readFile(target), scoreText().toUtf8());
}

// Both targets start with known content; after the failed writes the mxl one must still hold it,
// and no stray file may appear anywhere in the home.
TEST_F(FileSaving, ASaveThatFailsHalfWayLeavesTheOldFile)
{
    makeFolders({"konsert"});
    const QString xmlTarget = folder + "/konsert/ave.xml";
    const QString mxlTarget = folder + "/konsert/ave.mxl";
    writeFile(xmlTarget, "old xml");
    writeFile(mxlTarget, "old mxl");
    // A score far larger than the file size the process may write: the
    // write breaks off after the first 16 KiB, as on a full disk.
    // Random letters, so that even compressed it is far beyond the limit.
    QString big = scoreText();
    // A fixed seed makes the large score the same on every run, so a failure can be repeated.
    QRandomGenerator random(42);
    // About two million characters, over a hundred times the 16 KiB limit; random letters deflate
    // poorly, so the mxl write also passes the limit.
    while (big.size() < 2 * 1024 * 1024) {
        QString line = QStringLiteral("<!-- ");
        for (int i = 0; i < 200; ++i) {
            line += QChar(u'a' + random.bounded(26));
        }
        big += line + " -->\n";
    }
    const QMap<QString, QByteArray> before = snapshot(home->home());
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; ignoring it
    // makes the write fail with an error that the save must report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit low = old;
    // Only the soft limit is lowered, which an unprivileged process may later raise again up to
    // the hard limit.
    low.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
    const QString xmlResult = await(saveFile(big, "konsert", "ave.xml", ExistingFile::replace));
    const QString mxlResult = await(saveFile(big, "konsert", "ave.mxl", ExistingFile::replace));
    // The small copy checks that a write under the limit still succeeds and replaces its target;
    // it also means the xml target's earlier content can no longer be checked directly.
    const QString copyResult = await(copyWebFile(dataPath("files/ave.xml"), "konsert", "ave.xml",
                                                 ExistingFile::replace)); // small: fits
    // The limit and signal handling are restored before any expectation, so later writes,
    // including gtest's own output, are not cut short.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, SIG_DFL);

    for (const QString &result : {xmlResult, mxlResult}) {
        EXPECT_TRUE(result.startsWith("Feil ved lagring: ")) << result.toStdString();
    }
    EXPECT_EQ(readFile(mxlTarget), "old mxl");
    EXPECT_EQ(copyResult, "Filen \"" + xmlTarget + "\" er lagret");
    EXPECT_EQ(readFile(xmlTarget), readFile(dataPath("files/ave.xml")));
    // No temporary file stays behind.
    QMap<QString, QByteArray> after = snapshot(home->home());
    // The one file that was meant to change is dropped from both maps; any other difference, such
    // as a leftover temporary file, fails the comparison.
    after.remove("Documents/tarvel/konsert/ave.xml");
    QMap<QString, QByteArray> expected = before;
    expected.remove("Documents/tarvel/konsert/ave.xml");
    EXPECT_EQ(after, expected);
}

// The target's ending decides the stored form. A source in the same form is copied byte for byte;
// mxl into xml is unpacked; xml into mxl is packed, with the source bytes as the entry's content.
TEST_F(FileSaving, CopiesKeepTheFormTheNameAsksFor)
{
    makeFolders({"konsert"});
    const QString mxl = dataPath("files/ave.mxl");
    const QString xml = dataPath("files/ave.xml");
    const QString text = await(fetchXmlContent(mxl));
    ASSERT_FALSE(text.isEmpty());

    EXPECT_EQ(await(copyFile(mxl, "konsert", "same.mxl")), "Filen \"" + folder + "/konsert/same.mxl\" er lagret");
    EXPECT_EQ(readFile(folder + "/konsert/same.mxl"), readFile(mxl)) << "byte for byte";
    EXPECT_EQ(await(copyFile(xml, "konsert", "same.xml")), "Filen \"" + folder + "/konsert/same.xml\" er lagret");
    EXPECT_EQ(readFile(folder + "/konsert/same.xml"), readFile(xml));
    // Compressed bytes under a plain name could never be read again.
    EXPECT_EQ(await(copyFile(mxl, "konsert", "plain.xml")), "Filen \"" + folder + "/konsert/plain.xml\" er lagret");
    EXPECT_EQ(QString::fromUtf8(readFile(folder + "/konsert/plain.xml")), text);
    EXPECT_EQ(await(copyFile(xml, "konsert", "packed.mxl")), "Filen \"" + folder + "/konsert/packed.mxl\" er lagret");
    EXPECT_EQ(entriesOf(folder + "/konsert/packed.mxl").value(0).content, readFile(xml));

    // A source that does not exist gives an error, and no empty target is left behind.
    const QString missing = await(copyFile(home->home() + "/nothing.xml", "konsert", "n.xml"));
    EXPECT_TRUE(missing.startsWith("Feil ved lagring: ")) << missing.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + "/konsert/n.xml"));
}

// Both forms on the server end up as an mxl file that reads back to the same text as the plain
// sample.
TEST_F(FileSaving, WebScoresAreLoadedThenStored)
{
    makeFolders({"konsert"});
    FolderServer server(dataPath("files"));
    ASSERT_TRUE(server.ok()) << server.error.toStdString();
    const QString text = await(fetchXmlContent(dataPath("files/ave.xml")));
    for (const char *path : {"/ave.xml", "/ave.mxl"}) {
        SCOPED_TRACE(path);
        const QString target = folder + "/konsert/web.mxl";
        // The target is removed first because the default would refuse the second pass, since the
        // first pass already created it.
        QFile::remove(target);
        EXPECT_EQ(await(copyWebFile(server.url(path), "konsert", "web.mxl")), "Filen \"" + target + "\" er lagret");
        EXPECT_EQ(await(fetchXmlContent(target)), text);
    }
    // LogCapture collects the log lines written while it exists; the failed download is both
    // returned to the caller and logged with an Error prefix.
    LogCapture log;
    const QString missing = await(copyWebFile(server.url("/gone.xml"), "konsert", "gone.xml"));
    EXPECT_EQ(missing, "Feil ved lagring: kunne ikke lese MusicXML fra " + server.url("/gone.xml"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/konsert/gone.xml"));
    EXPECT_TRUE(log.lines().contains("Error: kunne ikke lese MusicXML fra " + server.url("/gone.xml")));
}

TEST_F(FileSaving, ADownloadThatIsNoWholeScoreReplacesNothing)
{
    makeFolders({"konsert"});
    const QString served = home->home() + "/served";
    ASSERT_TRUE(writeFile(served + "/ave.xml", readFile(dataPath("files/ave.xml"))));
    ASSERT_TRUE(writeFile(served + "/ave.mxl", readFile(dataPath("files/ave.mxl"))));
    ASSERT_TRUE(writeFile(served + "/page.xml", "<?xml version=\"1.0\"?><html><body>Moved</body></html>"));
    // The served copy holds only the first 341 bytes of the sample, so the download itself
    // completes but yields no whole score.
    ASSERT_TRUE(writeFile(served + "/half.xml", readFile(dataPath("files/ave.xml")).left(341)));
    FolderServer server(served);
    ASSERT_TRUE(server.ok()) << server.error.toStdString();
    const QByteArray good = readFile(dataPath("files/ave.xml"));
    const struct {
        const char *path;
        const char *why; // part of the error the user sees
    } cases[] = {
        {"/cut/ave.xml", "kunne ikke lese MusicXML fra"},  // announced whole, closed after a quarter
        {"/cut/ave.mxl", "kunne ikke lese MusicXML fra"},
        {"/page.xml", "er ikke et lesbart partitur"},       // whole, but no score
        {"/half.xml", "er ikke et lesbart partitur"},       // served whole, yet only half a score
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        for (const char *name : {"ave.xml", "ave.mxl"}) {
            SCOPED_TRACE(name);
            const QString target = folder + "/konsert/" + name;
            // Each target is first filled with a good score in its own form and must be
            // byte-identical after the refused download.
            const QByteArray before = QByteArray(name).endsWith("mxl") ? readFile(dataPath("files/ave.mxl")) : good;
            ASSERT_TRUE(writeFile(target, before));
            const QString result = await(copyWebFile(server.url(c.path), "konsert", name, ExistingFile::replace));
            EXPECT_TRUE(result.startsWith("Feil ved lagring: ")) << result.toStdString();
            EXPECT_TRUE(result.contains(c.why)) << result.toStdString();
            EXPECT_EQ(readFile(target), before) << "the good score was replaced";
        }
    }
    // The whole file still replaces as asked.
    EXPECT_EQ(await(copyWebFile(server.url("/ave.xml"), "konsert", "ave.xml", ExistingFile::replace)),
              "Filen \"" + folder + "/konsert/ave.xml\" er lagret");
}

// Links in the program's folder: a write lands where the link really leads, and only inside the folder.
TEST_F(FileSaving, LinksNeverLeadAWriteOutOfTheProgramFolder)
{
    makeFolders({"konsert", "favoritter"});
    const QString outside = home->home() + "/outside.xml";
    const QString elsewhere = home->home() + "/elsewhere";
    ASSERT_TRUE(writeFile(outside, "outside"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // link.xml leads outside the home's program folder, dangling.xml leads to a file that does not
    // exist, linked is a folder leading outside, and inner.xml leads to a real file in another
    // program sub-folder.
    ASSERT_TRUE(QFile::link(outside, folder + "/konsert/link.xml"));
    ASSERT_TRUE(QFile::link(home->home() + "/nowhere.xml", folder + "/konsert/dangling.xml"));
    ASSERT_TRUE(QFile::link(elsewhere, folder + "/linked"));
    ASSERT_TRUE(writeFile(folder + "/favoritter/real.xml", "old"));
    ASSERT_TRUE(QFile::link(folder + "/favoritter/real.xml", folder + "/konsert/inner.xml"));
    const QString source = dataPath("files/ave.xml");
    const QString other = home->home() + "/other.xml";
    ASSERT_TRUE(writeFile(other, readFile(source)));
    const QMap<QString, QByteArray> outsideBefore = snapshot(home->home() + "/elsewhere");

    const struct {
        const char *folder;
        const char *name;
        const char *refusal; // part of the error, "" when the write is done
    } cases[] = {
        {"konsert", "link.xml", "ligger utenfor"},
        {"konsert", "dangling.xml", "er en lenke til"},
        {"linked", "new.xml", "ligger utenfor"},
        {"konsert", "inner.xml", ""}, // a link inside: the file it leads to is written
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = folder + "/" + c.folder + "/" + c.name;
        // All three writers are given the replace flag, so the existing-file rule cannot hide the
        // link checks.
        const QString results[] = {
            await(saveFile(scoreText(), c.folder, c.name, ExistingFile::replace)),
            await(copyFile(other, c.folder, c.name, ExistingFile::replace)),
            await(copyWebFile(source, c.folder, c.name, ExistingFile::replace)),
        };
        for (const QString &result : results) {
            // Testing the first character tells the empty refusal, which expects success, from a
            // fragment the error must contain.
            if (*c.refusal) {
                EXPECT_TRUE(result.startsWith("Feil ved lagring: ")) << result.toStdString();
                EXPECT_TRUE(result.contains(c.refusal)) << result.toStdString();
            } else {
                EXPECT_EQ(result, "Filen \"" + target + "\" er lagret");
            }
        }
    }
    EXPECT_EQ(readFile(outside), "outside");
    EXPECT_FALSE(QFileInfo::exists(home->home() + "/nowhere.xml"));
    EXPECT_EQ(snapshot(elsewhere), outsideBefore);
    // The write went through the link into real.xml, and the link itself was not replaced by a
    // regular file.
    EXPECT_TRUE(QFileInfo(folder + "/konsert/inner.xml").isSymLink()) << "the link stays a link";
    EXPECT_EQ(readFile(folder + "/favoritter/real.xml"), readFile(source));
    // Deleting follows the same rule.
    for (const char *path : {"konsert/link.xml", "konsert/dangling.xml"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(await(deleteFile(folder + "/" + path)).startsWith("Feil ved fjerning: "));
    }
    // A linked folder that leads out is not offered to save into.
    EXPECT_EQ(await(fetchProgramFolders(PageContext{})), QStringList({"favoritter", "konsert"}));
}

// writeProblemInWords picks the wording from the folder and the byte count. More bytes than are
// free gives the full-disk text; otherwise a folder the user may not write gives the permission
// text, and anything else returns the given error text unchanged.
TEST_F(FileSaving, AFailedWriteIsSaidInWords)
{
    makeFolders({"konsert"});
    const QString konsert = folder + "/konsert";
    const qint64 free = QStorageInfo(konsert).bytesAvailable();
    ASSERT_GT(free, 0);
    // Asking for a gibibyte more than the free space makes the full-disk case certain whatever the
    // disk holds.
    EXPECT_TRUE(writeProblemInWords(konsert, free + (qint64(1) << 30), "Unknown error").startsWith("disken er full"));
    EXPECT_EQ(writeProblemInWords(konsert, 10, "Unknown error"), "Unknown error");
    // Permission bits do not stop the superuser, so the permission checks are skipped under root.
    if (::geteuid() != 0) { // the superuser may write anywhere
        ASSERT_TRUE(QFile::setPermissions(konsert, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        EXPECT_EQ(writeProblemInWords(konsert, 10, "Unknown error"),
                  "du har ikke lov til å skrive i mappen \"" + konsert + "\"");
        const QString result = await(saveFile(scoreText(), "konsert", "ave.xml"));
        EXPECT_TRUE(result.contains("du har ikke lov til å skrive")) << result.toStdString();
        // Write permission is given back before the test ends.
        QFile::setPermissions(konsert, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

// Only regular files inside the program folder may be deleted; a link inside that leads out and a
// path whose dots climb out of the folder are refused, and the outside file survives all three
// attempts.
TEST_F(FileSaving, OnlyFilesOfTheProgramFolderAreDeleted)
{
    makeFolders({"konsert"});
    const QString inside = folder + "/konsert/ave.xml";
    const QString outside = home->home() + "/ave.xml";
    const QString link = folder + "/konsert/link.xml";
    writeFile(inside, "x");
    writeFile(outside, "x");
    ASSERT_TRUE(QFile::link(outside, link));

    EXPECT_EQ(await(deleteFile(inside)), "Filen \"" + inside + "\" er fjernet");
    EXPECT_FALSE(QFileInfo::exists(inside));
    for (const QString &path : {outside, link, folder + "/konsert/../../../ave.xml"}) {
        SCOPED_TRACE(path.toStdString());
        const QString result = await(deleteFile(path));
        EXPECT_TRUE(result.startsWith("Feil ved fjerning: ")) << result.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(outside));
    // Deleting the same file a second time reports that it does not exist, instead of succeeding
    // quietly.
    const QString missing = await(deleteFile(inside));
    EXPECT_EQ(missing, "Feil ved fjerning: filen \"" + inside + "\" finnes ikke");
}

// Switching the shown dictionary changes both messages, each with its own language's quotation
// marks. The switch back to Norwegian is still reached after a failed EXPECT, since EXPECT does
// not end the test.
TEST_F(FileSaving, ResultsAreWordedInTheLanguageShown)
{
    makeFolders({"konsert"});
    const QString inside = folder + "/konsert/ave.xml";
    struct Case {
        const char *language;
        QString removed;
        QString missing;
    };
    const Case cases[] = {
        {"English", "The file \"" + inside + "\" was deleted",
         "Could not delete: the file \"" + inside + "\" does not exist"},
        {"Deutsch", QString::fromUtf8("Die Datei „") + inside + QString::fromUtf8("“ wurde gelöscht"),
         QString::fromUtf8("Löschen fehlgeschlagen: die Datei „") + inside + QString::fromUtf8("“ gibt es nicht")},
        {"Svensk", QString::fromUtf8("Filen ”") + inside + QString::fromUtf8("” har tagits bort"),
         QString::fromUtf8("Det gick inte att ta bort: filen ”") + inside + QString::fromUtf8("” finns inte")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        shownDictionary().setDictionary(QString::fromUtf8(c.language));
        // The file is made again on each pass because the pass before deleted it.
        writeFile(inside, "x");
        EXPECT_EQ(await(deleteFile(inside)), c.removed);
        EXPECT_EQ(await(deleteFile(inside)), c.missing);
    }
    shownDictionary().setDictionary(QStringLiteral("Norsk"));
}

// ScriptedUser supplies the answers and records each question as its title and text. Declining
// makes nothing, not even the program folder; agreeing makes both levels at once.
TEST_F(FileSaving, MissingFoldersAreMadeWhenTheUserAgrees)
{
    ScriptedUser user;
    user.answers = {false};
    EXPECT_FALSE(await(createIfMissingDirectory(user.context(), "konsert")));
    EXPECT_FALSE(QFileInfo::exists(folder));
    ASSERT_EQ(user.asked, QStringList{"Lag mappe | Mappen \"tarvel/konsert\" finnes ikke. Skal vi lage den?"});

    user.answers = {true};
    EXPECT_TRUE(await(createIfMissingDirectory(user.context(), "konsert")));
    EXPECT_TRUE(QFileInfo(folder + "/konsert").isDir()) << "made with the program folder above it";
    // There now: no question.
    EXPECT_TRUE(await(createIfMissingDirectory(user.context(), "konsert")));
    EXPECT_EQ(user.asked.size(), 2);
    // Nobody to ask: nothing made.
    EXPECT_FALSE(await(createIfMissingDirectory(PageContext{}, "oppvarming")));
}

// A program folder with no sub-folders is offered the four default folders in one question; after
// a refusal nothing is made, so the next call asks the same question again, which is why it is
// recorded twice.
TEST_F(FileSaving, AnEmptyProgramFolderIsOfferedTheDefaultFolders)
{
    ScriptedUser user;
    user.answers = {false};
    EXPECT_EQ(await(fetchLocalFolders(user.context(), systemInfo().tarvelfolderPath)), QStringList());
    // One question for all four, which makes all four.
    user.answers = {true};
    const QStringList found = await(fetchLocalFolders(user.context(), systemInfo().tarvelfolderPath));
    EXPECT_EQ(found, (QStringList{"favoritter", "konsert", "oppvarming", "standardrepertoar"}));
    const QString question = "Lag mappe | Mappen \"tarvel\" har ingen undermapper ennå. Skal vi lage favoritter, "
                             "konsert, oppvarming, standardrepertoar i den?";
    EXPECT_EQ(user.asked, (QStringList{question, question}));
    // rmdir removes only empty folders, which the freshly made defaults are.
    for (const QString &name : {"konsert", "standardrepertoar"}) {
        QDir(folder).rmdir(name);
    }
    // With folders there, no question; sorted whatever the disk's order.
    makeFolders({"Alpha", "zulu"});
    user.asked.clear();
    // Once any sub-folder exists, the list is returned without a question, in sorted order.
    EXPECT_EQ(await(fetchProgramFolders(user.context())), (QStringList{"Alpha", "favoritter", "oppvarming", "zulu"}));
    EXPECT_TRUE(user.asked.isEmpty());
    // A sub-folder asked for by name is offered when missing.
    user.answers = {false};
    // Given a plain name instead of the program folder's full path, only that sub-folder is
    // offered, with the same question as createIfMissingDirectory.
    EXPECT_EQ(await(fetchLocalFolders(user.context(), "konsert")), QStringList());
    EXPECT_EQ(user.asked, QStringList{"Lag mappe | Mappen \"tarvel/konsert\" finnes ikke. Skal vi lage den?"});
}

// Each declaration, comment and element starts its own line, indented two spaces per level of
// depth; an element holding only text stays on one line, and the result ends with a newline.
TEST(PrettyPrinting, OneElementPerLineTwoBlanksPerLevel)
{
    const QString text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- c --><score-partwise><part id=\"P1\">"
                         "<measure number=\"1\"><note><step>C</step></note></measure></part></score-partwise>";
    EXPECT_EQ(prettyPrintedXml(text), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                      "<!-- c -->\n"
                                      "<score-partwise>\n"
                                      "  <part id=\"P1\">\n"
                                      "    <measure number=\"1\">\n"
                                      "      <note>\n"
                                      "        <step>C</step>\n"
                                      "      </note>\n"
                                      "    </measure>\n"
                                      "  </part>\n"
                                      "</score-partwise>\n");
    // A mismatched closing tag must throw std::runtime_error with the position in its message;
    // ADD_FAILURE marks the test failed if no exception comes.
    try {
        prettyPrintedXml("<a><b></a>");
        ADD_FAILURE() << "a broken document must fail";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("offset")) << e.what();
    }
}

TEST_F(FileSaving, TheOutcomeSaysWhetherTheFileWasWritten)
{
    // mappe.xml is made as a folder, so no file can be written under that name even with the
    // replace flag.
    makeFolders({"konsert", "konsert/mappe.xml"});
    writeFile(folder + "/konsert/gammel.xml", "old");
    struct Case {
        const char *name;
        ExistingFile existing;
        bool written;
    };
    const Case cases[] = {
        {"ny.xml", ExistingFile::keep, true},
        {"ny.mxl", ExistingFile::keep, true},
        {"gammel.xml", ExistingFile::replace, true},
        {"gammel.xml", ExistingFile::keep, false}, // exists, and may not be replaced
        {"../ny.xml", ExistingFile::keep, false},  // a name the program refuses
        {"ny.txt", ExistingFile::keep, false},     // not MusicXML
        {"mappe.xml", ExistingFile::replace, false}, // a folder stands where the file would go
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = folder + "/konsert/" + c.name;
        // Before a case that should write, the target is removed and gammel.xml reset to the old
        // text, so each new name really is new and the replace case truly has something to
        // replace.
        if (c.written) {
            QFile::remove(target);
            writeFile(folder + "/konsert/gammel.xml", "old");
        }
        // saveFileOutcome returns whether the file was written next to the message; the message
        // equals savedMessage exactly when it was written, and it is never empty, even when the
        // save is refused.
        const SaveOutcome outcome = await(saveFileOutcome(scoreText(), "konsert", c.name, c.existing));
        EXPECT_EQ(outcome.written, c.written) << outcome.message.toStdString();
        EXPECT_EQ(outcome.message == savedMessage("konsert", c.name), c.written) << outcome.message.toStdString();
        EXPECT_FALSE(outcome.message.isEmpty());
        if (c.written) {
            EXPECT_TRUE(QFileInfo(target).isFile());
            EXPECT_NE(readFile(target), QByteArray("old"));
        }
    }
    // The refused save left the folder standing where the file would have gone.
    EXPECT_TRUE(QFileInfo(folder + "/konsert/mappe.xml").isDir());
}

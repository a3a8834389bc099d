// Loading score files: entry choice inside .mxl archives, endings, file names,
// text encodings, broken and hostile archives, and web loading against a small
// HTTP server of our own on 127.0.0.1, with the sentence a singer is told.
#include "core/files/failure_words.h"
#include "core/files/file_handling.h"
#include "core/files/future_wait.h"
#include "core/files/score_loading.h"
#include "core/model/music_model.h"
#include "core/dictionary/dictionary.h"
#include "folder_server.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QLibraryInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

#include <utility>
#include <vector>

using testsupport::dataPath;
using testsupport::LogCapture;

namespace {

void ensureApp() { testsupport::coreApp(); }

// Runs the event loop until the future is done (or a generous limit passes,
// which then counts as a failure rather than a hang).
template <typename T>
QFuture<T> settle(QFuture<T> future, int limitMs = 20000)
{
    // The EXPECT records a time-out but does not stop the test. The future comes back unfinished,
    // so callers such as outcomeOf must check isFinished() before they read a result.
    EXPECT_TRUE(waitOnEventLoop(future, limitMs)) << "future did not finish";
    return future;
}

void spin(int ms)
{
    QEventLoop loop;
    // The single-shot timer quits the loop after ms milliseconds. Until then the loop handles
    // whatever is pending, such as incoming connections and socket reads. Tests use this to give a
    // server time to see a request that must never arrive.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Flattens a settled future into one flag and one string, so table-driven tests can compare
// success text and error text the same way.
struct Outcome {
    bool failed = false;
    QString text;  // the result, or the error text when failed
};

Outcome outcomeOf(QFuture<QString> future)
{
    settle(future);
    // Calling result() on an unfinished future would block. A marker failure is returned instead,
    // so a time-out shows up as a failed case rather than a stall.
    if (!future.isFinished()) {
        return {true, "(unfinished)"};
    }
    // If the loading code stored an exception in the future, result() throws it again here, and
    // what() becomes the failure text.
    try {
        return {false, future.result()};
    } catch (const std::exception &e) {
        return {true, QString::fromUtf8(e.what())};
    }
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A failed open counts as a test failure. readAll() on the unopened file then gives empty
    // bytes, so the caller compares against nothing rather than crashing.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// The reference text every successful load of the "ave" fixtures must give
// (the UTF-16 fixtures differ only in their declaration).
QString referenceText()
{
    // The fixture is decoded as UTF-8, so it must be stored in UTF-8 for the comparisons to hold.
    return QString::fromUtf8(fileBytes(dataPath("files/ave.xml")));
}

// UTF-16 fixtures decode to the same characters, but their XML declaration still says UTF-16.
// Swapping that one attribute makes them equal to the UTF-8 reference. Only this exact
// double-quoted spelling is replaced.
QString normalised(QString text) { return text.replace("encoding=\"UTF-16\"", "encoding=\"UTF-8\""); }

using Entries = std::vector<std::pair<QString, QByteArray>>;

// Writes a real archive with libzip (deflated entries in the given order) and
// returns its bytes.
QByteArray makeZip(const QString &dir, const Entries &entries)
{
    // Every call uses the same file name, so each archive overwrites the one before. Callers must
    // keep the returned bytes, not the file.
    const QString path = dir + "/made.zip";
    QFile::remove(path);
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(za, nullptr);
    // Without a handle the test has already failed. Returning empty bytes lets the caller carry on
    // to its own checks.
    if (!za) {
        return {};
    }
    for (const auto &[name, data] : entries) {
        // Flag 0 tells libzip not to free the buffer. libzip reads its sources only when zip_close
        // runs, so the entries vector must outlive that call, and it does.
        zip_source_t *src = zip_source_buffer(za, data.constData(), data.size(), 0);
        // The order of zip_file_add calls is the order of entries in the archive. The "first match
        // in archive order" case depends on this. Names are stored and flagged as UTF-8.
        const zip_int64_t index = zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        EXPECT_GE(index, 0) << name.toStdString();
        // Every entry is deflated, however small. This is what lets 100 MiB of zeros shrink below
        // 1 MiB in the bomb test.
        zip_set_file_compression(za, index, ZIP_CM_DEFLATE, 1);
    }
    // gtest evaluates the streamed message only when the check fails, so zip_strerror reads the
    // handle only after a failed close. A successful close has already freed it.
    EXPECT_EQ(zip_close(za), 0) << zip_strerror(za);
    return fileBytes(path);
}

// ---------------------------------------------------------------------------

TEST(FileNames, WithoutExtensionAndStripped)
{
    // The rows encode these expectations. getFileNameWithoutExtension drops the folder and
    // everything from the first dot, so "My.Song.mxl" gives "My" and ".hidden" gives "". It keeps
    // percent escapes and treats backslashes as ordinary characters. stripFileName keeps the whole
    // last segment and decodes escapes. For a trailing slash it gives the segment before the
    // slash.
    const struct {
        const char *path, *withoutExtension, *stripped;
    } cases[] = {
        {"a/b/Song.live.mxl", "Song", "Song.live.mxl"},
        {"https://example.org/korpus/My.Song.mxl", "My", "My.Song.mxl"},
        {"/home/u/Ave%20Maria.xml", "Ave%20Maria", "Ave Maria.xml"},
        {"https://example.org/a/Ave%20Maria%20II.mxl", "Ave%20Maria%20II", "Ave Maria II.mxl"},
        {"song", "song", "song"},
        {"dir/.hidden", "", ".hidden"},
        {"C:\\scores\\part1.mxl", "C:\\scores\\part1", "C:\\scores\\part1.mxl"},
        {"a/b/", "", "b"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        // One test covers every row, so the trace labels a failure with the input that caused it.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(getFileNameWithoutExtension(c.path).toStdString(), c.withoutExtension);
        EXPECT_EQ(stripFileName(c.path).toStdString(), c.stripped);
    }
}

TEST(MxlEntryChoice, RulesInOrder)
{
    // Each row is checked on its own. Two rows pin the precedence: a name containing "meta" is
    // refused even when it equals the base name, and the entry is lowered before comparison while
    // the base name is not, so "Part1.musicxml" against "Part1" fails.
    const struct {
        const char *entry, *base;
        bool match;
    } cases[] = {
        {"score.xml", "anything", true},
        {"SCORE.XML", "anything", true},
        {"META-INF/container.xml", "anything", false},
        {"meta.xml", "anything", false},
        {"metadata.musicxml", "metadata", false},  // the meta rule wins over the name rule
        {"song.xml", "other", true},
        {"dir/Song.XML", "other", true},
        {"song.musicxml", "other", true},
        {"part1.musicxml", "other", false},
        {"part1.musicxml", "part1", true},
        {"Part1.musicxml", "Part1", false},  // the entry is lowered, the base name is not
        {"notes.txt", "notes", true},
        {"notes.txt", "other", false},
        {"mimetype", "other", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " / " + c.base);
        EXPECT_EQ(mxlContentXmlFileMatch(c.entry, c.base), c.match);
    }
}

namespace {

// A META-INF/container.xml naming one MusicXML root file.
QByteArray rootFile(const char *path)
{
    // The path goes into the attribute unescaped, so it must hold no character that XML needs
    // escaped. The fixed media type is the MusicXML one, which the "PDF root file first" case
    // contrasts with application/pdf.
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><container><rootfiles><rootfile full-path=\"")
           + path + "\" media-type=\"application/vnd.recordare.musicxml+xml\"/></rootfiles></container>";
}

} // namespace

TEST(MxlUnpack, EntryChoiceOnRealArchives)
{
    // One temporary folder serves every case, because makeZip overwrites its single archive each
    // time.
    QTemporaryDir tmp;
    const QByteArray container = "<container/>";
    // Several rows show how the entry is chosen. In "first match in archive order", b.xml wins
    // although the location is a.mxl. The container's MusicXML root file beats every name rule,
    // and a PDF root file is passed over. A container that names a missing entry, or is not XML,
    // falls back to the name rules.
    const struct {
        const char *name;
        Entries entries;
        const char *location;
        const char *expected;   // text, or nullptr when it must fail
        const char *errorPart;  // part of the error text when it fails
    } cases[] = {
        {"container then musicxml", {{"META-INF/container.xml", container}, {"song.musicxml", "<a>song</a>"}},
         "/x/song.mxl", "<a>song</a>", nullptr},
        {"meta.xml then score.xml", {{"meta.xml", "<meta/>"}, {"score.xml", "<a>score</a>"}}, "/x/y.mxl",
         "<a>score</a>", nullptr},
        {"first match in archive order", {{"b.xml", "<b/>"}, {"a.xml", "<a/>"}}, "/x/a.mxl", "<b/>", nullptr},
        {"p-name by its archive name", {{"part1.musicxml", "<p/>"}}, "https://example.org/s/part1.mxl", "<p/>",
         nullptr},
        {"p-name under another name", {{"part1.musicxml", "<p/>"}}, "/x/other.mxl", nullptr,
         "Error extracting XML content from MXL file: No score entry in the archive - "},
        {"p-name on a Windows path", {{"part1.musicxml", "<p/>"}}, "C:\\x\\part1.mxl", nullptr,
         "No score entry in the archive"},
        {"UTF-16 entry", {{"score.xml", QByteArray("\xFF\xFE<\0a\0/\0>\0", 10)}}, "/x/y.mxl", "<a/>", nullptr},
        {"UTF-8 entry with mark", {{"score.xml", "\xEF\xBB\xBF<\xC3\xB8/>"}}, "/x/y.mxl", "<\xC3\xB8/>", nullptr},
        {"entry not UTF-8", {{"score.xml", "<a>\xF8</a>"}}, "/x/y.mxl", nullptr, "Invalid UTF-8 byte 0xf8 at offset 3"},
        // The container's root file wins over the rules by name, and a name no rule takes is read too.
        {"container names piece.musicxml beside a decoy",
         {{"decoy.xml", "<decoy/>"}, {"META-INF/container.xml", rootFile("piece.musicxml")},
          {"piece.musicxml", "<a>piece</a>"}},
         "/x/song.mxl", "<a>piece</a>", nullptr},
        {"container names a root file in a folder", {{"META-INF/container.xml", rootFile("scores/p1.musicxml")},
          {"score.xml", "<a>not this</a>"}, {"scores/p1.musicxml", "<a>p1</a>"}},
         "/x/song.mxl", "<a>p1</a>", nullptr},
        {"a PDF root file first", {{"META-INF/container.xml", "<container><rootfiles>"
              "<rootfile full-path=\"s.pdf\" media-type=\"application/pdf\"/>"
              "<rootfile full-path=\"s.musicxml\" media-type=\"application/vnd.recordare.musicxml+xml\"/>"
              "</rootfiles></container>"}, {"s.pdf", "%PDF"}, {"s.musicxml", "<a>s</a>"}},
         "/x/song.mxl", "<a>s</a>", nullptr},
        {"container names a missing entry: the rules", {{"META-INF/container.xml", rootFile("gone.musicxml")},
          {"song.xml", "<a>song</a>"}}, "/x/song.mxl", "<a>song</a>", nullptr},
        {"container not XML: the rules", {{"META-INF/container.xml", "<container"}, {"song.xml", "<a>s</a>"}},
         "/x/song.mxl", "<a>s</a>", nullptr},
    };
    // Worked offsets for the encoding rows. The UTF-16 entry is 10 bytes: the FF FE mark, then
    // four characters of two bytes each, giving "<a/>". In "<a>\xF8</a>", the three bytes of "<a>"
    // put 0xF8 at offset 3.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = makeZip(tmp.path(), c.entries);
        LogCapture log;
        try {
            const QString text = unpackMxlContent(bytes, c.location);
            // ASSERT inside the loop returns from the whole test, so a row that succeeds when it
            // should fail stops the remaining rows.
            ASSERT_NE(c.expected, nullptr) << "unexpected success: " << text.toStdString();
            EXPECT_EQ(text, QString::fromUtf8(c.expected));
        } catch (const std::runtime_error &e) {
            ASSERT_EQ(c.expected, nullptr) << "unexpected failure: " << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.errorPart)) << e.what();
            // Once the archive is open, the log names the base name rather than the location. For
            // example, "/x/other.mxl" gives "unpackMxlContent: other - error ".
            EXPECT_TRUE(log.contains("unpackMxlContent: " + getFileNameWithoutExtension(c.location) + " - error "))
                << log.lines().join("|").toStdString();
        }
    }
}

TEST(MxlUnpack, BytesThatAreNoArchive)
{
    LogCapture log;
    // Bytes that do not open as an archive are read as plain text. The two bytes C3 B8 here are
    // "ø" in UTF-8.
    EXPECT_EQ(unpackMxlContent("<a>\xC3\xB8</a>", "/x/y.mxl"), QString::fromUtf8("<a>ø</a>"));
    // Before the archive is open, the log names the location itself.
    EXPECT_TRUE(log.contains("unpackMxlContent: /x/y.mxl - error ")) << log.lines().join("|").toStdString();
    // Empty input gives an empty string rather than an exception.
    EXPECT_EQ(unpackMxlContent(QByteArray(), "/x/y.mxl"), QString());
    try {
        // The zip local-header signature followed by junk is neither a readable archive nor text,
        // so it must throw.
        unpackMxlContent("PK\x03\x04\xFF\xFF", "/x/y.mxl");
        ADD_FAILURE() << "binary bytes must not pass";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Error extracting XML content from MXL file: ")) << e.what();
    }
}

TEST(LocalLoading, EndingsEncodingsAndContainers)
{
    ensureApp();
    QTemporaryDir tmp;
    // The temporary QFile creates the empty file and closes it at the end of the statement.
    QFile(tmp.filePath("empty.mxl")).open(QIODevice::WriteOnly);
    QFile bad(tmp.filePath("bad.xml"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // These 8 bytes are "<a>", FF FE, "<" and a NUL. The decoder must reject 0xFF at offset 3
    // rather than switch to UTF-16.
    bad.write(QByteArray("<a>\xFF\xFE<\0", 8));  // a UTF-16 mark in the middle counts for nothing
    bad.close();
    // Folders named like score files must fail by name. A folder.xml reports its name, while
    // folder.mxl fails in the archive step.
    QDir(tmp.path()).mkdir("folder.xml");
    QDir(tmp.path()).mkdir("folder.mxl");

    const QString reference = referenceText();
    // Guards the premise that the reference holds non-ASCII text, so any decoding slip would
    // change it.
    ASSERT_TRUE(reference.contains(QString::fromUtf8("Sørgesang")));
    // same means text equal to the reference after normalising. empty means success with an empty
    // string. fails means the future holds an exception whose text contains part.
    enum Kind { same, empty, fails };
    const struct {
        QString path;
        Kind kind;
        const char *part;  // part of the error or log text
    } cases[] = {
        {dataPath("files/ave.xml"), same, nullptr},
        {dataPath("files/ave.musicxml"), same, nullptr},
        {dataPath("files/ave-utf8bom.xml"), same, nullptr},
        {dataPath("files/ave-utf16le.xml"), same, nullptr},
        {dataPath("files/ave-utf16be.xml"), same, nullptr},
        {dataPath("files/ave.mxl"), same, nullptr},
        {dataPath("files/ave-utf16.mxl"), same, nullptr},
        {dataPath("files/plain-text.mxl"), same, nullptr},
        // A local file's ending counts in any case, as the program's folder lists it.
        {dataPath("files/UPPER.XML"), same, nullptr},
        {dataPath("files/notes.txt"), empty, "Filen som er valgt er ikke musicXML- "},
        {tmp.filePath("empty.mxl"), empty, nullptr},
        {dataPath("files/ave-latin1.xml"), fails, "Invalid UTF-8 byte 0xf8"},
        {tmp.filePath("bad.xml"), fails, "Invalid UTF-8 byte 0xff at offset 3"},
        {dataPath("files/truncated.mxl"), fails, "Error extracting XML content from MXL file: "},
        {tmp.filePath("missing.mxl"), fails, "Error extracting XML content from MXL file: "},
        {tmp.filePath("missing.xml"), fails, "missing.xml"},
        {tmp.filePath("folder.xml"), fails, "folder.xml"},
        {tmp.filePath("folder.mxl"), fails, "Error extracting XML content from MXL file: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        LogCapture log;
        const Outcome out = outcomeOf(fetchXmlContent(c.path));
        switch (c.kind) {
        case same:
            // Local loading reports real failures as failed futures. A wrong ending or an empty
            // archive only gives an empty string.
            ASSERT_FALSE(out.failed) << out.text.toStdString();
            EXPECT_EQ(normalised(out.text), reference);
            break;
        case empty:
            ASSERT_FALSE(out.failed) << out.text.toStdString();
            EXPECT_EQ(out.text, QString());
            if (c.part) {
                // The log line must be exactly the prefix followed by the full path, for example
                // "Filen som er valgt er ikke musicXML- " plus the notes.txt path.
                EXPECT_TRUE(log.lines().contains(c.part + c.path)) << log.lines().join("|").toStdString();
            }
            break;
        case fails:
            ASSERT_TRUE(out.failed) << "loaded: " << out.text.left(40).toStdString();
            EXPECT_TRUE(out.text.contains(c.part)) << out.text.toStdString();
            break;
        }
    }
}

TEST(LocalLoading, FetchXmlParsesOrGivesNothing)
{
    ensureApp();
    QTemporaryDir tmp;
    QFile broken(tmp.filePath("broken.xml"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The <part> element is never closed, so the file is text that loads but does not parse.
    broken.write("<score-partwise><part></score-partwise>");
    broken.close();

    {
        LogCapture log;
        // Input in UTF-16 LE still yields a pugixml document whose strings compare equal to UTF-8
        // literals.
        auto doc = settle(fetchXml(dataPath("files/ave-utf16le.xml"))).result();
        ASSERT_NE(doc, nullptr);
        EXPECT_STREQ(doc->document_element().name(), "score-partwise");
        EXPECT_STREQ(doc->document_element().child("work").child_value("work-title"), "Sørgesang");
        EXPECT_FALSE(log.contains("fetchXml: Error"));
    }
    // Four kinds of failure all come back as a null document plus one fixed log line, never as an
    // exception from result(): XML that does not parse, a wrong ending, bytes that are not UTF-8,
    // and a missing archive.
    for (const QString &path : {tmp.filePath("broken.xml"), dataPath("files/notes.txt"),
                                dataPath("files/ave-latin1.xml"), tmp.filePath("missing.mxl")}) {
        SCOPED_TRACE(path.toStdString());
        LogCapture log;
        auto future = settle(fetchXml(path));
        EXPECT_EQ(future.result(), nullptr);
        EXPECT_TRUE(log.lines().contains("fetchXml: Error: XML document could not be parsed"));
    }
}

// A deflated entry of 100 MiB of zeros is about 100 KiB on disk.
TEST(HostileArchives, RefusedWithClearErrors)
{
    ensureApp();
    QTemporaryDir tmp;
    const QByteArray zeros(100 * 1024 * 1024, '\0');
    const QByteArray bomb = makeZip(tmp.path(), {{"score.xml", zeros}});
    // Proves the bomb is small on disk, so only the unpacked size can trigger the 64 MiB refusal.
    ASSERT_LT(bomb.size(), 1024 * 1024);

    // The same bomb with its sizes in both headers rewritten to 1000 bytes: the
    // reader must count what really comes out, not trust the header.
    QByteArray lying = bomb;
    const auto patchSize = [&lying](qsizetype at) {
        // Little-endian 0xE8, 0x03, 0, 0 is 0x03E8, which is 1000.
        const char small[4] = {char(0xE8), 0x03, 0, 0};
        lying.replace(at, 4, small, 4);
    };
    // Offset 22 of a zip local header holds the uncompressed size, after signature, versions,
    // flags, method, time, date, CRC and compressed size. The bomb's single entry starts at byte
    // 0.
    patchSize(22);  // local header: uncompressed size
    // In a one-entry archive the first central-directory signature begins that entry's record.
    // Offset 24 inside the record is its uncompressed size.
    const qsizetype central = lying.indexOf("PK\x01\x02");
    ASSERT_GT(central, 0);
    patchSize(central + 24);  // central directory: uncompressed size

    Entries many;
    // The loop runs from 0 through maxMxlEntries inclusive. The expected text shows that limit is
    // 1000, so this gives 1001 entries, and score.xml makes 1002.
    for (int i = 0; i <= maxMxlEntries; ++i) {
        many.emplace_back(QStringLiteral("e%1.txt").arg(i), "x");
    }
    many.emplace_back("score.xml", "<a/>");
    // This overwrites the bomb's file, but the bomb's bytes were already copied into bomb and
    // lying.
    const QByteArray crowded = makeZip(tmp.path(), many);

    const struct {
        const char *name;
        QByteArray bytes;
        const char *errorPart;
    } cases[] = {
        {"bomb", bomb, "The entry \"score.xml\" unpacks to more than 64 MiB"},
        {"bomb with lying header", lying, "Error extracting XML content from MXL file: "},
        {"too many entries", crowded, "The archive holds 1002 entries, more than the 1000 allowed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Spaces become dashes, so "bomb with lying header" is written as
        // "bomb-with-lying-header.mxl".
        const QString path = tmp.filePath(QStringLiteral("%1.mxl").arg(c.name).replace(' ', '-'));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        LogCapture log;
        const Outcome out = outcomeOf(fetchXmlContent(path));
        // Every hostile archive must fail through the archive step, with the common prefix and the
        // log line checked below.
        ASSERT_TRUE(out.failed) << "loaded " << out.text.size() << " characters";
        EXPECT_TRUE(out.text.startsWith("Error extracting XML content from MXL file: ")) << out.text.toStdString();
        EXPECT_TRUE(out.text.contains(c.errorPart)) << out.text.toStdString();
        EXPECT_TRUE(log.contains("unpackMxlContent: ")) << log.lines().join("|").toStdString();
    }
}

// ---------------------------------------------------------------------------
// Web loading

// Serves canned answers by path; a path without an answer is accepted and
// never answered.
class CannedServer : public QObject {
public:
    // status is sent in the status line, and any value other than 200 gets the reason "Not Found".
    // An empty contentType omits that header.
    struct Answer {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
    };

    CannedServer()
    {
        ensureApp();
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection. Parenting each socket to this object deletes it
            // together with the server.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                socket->setParent(this);
                // One request may arrive over several readyRead signals, so serve() buffers until
                // the header ends.
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
        // With no port given, the system picks a free one, and url() reads it back.
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
    }

    // The address is numeric, so no name lookup is involved.
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path); }

    // Keys are request targets exactly as sent, percent escapes included.
    QHash<QByteArray, Answer> answers;
    // Each path whose full header arrived, whether answered or not. This lets tests check that an
    // address was, or was not, fetched.
    QList<QByteArray> requested;

private:
    void serve(QTcpSocket *socket)
    {
        // operator[] creates an empty buffer the first time a socket sends anything.
        QByteArray &buffer = pending[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) {
            return;
        }
        // In a request line such as "GET /utf8.xml HTTP/1.1", the second space-separated word is
        // the path. value() gives empty bytes when no such word exists.
        const QByteArray path = buffer.split(' ').value(1);
        requested << path;
        if (!answers.contains(path)) {
            // The socket stays open and unanswered, so the client can only end the request by its
            // own time-out.
            return;  // silent
        }
        const Answer &a = answers[path];
        QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + (a.status == 200 ? " OK" : " Not Found") + "\r\n";
        if (!a.contentType.isEmpty()) {
            head += "Content-Type: " + a.contentType + "\r\n";
        }
        // Content-Length and "Connection: close" together tell the client where the body ends.
        head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n";
        socket->write(head + a.body);
        // Pending bytes are written before the socket actually closes, so the body is not lost.
        socket->disconnectFromHost();
    }

    QTcpServer server;
    QHash<QTcpSocket *, QByteArray> pending;
};

class WebLoading : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApp();
        // The time-out is program-wide, so it is saved here and restored in TearDown so no test's
        // setting reaches later tests. 500 ms keeps the silent cases short.
        oldTimeout = webRequestTimeout();
        setWebRequestTimeout(500);
    }
    void TearDown() override { setWebRequestTimeout(oldTimeout); }
    int oldTimeout = 0;
};

// The table pins how the declared charset is treated. Missing or quoted charsets load. A declared
// ISO-8859-1 still fails on the Latin-1 byte as invalid UTF-8. A declared us-ascii makes the UTF-8
// file fail at a non-ASCII byte. An .mxl address answered with plain XML loads too.
TEST_F(WebLoading, StatusCharsetAndContainers)
{
    CannedServer server;
    const QByteArray utf8 = fileBytes(dataPath("files/ave.xml"));
    server.answers["/utf8.xml"] = {200, "text/xml; charset=utf-8", utf8};
    server.answers["/quoted.xml"] = {200, "text/xml; charset=\"UTF-8\"", utf8};
    server.answers["/nocharset.xml"] = {200, "application/xml", utf8};
    server.answers["/notype.xml"] = {200, "", utf8};
    server.answers["/latin1.xml"] = {200, "text/xml; charset=ISO-8859-1", fileBytes(dataPath("files/ave-latin1.xml"))};
    server.answers["/ascii.xml"] = {200, "text/xml; charset=us-ascii", utf8};
    server.answers["/utf16.xml"] = {200, "text/xml", fileBytes(dataPath("files/ave-utf16le.xml"))};
    server.answers["/missing.xml"] = {404, "text/plain", "Not here"};
    server.answers["/ave.mxl"] = {200, "application/vnd.recordare.musicxml", fileBytes(dataPath("files/ave.mxl"))};
    server.answers["/plain.mxl"] = {200, "application/octet-stream", utf8};
    server.answers["/missing.mxl"] = {404, "text/plain", "Not here"};
    server.answers["/broken.mxl"] = {200, "application/octet-stream", fileBytes(dataPath("files/truncated.mxl"))};

    const QString reference = referenceText();
    const struct {
        const char *path;
        bool loads;
        QString logLine;  // a whole log line expected, or "" for none checked
    } cases[] = {
        {"/utf8.xml", true, ""},
        {"/quoted.xml", true, ""},
        {"/nocharset.xml", true, ""},
        {"/notype.xml", true, ""},
        {"/utf16.xml", true, ""},
        {"/ave.mxl", true, ""},
        {"/plain.mxl", true, ""},
        {"/latin1.xml", false, "Exception: Invalid UTF-8 byte 0xf8 at offset 219"},
        {"/ascii.xml", false, "Exception: Invalid ASCII byte 0xc3 at offset 214"},
        {"/missing.xml", false, "fetchWebXmlContent " + server.url("/missing.xml") + " /n response: 404 /n Not here"},
        {"/missing.mxl", false, "fetchWebMxlContent: Failed to load XML: 404"},
        {"/broken.mxl", false, "Filen ble lest inn, men lot seg ikke pakke opp- " + server.url("/broken.mxl")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture log;
        const Outcome out = outcomeOf(fetchXmlContent(server.url(c.path)));
        // Unlike local loading, web loading never fails the future. Every failure becomes an empty
        // string plus a log line.
        ASSERT_FALSE(out.failed) << "web loading must not fail: " << out.text.toStdString();
        if (c.loads) {
            EXPECT_EQ(normalised(out.text), reference);
        } else {
            EXPECT_EQ(out.text, QString());
        }
        if (!c.logLine.isEmpty()) {
            EXPECT_TRUE(log.lines().contains(c.logLine)) << log.lines().join("|").toStdString();
        }
    }
    // The plain 404 is logged twice: the answer, then the failure it becomes.
    LogCapture log;
    // Requests the plain 404 again with a fresh capture, so the second log line can be checked
    // without the table's lines.
    EXPECT_EQ(outcomeOf(fetchXmlContent(server.url("/missing.xml"))).text, QString());
    EXPECT_TRUE(log.lines().contains("Exception: Failed to load XML: 404")) << log.lines().join("|").toStdString();
}

TEST_F(WebLoading, SilentServerTimesOut)
{
    CannedServer server;
    // Tightens the fixture's 500 ms further. TearDown still restores the saved value.
    setWebRequestTimeout(300);
    for (const char *path : {"/silent.xml", "/silent.mxl"}) {
        SCOPED_TRACE(path);
        LogCapture log;
        const QFuture<QString> future = fetchXmlContent(server.url(path));
        // The limit of settle() is far beyond the request's time-out: reaching it is a hang.
        const Outcome out = outcomeOf(future);
        EXPECT_FALSE(out.failed);
        EXPECT_EQ(out.text, QString());
        EXPECT_TRUE(log.contains("TimeoutException: No answer from " + server.url(path)))
            << log.lines().join("|").toStdString();
    }
    // Shows the request really reached the server, so the time-out came from silence, not from a
    // failed connection.
    EXPECT_TRUE(server.requested.contains("/silent.xml"));
}

// Answers every request with a body that never ends, or with a header that
// announces more than the limit.
class EndlessServer : public QObject {
public:
    EndlessServer()
    {
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { start(socket); });
                // Each time bytes are written, another 64 KiB is queued if fewer than 256 KiB are
                // still waiting. The body keeps growing as fast as the client reads, while the
                // server's own queue stays bounded.
                QObject::connect(socket, &QTcpSocket::bytesWritten, this, [socket] {
                    if (socket->property("endless").toBool() && socket->state() == QAbstractSocket::ConnectedState
                        && socket->bytesToWrite() < 256 * 1024) {
                        socket->write(QByteArray(64 * 1024, 'x'));
                    }
                });
                // Sockets are deleted once the client hangs up, so giving up on an endless answer
                // frees the server side as well.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path); }

private:
    // The "started" property makes a socket answer only once, even if more request bytes arrive
    // later.
    void start(QTcpSocket *socket)
    {
        const QByteArray request = socket->readAll();
        if (socket->property("started").toBool() || !request.contains("\r\n\r\n")) {
            return;
        }
        socket->setProperty("started", true);
        if (request.contains("/announced")) {
            // The header announces 10,000,000,000 bytes, far above the 1 MiB limit, yet sends only
            // five body bytes. The refusal can therefore come only from the announced length.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 10000000000\r\n\r\n<?xml");
            return;
        }
        socket->setProperty("endless", true);
        // There is no Content-Length, and the connection never closes, so the body never ends. The
        // bytesWritten for this first write starts the refill chain above.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n<score-partwise>");
    }
    QTcpServer server;
};

TEST_F(WebLoading, AnAnswerCutShortIsNoAnswer)
{
    FolderServer server(dataPath("files"));
    ASSERT_TRUE(server.ok()) << server.error.toStdString();
    for (const char *path : {"/cut/ave.xml", "/cut/ave.mxl"}) {
        SCOPED_TRACE(path);
        LogCapture log;
        const Outcome out = outcomeOf(fetchXmlContent(server.url(path)));
        EXPECT_FALSE(out.failed);
        EXPECT_EQ(out.text, QString());
        // A /cut/ address must be reported as cut short. Partial bytes never count as a loaded
        // score.
        EXPECT_TRUE(log.contains("SocketException: The answer from " + server.url(path) + " was cut short: "))
            << log.lines().join("|").toStdString();
        // The lower-level httpGet must flag the same answer as not answered and hand on no body at
        // all.
        const WebAnswer answer = settle(httpGet(server.url(path))).result();
        EXPECT_FALSE(answer.answered());
        EXPECT_TRUE(answer.body.isEmpty());
    }
    // The same files whole are answers.
    const WebAnswer whole = settle(httpGet(server.url("/ave.xml"))).result();
    EXPECT_TRUE(whole.answered());
    EXPECT_EQ(whole.body, fileBytes(dataPath("files/ave.xml")));
}

// One byte every 50 ms keeps the quiet-time limit from ever firing; the deadline ends it.
TEST_F(WebLoading, AnAnswerThatTricklesInEndsAtTheDeadline)
{
    FolderServer server(dataPath("files"), 3.0, 4 * 1024 * 1024, 0.05);
    ASSERT_TRUE(server.ok()) << server.error.toStdString();
    // The deadline is separate from the quiet-time limit and is not restored by TearDown, so it is
    // saved here.
    const int oldDeadline = webRequestDeadline();
    setWebRequestTimeout(500);
    // A deadline of 1500 ms is what the log reports as "1.5 s".
    setWebRequestDeadline(1500);
    for (const char *path : {"/drip/ave.xml", "/drip/ave.mxl"}) {
        SCOPED_TRACE(path);
        LogCapture log;
        // Without the deadline the whole file takes 35 s, beyond the 20 s outcomeOf waits.
        const Outcome out = outcomeOf(fetchXmlContent(server.url(path)));
        EXPECT_EQ(out.text, QString());
        EXPECT_TRUE(log.contains("TimeoutException: The answer from " + server.url(path)
                                 + " did not arrive whole within 1.5 s"))
            << log.lines().join("|").toStdString();
    }
    // Only EXPECTs run between setting and restoring, so this restore is always reached.
    setWebRequestDeadline(oldDeadline);
}

TEST_F(WebLoading, AnswerLargerThanTheLimitIsGivenUp)
{
    const qint64 oldLimit = webAnswerLimit();
    // 1 MiB is the 1048576 bytes named in the expected log line.
    setWebAnswerLimit(1024 * 1024);
    for (const char *path : {"/endless.xml", "/endless.mxl", "/announced.xml"}) {
        SCOPED_TRACE(path);
        // A new server for each path means no socket state carries over between cases.
        EndlessServer server;
        LogCapture log;
        // settle() gives up long before an endless answer could fill memory at this rate.
        const Outcome out = outcomeOf(fetchXmlContent(server.url(path)));
        EXPECT_FALSE(out.failed);
        EXPECT_EQ(out.text, QString());
        EXPECT_TRUE(log.contains("The answer from " + server.url(path) + " is larger than 1048576 bytes"))
            << log.lines().join("|").toStdString();
    }
    setWebAnswerLimit(oldLimit);
}

TEST_F(WebLoading, RefusedEndingsAndUnreachableServer)
{
    CannedServer server;
    // These paths have real answers, so an empty requested list below proves the refusal happened
    // before any request.
    server.answers["/UPPER.XML"] = {200, "text/xml", fileBytes(dataPath("files/ave.xml"))};
    server.answers["/ave.musicxml"] = {200, "text/xml", fileBytes(dataPath("files/ave.xml"))};
    for (const char *path : {"/UPPER.XML", "/ave.musicxml", "/UPPER.MXL"}) {
        SCOPED_TRACE(path);
        LogCapture log;
        const QFuture<QString> future = fetchXmlContent(server.url(path));
        // The refusal is decided at once: the future is already finished when fetchXmlContent
        // returns. Local loading, by contrast, accepts "UPPER.XML".
        EXPECT_TRUE(future.isFinished());
        EXPECT_EQ(outcomeOf(future).text, QString());
        EXPECT_TRUE(log.lines().contains("Filen som er valgt er ikke musicXML- " + server.url(path)));
    }
    // Gives any stray connection time to reach the server before requested is checked.
    spin(200);
    EXPECT_TRUE(server.requested.isEmpty()) << "refused addresses must not be fetched";

    // A port nobody listens on.
    QTcpServer probe;
    // Listening picks a free port. Closing it straight away leaves an address whose connections
    // are refused.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString closed = QStringLiteral("http://127.0.0.1:%1/x.xml").arg(probe.serverPort());
    probe.close();
    for (const QString &address : {closed, QString(closed).replace(".xml", ".mxl")}) {
        SCOPED_TRACE(address.toStdString());
        LogCapture log;
        EXPECT_EQ(outcomeOf(fetchXmlContent(address)).text, QString());
        EXPECT_TRUE(log.contains("SocketException: ")) << log.lines().join("|").toStdString();
    }

    // Where a reason is wanted (opening a score), the failure says which address and why.
    server.answers["/gone.xml"] = {404, "text/plain", "Not here"};
    server.answers["/ave.mxl"] = {200, "application/octet-stream", fileBytes(dataPath("files/ave.mxl"))};
    const struct {
        QString address;
        QString reason; // "" when it reads
    } cases[] = {
        {closed, "Could not read " + closed + ": "},
        {server.url("/gone.xml"), "Could not read " + server.url("/gone.xml") + ": the server answered with status 404"},
        {server.url("/UPPER.XML"), server.url("/UPPER.XML") + " does not name a MusicXML file"},
        {server.url("/ave.mxl"), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        // fetchScoreText, unlike fetchXmlContent, fails the future with a reason naming the
        // address.
        const Outcome out = outcomeOf(fetchScoreText(c.address));
        if (c.reason.isEmpty()) {
            EXPECT_FALSE(out.failed) << out.text.toStdString();
            EXPECT_TRUE(out.text.contains(QString::fromUtf8("Sørgesang")));
        } else {
            EXPECT_TRUE(out.failed);
            EXPECT_TRUE(out.text.startsWith(c.reason)) << out.text.toStdString();
        }
    }
    // The reason for the closed port carries the socket's own error wording, checked here for
    // "refused".
    EXPECT_TRUE(outcomeOf(fetchScoreText(closed)).text.contains("refused", Qt::CaseInsensitive));
}

// What the singer is told when a web score does not open: a file that came whole (status 200)
// but holds no score is told as a file that is no score, as a local one would be; a request
// that got no answer or an error status as a score that could not be fetched. The words of
// the address ("zip", "archive", "host") decide nothing.
TEST_F(WebLoading, TheSentenceToldSaysWhetherTheFileCame)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // An ASSERT inside the lambda returns only from the lambda, not from the test, so a failed
    // write still lets the test go on.
    const auto put = [&root](const QString &path, const QByteArray &bytes) {
        // Creates parent folders, so "zip archive host/empty.xml" gets its folder. The URL reaches
        // it as "zip%20archive%20host".
        QDir().mkpath(QFileInfo(root.filePath(path)).absolutePath());
        QFile file(root.filePath(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    put("ave.xml", fileBytes(dataPath("files/ave.xml")));
    put("empty.xml", "");
    put("empty.mxl", "");
    put("latin1.xml", fileBytes(dataPath("files/ave-latin1.xml")));
    put("page.xml", "<html><body><p>Not here</p></body></html>");
    put("zip archive host/empty.xml", "");
    FolderServer server(root.path());
    ASSERT_TRUE(server.ok()) << server.error.toStdString();
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString closed = QStringLiteral("http://127.0.0.1:%1/ave.xml").arg(probe.serverPort());
    probe.close();

    const QString notScore = shownText(TextKey::scoreNotMusicXml);
    const QString notFetched = shownText(TextKey::scoreNotFetched);
    const struct {
        QString address;
        QString told; // "" when the score opens
    } cases[] = {
        {server.url("/ave.xml"), ""},
        {server.url("/empty.xml"), notScore},
        {server.url("/empty.mxl"), notScore},
        {server.url("/latin1.xml"), notScore},
        {server.url("/zip%20archive%20host/empty.xml"), notScore},
        // Some other page under a score's name: the reader says what it is.
        {server.url("/page.xml"), Dictionary().readProblem(ReadProblem::notMusicXml)},
        {server.url("/gone.xml"), notFetched},
        {server.url("/gone.mxl"), notFetched},
        {server.url("/zip%20archive%20host/gone.xml"), notFetched},
        {closed, notFetched},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        // A fresh Score for each case, so parts left by an earlier case cannot make a failure look
        // like success.
        Score score;
        EXPECT_EQ(loadScoreNow(score, c.address), c.told);
        // Parts are filled exactly when no sentence is told.
        EXPECT_EQ(score.parts.empty(), !c.told.isEmpty());
    }
}

TEST(LocalLoading, TheSentenceToldKnowsTheSystemsWordsInTheLanguageOfQtsTexts)
{
    // The window has Qt's own texts follow the singer's language, and Qt words a missing or
    // unreadable file in it: the sentence must still say which it was.
    ensureApp();
    QTranslator swedish;
    // Without Qt's Swedish catalog, Qt's error texts stay in English and the test would prove
    // nothing.
    if (!swedish.load(QStringLiteral("qt_sv"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        GTEST_SKIP() << "Qt's Swedish catalog is not installed";
    }
    ASSERT_TRUE(QCoreApplication::installTranslator(&swedish));
    QTemporaryDir tmp;
    const QString locked = tmp.filePath("locked.xml");
    QFile(locked).open(QIODevice::WriteOnly);
    // Leaves only the owner write bit, so an ordinary user can no longer read the file.
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    // Decided by actually trying to read, since a superuser ignores the missing read bit.
    const bool lockedCounts = !QFile(locked).open(QIODevice::ReadOnly); // a superuser reads it all the same
    const struct {
        QString path;
        TextKey told;
    } cases[] = {
        {tmp.filePath("missing.xml"), TextKey::scoreNotFound},
        {locked, TextKey::scoreNotOpened},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        if (c.path == locked && !lockedCounts) {
            continue;
        }
        QString detail;
        try {
            // Expected to throw, and the message carries Qt's localised wording of the file error.
            readLocalScoreUtf8(c.path);
        } catch (const std::exception &e) {
            detail = QString::fromUtf8(e.what());
        }
        ASSERT_FALSE(detail.isEmpty());
        // The sentence must match the file case whatever language the detail is worded in.
        EXPECT_EQ(scoreFailureSentence(detail), shownText(c.told)) << detail.toStdString();
    }
    // Worded in Swedish indeed, or the test shows nothing.
    QFile missing(tmp.filePath("missing.xml"));
    missing.open(QIODevice::ReadOnly);
    // Confirms the translator took effect. If "No such file" still shows, the detail was never
    // Swedish.
    EXPECT_FALSE(missing.errorString().contains(QStringLiteral("No such file"))) << missing.errorString().toStdString();
    // Removes the translator so later tests get Qt's default wording.
    QCoreApplication::removeTranslator(&swedish);
}

// ---------------------------------------------------------------------------

TEST(SharedScores, EveryFileGivesItsText)
{
    ensureApp();
    const QStringList scores = testsupport::sharedScores();
    // The shared score collection is optional, so its absence skips the test rather than failing
    // it.
    if (scores.isEmpty()) {
        GTEST_SKIP() << "shared scores not present";
    }
    for (const QString &path : scores) {
        SCOPED_TRACE(path.toStdString());
        const Outcome out = outcomeOf(fetchXmlContent(path));
        ASSERT_FALSE(out.failed) << out.text.toStdString();
        // Every shared score must come back starting with an XML declaration, and must also parse
        // with score-partwise as its root.
        EXPECT_TRUE(out.text.startsWith("<?xml")) << out.text.left(20).toStdString();
        auto doc = settle(fetchXml(path)).result();
        ASSERT_NE(doc, nullptr);
        EXPECT_STREQ(doc->document_element().name(), "score-partwise");
    }
}

} // namespace

// Telling a web address from a local path: the scheme in any case makes an
// address, a file whose name merely starts with "http" stays a file, and an
// address keeps the case of its path. Checked as rules (a table) and end to
// end, against a real web server on 127.0.0.1 whose paths are case-sensitive.
#include "core/files/file_handling.h"
#include "core/files/future_wait.h"
#include "core/files/score_loading.h"
#include "core/files/web_address.h"
#include "core/model/music_model.h"
#include "folder_server.h"
#include "store_support.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::dataPath;

namespace {

// Goes back to the folder the test started in, whatever happens in between.
struct CurrentFolderKept {
    QString before = QDir::currentPath();
    ~CurrentFolderKept() { QDir::setCurrent(before); }
};

// The score read from location, or the reason it was not.
QString readingOf(const QString &location, std::shared_ptr<Score> *read = nullptr)
{
    QFuture<std::shared_ptr<Score>> future = readScoreFrom(location);
    if (!waitOnEventLoop(future, 20000)) {
        return QStringLiteral("(unfinished)");
    }
    try {
        const std::shared_ptr<Score> score = future.result();
        if (read) {
            *read = score;
        }
        return score ? QString() : QStringLiteral("(nothing read)");
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

TEST(WebAddressRules, SchemeInAnyCaseOnlyHttpAndHttps)
{
    const QString here = QDir::currentPath();
    const struct {
        const char *location;
        bool web;
        QString normalised;
    } cases[] = {
        {"http://127.0.0.1:8080/Dir/x.xml", true, "http://127.0.0.1:8080/Dir/x.xml"},
        {"HTTP://127.0.0.1:8080/Dir/X.xml", true, "HTTP://127.0.0.1:8080/Dir/X.xml"},
        {"Https://Example.org/Korpus/Ave.mxl", true, "Https://Example.org/Korpus/Ave.mxl"},
        {"hTtPs://example.org/a%20b.xml", true, "hTtPs://example.org/a%20b.xml"},
        // A file whose name starts with "http" is a file, made absolute like any other.
        {"httpnotes.xml", false, here + "/httpnotes.xml"},
        {"http_songs/ave.xml", false, here + "/http_songs/ave.xml"},
        {"HTTP.xml", false, here + "/HTTP.xml"},
        // Half a scheme, or another one, is no web address.
        {"http:/127.0.0.1/x.xml", false, here + "/http:/127.0.0.1/x.xml"},
        {"http//host/x.xml", false, here + "/http/host/x.xml"},
        {"ftp://host/x.xml", false, here + "/ftp:/host/x.xml"},
        {"/home/singer/http://x.xml", false, "/home/singer/http:/x.xml"},
        {"file:///tmp/Ave.xml", false, "/tmp/Ave.xml"},
        {"FILE:///tmp/Ave.xml", false, "/tmp/Ave.xml"},
        {":/assets/scores/example.musicxml", false, ":/assets/scores/example.musicxml"},
        {"", false, ""},
        {"http", false, here + "/http"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location);
        const QString location = QString::fromUtf8(c.location);
        EXPECT_EQ(isWebAddress(location), c.web);
        EXPECT_EQ(normalisedScoreLocation(location), c.normalised);
    }
}

// The loader and the legacy text loader reach the server for an address typed in capitals,
// with the path as written (the server tells "Song.xml" from "song.xml"), and read a local
// file whose name starts with "http" from the disk.
TEST(WebAddressRules, AnAddressInCapitalsIsFetchedAndAFileNamedHttpIsRead)
{
    testsupport::coreApp();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QByteArray ave = storesupport::readFile(dataPath("files/ave.xml"));
    ASSERT_FALSE(ave.isEmpty());
    ASSERT_TRUE(storesupport::writeFile(root.filePath("Mixed/Song.xml"), ave));
    ASSERT_TRUE(storesupport::writeFile(root.filePath("Mixed/Song.mxl"), storesupport::readFile(dataPath("files/ave.mxl"))));
    ASSERT_TRUE(storesupport::writeFile(root.filePath("httpnotes.xml"), ave));
    FolderServer server(root.path());
    ASSERT_TRUE(server.ok()) << server.error.toStdString();
    const QString hostAndPort = server.url().mid(QStringLiteral("http://").size());

    const struct {
        QString location;
        bool reads;
    } cases[] = {
        {"http://" + hostAndPort + "/Mixed/Song.xml", true},
        {"HTTP://" + hostAndPort + "/Mixed/Song.xml", true},
        {"Http://" + hostAndPort + "/Mixed/Song.mxl", true},
        // The path keeps its case: lowered, it names no file on this server.
        {"HTTP://" + hostAndPort + "/mixed/song.xml", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        std::shared_ptr<Score> score;
        const QString reading = readingOf(normalisedScoreLocation(c.location), &score);
        if (c.reads) {
            EXPECT_EQ(reading, QString());
            ASSERT_TRUE(score);
            EXPECT_FALSE(score->parts.empty());
            // The text loader the save and the text page use reads it as well.
            QFuture<QString> text = fetchXmlContent(c.location);
            ASSERT_TRUE(waitOnEventLoop(text, 20000));
            EXPECT_TRUE(text.result().contains(QStringLiteral("score-partwise")));
        } else {
            // Told as an answer of the server, never as a local file that could not be opened.
            EXPECT_TRUE(reading.contains(QStringLiteral("status 404"))) << reading.toStdString();
        }
        EXPECT_FALSE(reading.contains(QDir::currentPath() + "/HTTP")) << reading.toStdString();
    }

    // A file of that name is read from the folder it lies in, not asked of any server.
    CurrentFolderKept kept;
    ASSERT_TRUE(QDir::setCurrent(root.path()));
    const QString local = normalisedScoreLocation(QStringLiteral("httpnotes.xml"));
    EXPECT_EQ(local, QFileInfo(root.filePath("httpnotes.xml")).absoluteFilePath());
    EXPECT_EQ(readingOf(QStringLiteral("httpnotes.xml")), QString());
    EXPECT_TRUE(isPlainLocalScore(QStringLiteral("httpnotes.xml")));
    EXPECT_FALSE(isPlainLocalScore(QStringLiteral("HTTP://") + hostAndPort + QStringLiteral("/Mixed/Song.xml")));
}

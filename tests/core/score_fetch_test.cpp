// The one score fetched for the window: a later request replaces an earlier
// one, cancelling drops it, and either way the earlier download is stopped
// rather than left to run; a fetch of its own is never stopped by another.
// Against a real web server on 127.0.0.1 that holds its answers back.
#include "core/files/file_handling.h"
#include "core/files/future_wait.h"
#include "core/files/score_fetch.h"
#include "core/model/music_model.h"
#include "folder_server.h"
#include "store_support.h"
#include "test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::dataPath;

namespace {

// How a reading ended: "score" when it gave one, else its error (or "(unfinished)").
// Counts the changes a fetch tells.
struct ChangeCount {
    explicit ChangeCount(ScoreFetch &fetch) { QObject::connect(&fetch, &ScoreFetch::changed, [this] { ++count; }); }
    int count = 0;
};

QString endOf(QFuture<std::shared_ptr<Score>> reading)
{
    if (!waitOnEventLoop(reading, 20000)) {
        return QStringLiteral("(unfinished)");
    }
    try {
        return reading.result() ? QStringLiteral("score") : QStringLiteral("(nothing)");
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

class ScoreFetchRules : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testsupport::coreApp();
        root = std::make_unique<QTemporaryDir>();
        const QByteArray ave = storesupport::readFile(dataPath("files/ave.xml"));
        storesupport::writeFile(root->filePath("slow/Ave.xml"), ave);
        storesupport::writeFile(root->filePath("slow/Other.xml"), ave);
        storesupport::writeFile(root->filePath("fast/Ave.xml"), ave);
        // Held back far longer than a stopped request takes to end.
        server = std::make_unique<FolderServer>(root->path(), 15.0);
    }
    static void TearDownTestSuite()
    {
        server.reset();
        root.reset();
    }
    void SetUp() override { ASSERT_TRUE(server->ok()) << server->error.toStdString(); }

    static inline std::unique_ptr<QTemporaryDir> root;
    static inline std::unique_ptr<FolderServer> server;
};

} // namespace

TEST_F(ScoreFetchRules, ALaterRequestReplacesAndStopsTheEarlierOne)
{
    ScoreFetch fetch;
    ChangeCount changed(fetch);
    const struct {
        const char *first;
        const char *second;
    } cases[] = {
        {"/slow/Ave.xml", "/fast/Ave.xml"},
        {"/slow/Ave.xml", "/slow/Other.xml"},
        // The same address again: only the earlier request is stopped.
        {"/slow/Ave.xml", "/slow/Ave.xml"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.second);
        changed.count = 0;
        ScoreFetch::Started first = fetch.start(server->url(c.first));
        EXPECT_TRUE(fetch.running());
        EXPECT_TRUE(fetch.isCurrent(first.number));
        ScoreFetch::Started second = fetch.start(server->url(c.second));
        EXPECT_FALSE(fetch.isCurrent(first.number));
        EXPECT_TRUE(fetch.isCurrent(second.number));
        EXPECT_EQ(fetch.location(), server->url(c.second));
        // The first download ends at once as stopped; waited for, it would have given a score.
        const QString firstEnd = endOf(first.reading);
        EXPECT_TRUE(firstEnd.contains(QStringLiteral("cancel"), Qt::CaseInsensitive)) << firstEnd.toStdString();
        // A late finish of the replaced one changes nothing.
        fetch.finish(first.number);
        EXPECT_TRUE(fetch.running());
        if (QString::fromUtf8(c.second).startsWith("/fast")) {
            EXPECT_EQ(endOf(second.reading), QStringLiteral("score"));
            fetch.finish(second.number);
            EXPECT_FALSE(fetch.running());
            EXPECT_EQ(fetch.location(), QString());
            EXPECT_EQ(changed.count, 3); // started, replaced by the second, finished
        } else {
            fetch.cancel();
            EXPECT_TRUE(endOf(second.reading).contains(QStringLiteral("cancel"), Qt::CaseInsensitive));
        }
    }
}

TEST_F(ScoreFetchRules, CancellingDropsItAndStopsOnlyItsOwnDownload)
{
    ScoreFetch mine;
    ScoreFetch other;
    ChangeCount changed(mine);
    ScoreFetch::Started dropped = mine.start(server->url("/slow/Ave.xml"));
    ScoreFetch::Started kept = other.start(server->url("/slow/Ave.xml"));
    mine.cancel();
    EXPECT_FALSE(mine.running());
    EXPECT_FALSE(mine.isCurrent(dropped.number));
    EXPECT_EQ(changed.count, 2);
    EXPECT_TRUE(endOf(dropped.reading).contains(QStringLiteral("cancel"), Qt::CaseInsensitive));
    // Cancelling twice, or after the end, does nothing more.
    mine.cancel();
    EXPECT_EQ(changed.count, 2);
    // The other fetch of the same address goes on to its end.
    EXPECT_TRUE(other.running());
    EXPECT_FALSE(kept.reading.isFinished());
    EXPECT_EQ(abortWebRequests(0), 0);
    other.cancel();
    EXPECT_TRUE(endOf(kept.reading).contains(QStringLiteral("cancel"), Qt::CaseInsensitive));
}

TEST_F(ScoreFetchRules, ALocalFileIsReadAtOnce)
{
    ScoreFetch fetch;
    const QString path = dataPath("files/ave.xml");
    ScoreFetch::Started started = fetch.start(path);
    EXPECT_TRUE(started.reading.isFinished());
    EXPECT_EQ(endOf(started.reading), QStringLiteral("score"));
    EXPECT_TRUE(fetch.running());
    EXPECT_EQ(fetch.location(), path);
    fetch.finish(started.number);
    EXPECT_FALSE(fetch.running());
    EXPECT_TRUE(fetch.isCurrent(started.number));
    // Nothing under way: cancelling does not touch the result taken.
    fetch.cancel();
    EXPECT_TRUE(fetch.isCurrent(started.number));
}

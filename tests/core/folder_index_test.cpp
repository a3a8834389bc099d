// --make-folder-index through the real program: the folder it prepares is
// served by a static host that makes no directory pages of its own
// (tests/static_host.py) and read back over HTTP the way a visitor and the
// music store read it: info.json, the pictures, and every score reached by
// following the index pages' links.
#include "core/files/future_wait.h"
#include "core/files/music_source.h"
#include "test_support.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <set>

namespace {

using Outcome = testsupport::ProgramRun;

// Text the tests expect in every index page the command writes; the crawl and the last check of
// KeepersOwnWorkStays look for it to tell pages made by the command from a page the keeper wrote.
const QString mark = QStringLiteral("choir-trainer --make-folder-index");

// Gives an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Parent folders are made first, so the trees below can be laid out with nested paths in any
// order; a failed ASSERT here returns only from this helper, not from the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Every file below dir (hidden ones too) with its bytes, by path from dir.
std::map<QString, QByteArray> snapshot(const QString &dir)
{
    std::map<QString, QByteArray> out;
    QDir base(dir);
    // A std::function rather than a plain lambda, so the walk can call itself for each sub-folder.
    const std::function<void(const QString &)> walk = [&](const QString &at) {
        for (const QFileInfo &info :
             QDir(at).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            // Linked folders are not descended into, so the walk never leaves the tree or loops; a
            // link to a file still counts, because isFile() follows the link and its target's
            // bytes are read.
            if (info.isDir() && !info.isSymLink()) {
                walk(info.filePath());
            } else if (info.isFile()) {
                // Keys are paths relative to the starting folder and std::map keeps them sorted,
                // so two snapshots of the same folder compare equal whatever order the listing
                // came in.
                out[base.relativeFilePath(info.filePath())] = fileBytes(info.filePath());
            }
        }
    };
    walk(dir);
    return out;
}

// EXPECT rather than ASSERT, so the caller still gets the outcome and can check its code and
// messages itself.
Outcome makeIndex(const QString &dir)
{
    const Outcome o = testsupport::runProgram({"--make-folder-index", dir});
    EXPECT_TRUE(o.finished);
    return o;
}

// A choir's folder as a keeper might leave it: names with blanks, markup
// characters, a '#' and a '%', a folder two levels down, a picture of their
// own, and a private folder.
struct ChoirTree {
    // Declared before base, so it is constructed first; base reads tmp.path() in its initializer.
    // The whole tree goes when the temporary folder is destroyed.
    QTemporaryDir tmp;
    // The choir folder has a blank in its name, so paths and URLs built from it must cope with
    // one.
    QString base = tmp.path() + "/Chorus Testus";
    // A 50 by 50 opaque dark green PNG, made once per tree; the first test compares the served
    // bytes with these to prove the keeper's picture is not replaced.
    const QByteArray keepersPicture = [] {
        QImage img(50, 50, QImage::Format_ARGB32);
        img.fill(Qt::darkGreen);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG");
        return bytes;
    }();

    // Lays out folders with and without a picture of their own, a score two levels down, a hidden
    // folder and a plain text file at the top.
    ChoirTree()
    {
        const QByteArray mxl = fileBytes(testsupport::dataPath("files/ave.mxl"));
        const QByteArray xml = fileBytes(testsupport::dataPath("files/ave.xml"));
        // This folder has no img.png of its own, so the one served later must come from the
        // command; the second name's '<', '>' and '&' must be escaped in the page's link text.
        writeFile(base + "/standardrepertoar/Ave.mxl", mxl);
        writeFile(base + "/standardrepertoar/Ave <Maria> & co.xml", xml);
        writeFile(base + "/var-konsert_2024/Glade jul #1.musicxml", xml);
        writeFile(base + "/var-konsert_2024/img.png", keepersPicture);
        // The '#' above and the '%' here must be percent-encoded in links, or a browser would cut
        // the URL at '#' or read "% r" as an escape.
        writeFile(base + "/Jul & \"nyttår\"/ekstra/100% ren.mxl", mxl);
        // The hidden folder must be neither in info.json nor linked; the first test expects a 404
        // for it.
        writeFile(base + "/.drafts/secret.xml", xml);
        // A non-score file at the top; the crawl expects every non-hidden file to be linked, so it
        // must be reached too.
        writeFile(base + "/notes.txt", "rehearsal on Tuesdays\n");
    }
};

// ---- the static host and HTTP -------------------------------------------------

class StaticHost {
public:
    // The host script prints its port as its first line; if nothing comes within 20 s, or the line
    // is not a positive number, base stays an empty QUrl, whose isValid() is false, and the tests
    // assert on that.
    explicit StaticHost(const QString &root)
    {
        process.start(QStringLiteral("python3"), {testsupport::dataPath("../static_host.py"), root});
        if (process.waitForReadyRead(20000)) {
            const int port = process.readLine().trimmed().toInt();
            if (port > 0) {
                // The trailing slash lets later code join names onto toString() by plain
                // concatenation and resolve relative paths beneath the root.
                base = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
            }
        }
    }
    // Kills the host and waits for it, so the process does not outlive the test.
    ~StaticHost()
    {
        process.kill();
        process.waitForFinished();
    }
    QUrl base;

private:
    QProcess process;
};

// Status stays 0 and body empty when the request did not finish within the timeout.
struct Reply {
    int status = 0;
    QByteArray body;
};

// Blocks the test by running a local event loop until the reply finishes or 20 s pass; the timer's
// context is the loop, so it cannot fire into a later call once the loop is gone.
Reply get(const QUrl &url)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    Reply out;
    // A 404 still finishes and is reported as 404; only a timeout leaves status 0, and a reply
    // with no HTTP status attribute also reads as 0.
    if (reply->isFinished()) {
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = reply->readAll();
    }
    reply->deleteLater();
    return out;
}

// href is kept as written in the page (still encoded); text is unescaped.
struct Link {
    QString href;
    QString text;
};

// "&amp;" is replaced last, so an escaped entity stays literal: "&amp;lt;" becomes "&lt;", not
// "<"; "Ave &lt;Maria&gt; &amp; co.xml" becomes "Ave <Maria> & co.xml".
QString unescapeHtml(QString text)
{
    text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&#39;", "'");
    return text.replace("&amp;", "&");
}

QList<Link> linksOf(const QByteArray &html)
{
    // Matches only anchors written exactly as <a href="...">text</a>, with no other attributes and
    // no markup in the text; any other form is not found and so counts as an unreachable page or
    // file.
    static const QRegularExpression anchor(QStringLiteral("<a href=\"([^\"]*)\">([^<]*)</a>"));
    QList<Link> out;
    for (const auto &m : anchor.globalMatch(QString::fromUtf8(html))) {
        out.push_back({m.captured(1), unescapeHtml(m.captured(2))});
    }
    return out;
}

// ---- tests --------------------------------------------------------------------

TEST(FolderIndex, ServedWithoutDirectoryPagesEverythingIsReachable)
{
    testsupport::coreApp();
    ChoirTree tree;
    const Outcome o = makeIndex(tree.base);
    ASSERT_EQ(o.code, 0) << o.err.toStdString();

    // Started only after the index is made, so it serves the finished folder.
    StaticHost host(tree.base);
    ASSERT_TRUE(host.base.isValid()) << "the test host did not start (python3 missing?)";
    // The host itself lists nothing: a folder without index.html is not found.
    EXPECT_EQ(get(host.base.resolved(QUrl(".drafts/"))).status, 404);

    // info.json: every published sub-folder, with names made from the folder names.
    const Reply info = get(host.base.resolved(QUrl("info.json")));
    ASSERT_EQ(info.status, 200);
    const QJsonObject json = QJsonDocument::fromJson(info.body).object();
    // The made names replace '-' and '_' with blanks ("var-konsert_2024" becomes "var konsert
    // 2024"), while '&' and quotes stay as they are.
    const QStringList folders = json["folders"].toVariant().toStringList();
    const QStringList names = json["contentnames"].toVariant().toStringList();
    EXPECT_EQ(folders, (QStringList{"Jul & \"nyttår\"", "standardrepertoar", "var-konsert_2024"}));
    EXPECT_EQ(names, (QStringList{"Jul & \"nyttår\"", "standardrepertoar", "var konsert 2024"}));

    // Each picture where the store looks for it (its plain joining of address and name).
    std::map<QString, QByteArray> pictures;
    for (const QString &folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        // Joined as plain text rather than resolved, the way the store forms picture addresses;
        // the '"' and blanks in folder names are left to QUrl's tolerant parsing.
        const Reply picture = get(QUrl(host.base.toString() + folder + "/img.png"));
        ASSERT_EQ(picture.status, 200);
        const QImage image = QImage::fromData(picture.body, "PNG");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(50, 50));
        // A fully opaque middle pixel shows the picture is not transparent where a viewer looks
        // first.
        EXPECT_EQ(qAlpha(image.pixel(25, 25)), 255) << "the tile covers the middle";
        pictures[folder] = picture.body;
    }
    EXPECT_EQ(pictures["var-konsert_2024"], tree.keepersPicture) << "the keeper's own picture stays";
    EXPECT_NE(pictures["standardrepertoar"], pictures["Jul & \"nyttår\""]) << "each picture shows its folder";
    EXPECT_EQ(get(host.base.resolved(QUrl("img.png"))).status, 200) << "the source's own picture";

    // Follow the links from the top page: every page and every file is reached,
    // each link's text is the name it points to, and nothing hidden is linked.
    std::set<QString> pages, files;
    // Breadth-first crawl: folder links are queued as pages, and file links are fetched at once.
    // There is no visited set, so the crawl ends only because the pages link downward; a link back
    // up would be queued again.
    std::deque<QUrl> queue{host.base};
    // Paths are kept relative to the root's path, so the top page is "" and folder pages end in
    // '/'.
    const QString root = host.base.path();
    while (!queue.empty()) {
        const QUrl page = queue.front();
        queue.pop_front();
        const Reply r = get(page);
        ASSERT_EQ(r.status, 200) << page.toString().toStdString();
        EXPECT_TRUE(QString::fromUtf8(r.body).contains(mark));
        pages.insert(page.path().mid(root.size()));
        for (const Link &link : linksOf(r.body)) {
            // StrictMode makes an href holding a raw blank or other character not allowed in a URL
            // invalid, which the ASSERT catches; path() decodes again, so rel is the real name on
            // disk with its '#' and '%'.
            const QUrl target = page.resolved(QUrl(link.href, QUrl::StrictMode));
            ASSERT_TRUE(target.isValid()) << link.href.toStdString();
            const QString rel = target.path().mid(root.size());
            SCOPED_TRACE(rel.toStdString());
            const bool folder = link.href.endsWith('/');
            // For a folder the trailing slash is dropped before taking the last part: "Jul &
            // \"nyttår\"/ekstra/" gives "ekstra", and the link text must be "ekstra/".
            const QString name = QFileInfo(folder ? rel.chopped(1) : rel).fileName();
            EXPECT_EQ(link.text, name + (folder ? "/" : ""));
            EXPECT_FALSE(link.href.contains(' ') || link.href.contains('#') || link.href.contains('"'))
                << "links are URL-encoded: " << link.href.toStdString();
            if (folder) {
                queue.push_back(target);
            } else {
                const Reply file = get(target);
                EXPECT_EQ(file.status, 200);
                // The decoded path is joined to the tree's folder, so a wrong encoding shows up as
                // a mismatch or as an empty read.
                EXPECT_EQ(file.body, fileBytes(tree.base + "/" + rel));
                files.insert(rel);
            }
        }
    }
    // Every non-hidden folder has its own page, including the one two levels down, and .drafts has
    // none.
    EXPECT_EQ(pages, (std::set<QString>{"", "Jul & \"nyttår\"/", "Jul & \"nyttår\"/ekstra/", "standardrepertoar/",
                                         "var-konsert_2024/"}));
    std::set<QString> published;
    // Published means every file on disk except the made index pages and paths starting with a
    // dot, so pictures, info.json and notes.txt must all be linked; only a leading dot on the
    // whole path is checked, which covers this tree's one hidden folder at the top.
    for (const auto &[path, bytes] : snapshot(tree.base)) {
        if (!path.startsWith('.') && QFileInfo(path).fileName() != "index.html") {
            published.insert(path);
        }
    }
    EXPECT_EQ(files, published);
    EXPECT_TRUE(files.count("standardrepertoar/Ave <Maria> & co.xml"));
    EXPECT_TRUE(files.count("Jul & \"nyttår\"/ekstra/100% ren.mxl"));
}

TEST(FolderIndex, RunningAgainChangesNothing)
{
    ChoirTree tree;
    // The second run must report that nothing changes and must leave every byte, hidden files
    // included, as the first run left it.
    ASSERT_EQ(makeIndex(tree.base).code, 0);
    const auto first = snapshot(tree.base);
    const Outcome again = makeIndex(tree.base);
    EXPECT_EQ(again.code, 0);
    EXPECT_TRUE(again.out.contains("nothing to change")) << again.out.toStdString();
    EXPECT_EQ(snapshot(tree.base), first);
}

TEST(FolderIndex, KeepersOwnWorkStays)
{
    QTemporaryDir tmp;
    const QString base = tmp.path() + "/choir";
    // "a-new" and "c_d" show '-' and '_' turning into blanks in made names.
    for (const char *folder : {"a-new", "b", "c_d"}) {
        QDir().mkpath(base + "/" + folder);
    }
    // A real folder beside the choir folder, so "../outside" in info.json names something that
    // exists; the checks after each case prove nothing is written into it.
    QDir().mkpath(tmp.path() + "/outside");

    struct Case {
        const char *name;
        QByteArray keepersInfo;
        QStringList folders, names; // what info.json says afterwards
        bool untouched;             // the keeper's info.json keeps its very bytes
    };
    // The cases run in order on the same folder, each writing a fresh info.json over what the
    // previous case's run left.
    const Case cases[] = {
        {"complete list in the keeper's own layout",
         "{\"owner\": \"Kari\",\n   \"folders\": [\"c_d\", \"b\", \"a-new\"],\n"
         "   \"contentnames\": [\"Cedar\", \"Bee Keepers\", \"Anew\"]}",
         {"c_d", "b", "a-new"}, {"Cedar", "Bee Keepers", "Anew"}, true},
        {"new folders are added after the keeper's, missing and outside ones leave",
         "{\"owner\": \"Kari\", \"folders\": [\"b\", \"gone\", \"../outside\", \"b\"],"
         " \"contentnames\": [\"Bee Keepers\", \"Gone\", \"Out\", \"Twice\"]}",
         {"b", "a-new", "c_d"}, {"Bee Keepers", "a new", "c d"}, false},
        {"a name missing at the end is made from the folder",
         "{\"folders\": [\"c_d\", \"b\"], \"contentnames\": [\"Cedar\"]}",
         {"c_d", "b", "a-new"}, {"Cedar", "b", "a new"}, false},
    };
    // In the second case "b" keeps its name, "gone" (missing), "../outside" (outside) and the
    // second "b" (with "Twice") are dropped, and "a-new" and "c_d" are added after it with names
    // made from their folder names.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(base + "/info.json", c.keepersInfo);
        const Outcome o = makeIndex(base);
        EXPECT_EQ(o.code, 0) << o.err.toStdString();
        const QByteArray after = fileBytes(base + "/info.json");
        const QJsonObject json = QJsonDocument::fromJson(after).object();
        EXPECT_EQ(json["folders"].toVariant().toStringList(), c.folders);
        EXPECT_EQ(json["contentnames"].toVariant().toStringList(), c.names);
        // A complete list keeps the file byte for byte, even its odd spacing.
        if (c.untouched) {
            EXPECT_EQ(after, c.keepersInfo);
        } else if (c.keepersInfo.contains("owner")) {
            EXPECT_EQ(json["owner"].toString(), "Kari") << "other keys stay";
            EXPECT_TRUE(after.startsWith("{\n  \"owner\"")) << "in their place";
        }
        EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/outside/img.png"));
        EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/outside/index.html"));
        const auto settled = snapshot(base);
        // A second run after each case must change nothing.
        EXPECT_EQ(makeIndex(base).code, 0);
        EXPECT_EQ(snapshot(base), settled) << "a second run keeps every byte";
    }

    // A page the keeper wrote is theirs; the pages of the other folders are still made.
    const QByteArray ownPage = "<html><body>Welcome to our scores</body></html>\n";
    // The keeper's own top page is left alone with a warning; b's made page is removed first to
    // show that the other pages are still made after the refusal.
    writeFile(base + "/index.html", ownPage);
    QFile::remove(base + "/b/index.html");
    const Outcome o = makeIndex(base);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(fileBytes(base + "/index.html"), ownPage);
    EXPECT_TRUE(o.err.contains("index.html was not made by this command")) << o.err.toStdString();
    EXPECT_TRUE(fileBytes(base + "/b/index.html").contains(mark.toUtf8()));
}

TEST(FolderIndex, LinkedFoldersAreNotFollowed)
{
    QTemporaryDir tmp;
    const QString base = tmp.path() + "/choir";
    writeFile(base + "/konsert/Ave.xml", fileBytes(testsupport::dataPath("files/ave.xml")));
    writeFile(tmp.path() + "/elsewhere/Other.xml", fileBytes(testsupport::dataPath("files/ave.xml")));
    // QFile::link makes a link to a folder outside the choir folder.
    ASSERT_TRUE(QFile::link(tmp.path() + "/elsewhere", base + "/shared"));
    // Named by the keeper or not, a linked folder is left out.
    writeFile(base + "/info.json", "{\"folders\": [\"shared\"], \"contentnames\": [\"Shared\"]}");
    const Outcome o = makeIndex(base);
    EXPECT_EQ(o.code, 0) << o.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(fileBytes(base + "/info.json")).object()["folders"].toVariant().toStringList(),
              QStringList{"konsert"});
    // Only Other.xml is there afterwards: no page or picture was written through the link.
    EXPECT_EQ(QDir(tmp.path() + "/elsewhere").entryList(QDir::Files), QStringList{"Other.xml"})
        << "nothing is written through the link";
    EXPECT_FALSE(fileBytes(base + "/index.html").contains("shared"));
}

TEST(FolderIndex, LinkedFilesFromOutsideAreNotPublished)
{
    QTemporaryDir tmp;
    const QString base = tmp.path() + "/choir";
    writeFile(base + "/konsert/Ave.xml", fileBytes(testsupport::dataPath("files/ave.xml")));
    writeFile(tmp.path() + "/private/diary.xml", "<secret/>");
    // A link to a file outside the folder is left out with a message, while a link to a file
    // inside, made next, is published.
    ASSERT_TRUE(QFile::link(tmp.path() + "/private/diary.xml", base + "/konsert/Diary.xml"));
    ASSERT_TRUE(QFile::link(base + "/konsert/Ave.xml", base + "/konsert/Ave-again.xml")); // inside: published
    const Outcome o = makeIndex(base);
    EXPECT_EQ(o.code, 0) << o.err.toStdString();
    const QByteArray page = fileBytes(base + "/konsert/index.html");
    EXPECT_FALSE(page.contains("Diary.xml")) << page.toStdString();
    EXPECT_TRUE(page.contains("Ave-again.xml")) << page.toStdString();
    EXPECT_TRUE(o.err.contains("konsert/Diary.xml is a link to a file outside the folder; it is left out"))
        << o.err.toStdString();
}

TEST(FolderIndex, BadInputIsRefusedAndNothingIsWritten)
{
    QTemporaryDir tmp;
    const QString base = tmp.path() + "/choir";
    QDir().mkpath(base + "/konsert");
    writeFile(tmp.path() + "/plain.txt", "x");

    struct Case {
        const char *name;
        QStringList args;
        // An empty value means no info.json is written for the case.
        QByteArray keepersInfo; // written as info.json first, unless empty
        int code;
        const char *error;
    };
    const Case cases[] = {
        {"no folder given", {"--make-folder-index"}, {}, 2, "usage"},
        {"two folders given", {"--make-folder-index", base, base}, {}, 2, "usage"},
        {"missing folder", {"--make-folder-index", tmp.path() + "/nowhere"}, {}, 1, "is not a folder"},
        {"a file, not a folder", {"--make-folder-index", tmp.path() + "/plain.txt"}, {}, 1, "is not a folder"},
        {"info.json is no JSON", {"--make-folder-index", base}, "{\"folders\": [\"konsert\"", 1, "cannot be used"},
        {"info.json is a list", {"--make-folder-index", base}, "[\"konsert\"]", 1, "not hold a JSON object"},
        {"folders is no list", {"--make-folder-index", base}, "{\"folders\": \"konsert\"}", 1, "is not a list"},
        {"a name is no text", {"--make-folder-index", base}, "{\"folders\": [\"konsert\"], \"contentnames\": [7]}",
         1, "not a text"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no info.json, so one case's file cannot leak into the next.
        QFile::remove(base + "/info.json");
        if (!c.keepersInfo.isEmpty()) {
            writeFile(base + "/info.json", c.keepersInfo);
        }
        // The snapshot is taken of the whole temporary folder, so a write anywhere, beside the
        // choir folder too, shows up; exit code 2 is expected for usage errors, 1 for refused
        // input.
        const auto before = snapshot(tmp.path());
        const Outcome o = testsupport::runProgram(c.args);
        EXPECT_TRUE(o.finished);
        EXPECT_EQ(o.code, c.code);
        EXPECT_TRUE(o.err.contains(c.error)) << o.err.toStdString();
        EXPECT_EQ(snapshot(tmp.path()), before);
    }
}

} // namespace

// The store's own reading of a web folder finds everything in an indexed
// folder on a host without directory pages: the sub-folders with their names
// and pictures from info.json, and each sub-folder's scores from its index page.
TEST(FolderIndex, TheStoreReadsTheIndexedFolder)
{
    testsupport::coreApp();
    ChoirTree tree;
    ASSERT_EQ(makeIndex(tree.base).code, 0);
    StaticHost host(tree.base);
    ASSERT_TRUE(host.base.isValid()) << "the test host did not start (python3 missing?)";

    PageContext context;
    // confirm always answers no and alert does nothing, so no question or message can block the
    // test.
    context.confirm = [](const QString &, const QString &) { return QtFuture::makeReadyFuture(false); };
    context.alert = [](const QString &, const QString &) {};
    auto source = std::make_shared<MusicSource>(context, "Chorus Testus", host.base.toString(), MusicSourceType::web);
    // fetchData is waited on through the event loop for up to 30 s; the store reads info.json from
    // the host.
    ASSERT_TRUE(waitOnEventLoop(source->fetchData(), 30000));
    EXPECT_EQ(source->folders, (QStringList{"Jul & \"nyttår\"", "standardrepertoar", "var-konsert_2024"}));
    EXPECT_EQ(source->contentnames, (QStringList{"Jul & \"nyttår\"", "standardrepertoar", "var konsert 2024"}));
    // One item per folder, each with a picture address that must be served.
    const DropdownAndPicturesModel pictures = source->buildDropdownAndPictures();
    ASSERT_EQ(pictures.items.size(), 3);
    for (const ListItem &item : pictures.items) {
        SCOPED_TRACE(item.label.toStdString());
        EXPECT_EQ(get(QUrl(item.filePath)).status, 200); // each picture is there
    }

    struct Expected {
        int folder;
        QStringList scores;
    };
    // Indexes into source->folders, whose order was checked above; folder 0 is not checked here.
    const Expected expected[] = {
        {1, {"Ave <Maria> & co.xml", "Ave.mxl"}},
        {2, {}}, // .musicxml is not an ending the store lists
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(source->folders[e.folder].toStdString());
        QFuture<QList<ListItem>> listing = fetchWebItems(source->subFolderPath(e.folder));
        ASSERT_TRUE(waitOnEventLoop(listing, 30000));
        QStringList names;
        for (const ListItem &item : listing.result()) {
            names << item.label;
            EXPECT_EQ(get(QUrl(item.filePath)).status, 200) << item.filePath.toStdString();
        }
        // Sorted, so the check does not depend on the order the store lists the scores.
        names.sort();
        EXPECT_EQ(names, e.scores);
    }
}

/*
 * Lists what a MusicSource offers: the sub-folders of a web server folder, of the program's local
 * folder, or one fixed entry for link sources, plus the scores inside a web or local folder.
 * fetchData first tries the folder's info.json and otherwise reads the folder itself: an HTML
 * directory page parsed with gumbo, or the local directory. The result is stored through _apply,
 * guarded by a generation counter. Slow page parsing runs in the thread pool via parsedAside and
 * comes back on the main thread. Texts for the user are worded beforehand on the main thread.
 */
#include "core/files/music_source.h"

#include "core/files/file_handling.h"
#include "core/files/folder_info.h"
#include "core/dictionary/dictionary.h"
#include "core/base/logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

#include <gumbo.h>

#include <stdexcept>
#include <type_traits>

namespace {

// One link of a page: hasHref tells a missing href from an empty one, and text is the link's
// visible text, trimmed.
struct Anchor {
    bool hasHref = false;
    QString href;
    QString text;
};

// Appends the text of node and all nodes below it, in document order; comments and other node
// kinds add nothing.
void _collectText(const GumboNode *node, std::string &out)
{
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
        out += node->v.text.text;
        return;
    }
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) {
        return;
    }
    const GumboVector &children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        _collectText(static_cast<const GumboNode *>(children.data[i]), out);
    }
}

// Every "a" element in document order, walked without recursion (a hostile
// page may nest elements very deeply).
QList<Anchor> _anchors(const QString &html)
{
    const QByteArray utf8 = html.toUtf8();
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(),
                                                   static_cast<size_t>(utf8.size()));
    QList<Anchor> anchors;
    std::vector<const GumboNode *> stack{output->root};
    while (!stack.empty()) {
        const GumboNode *node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) {
            continue;
        }
        const GumboElement &element = node->v.element;
        if (element.tag == GUMBO_TAG_A) {
            Anchor anchor;
            if (const GumboAttribute *href = gumbo_get_attribute(&element.attributes, "href")) {
                anchor.hasHref = true;
                anchor.href = QString::fromUtf8(href->value);
            }
            std::string text;
            // The text gathers everything below the anchor, so <a><b>Ave</b> Maria</a> gives "Ave
            // Maria".
            _collectText(node, text);
            anchor.text = QString::fromUtf8(text).trimmed();
            anchors << anchor;
        }
        // Children are pushed last first, so the first child is popped next and anchors come out
        // in document order, as a recursive walk would give them.
        for (unsigned i = element.children.length; i > 0; --i) {
            stack.push_back(static_cast<const GumboNode *>(element.children.data[i - 1]));
        }
    }
    // The tree is freed only after every href and text has been copied into a QString.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return anchors;
}

// A relative link is joined to the folder address as it is written; a link
// from the root or to another site is resolved against it.
QString _joined(const QString &folderAddress, const QString &href)
{
    if (href.startsWith(QLatin1Char('/')) || !QUrl(href).isRelative()) {
        return QUrl(folderAddress).resolved(QUrl(href)).toString(QUrl::FullyEncoded);
    }
    return folderAddress + href;
}

// The sub-folder names of a directory page: links ending in "/", their last
// component, without ".", ".." and "".
QStringList _foldersOfPage(const QString &html)
{
    QStringList names;
    for (const Anchor &anchor : _anchors(html)) {
        if (!anchor.hasHref || !anchor.href.endsWith(QLatin1Char('/'))) {
            continue;
        }
        // Example: "scores/advent/" gives "advent"; "./", "../" and "/" chop to ".", ".." and ""
        // and are skipped.
        QString path = anchor.href.chopped(1);
        if (path.isEmpty() || path == QLatin1String(".") || path == QLatin1String("..")) {
            continue;
        }
        names << path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    }
    return names;
}

// A large folder's page or list (tens of thousands of links) takes long to
// parse: it is parsed in the thread pool, and the result handed back on the
// main thread, where the store's continuations touch the page.
template <typename Parse>
auto parsedAside(QFuture<WebAnswer> answer, Parse parse)
{
    auto parsed = answer.then(QtFuture::Launch::Async, std::move(parse));
    using Result = std::invoke_result_t<Parse, const WebAnswer &>;
    QCoreApplication *app = QCoreApplication::instance();
    // Launch::Async above runs parse in the global thread pool. Without an application object
    // there is no main loop to return to, so the pool's future is handed back as it is.
    return app ? parsed.then(app, [](Result r) { return r; }) : parsed;
}

// Why a web folder gave no listing, in the singer's words. Worded on the main thread (the
// settings and the texts are not read from the pool), applied to the answer in the pool.
struct WebFolderProblemWords {
    QString unreachable = shownText(TextKey::serverUnreachable);
    QString answered = shownText(TextKey::serverAnswered);
    // The order is relied on by of(): index 0 refused, 1 unknown host, 2 timeout, 3 any other
    // failure to connect.
    QStringList reasons = {shownText(TextKey::reasonRefused), shownText(TextKey::reasonUnknownHost),
                           shownText(TextKey::reasonNoAnswer), shownText(TextKey::reasonConnectionFailed)};

    // "" when the answer is a listing (status 200).
    QString of(const QString &where, const WebAnswer &answer) const
    {
        if (!answer.answered()) {
            // A server not reached is named as the singer typed it: scheme, host and port.
            const QString host = QUrl(where).adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString();
            const QString reason = answer.refused()                                 ? reasons.at(0)
                                   : answer.unknownHost()                           ? reasons.at(1)
                                   : answer.failure == WebAnswer::Failure::timeout ? reasons.at(2)
                                                                                    : reasons.at(3);
            return unreachable.arg(host, reason);
        }
        // Any status but 200, a redirect included, counts as an answer without a listing.
        if (answer.status != 200) {
            // The server did answer: the address it was asked for tells what it had no answer to.
            return answered.arg(where).arg(answer.status);
        }
        return {};
    }
};

} // namespace

MusicSource::MusicSource(PageContext context, const QString &sourceName, const QString &folderPath,
                         MusicSourceType type)
    : context(std::move(context)), sourceName(sourceName), folderPath(folderPath), type(type)
{
}

// A list with folders clears an earlier problem, and an empty list brings its own. folderInfo is
// only replaced when the list carries one; the folder readers here set none, so a folder read
// leaves an earlier info.json in place.
void MusicSource::_apply(const FolderList &list)
{
    folders = list.folders;
    contentnames = list.contentnames;
    problem = list.folders.isEmpty() ? list.problem : QString();
    if (list.info) {
        folderInfo = list.info;
    }
}

QFuture<void> MusicSource::fetchData()
{
    // Each call takes a new generation, and a continuation applies its list only if no later
    // fetchData started meanwhile. A slow earlier answer thus cannot overwrite a newer one.
    const int generation = ++_generation;
    // Keeps the source alive until the continuations run; the source must be owned by a
    // shared_ptr, as defaultMusicSources makes it.
    auto self = shared_from_this();
    return _readJson()
        .then([self, generation](const std::optional<FolderList> &fromJson) -> QFuture<void> {
            if (fromJson) {
                if (generation == self->_generation) {
                    self->_apply(*fromJson);
                }
                return QtFuture::makeReadyFuture();
            }
            // No usable info.json: the folder itself is listed, and unwrap() below flattens this
            // nested future.
            return self->_readFolder().then([self, generation](const FolderList &list) {
                if (generation == self->_generation) {
                    self->_apply(list);
                }
            });
        })
        .unwrap()
        .onFailed([self](const std::exception &e) {
            // A failure in either stage ends here: it is logged, and the lists keep what they
            // held.
            logLine("fetchData " + self->sourceName + ": " + QString::fromUtf8(e.what()));
        });
}

// Unlike fetchData, this applies without a generation check and tells the caller whether an
// info.json was used.
QFuture<bool> MusicSource::fetchFolderInfoFromJson()
{
    auto self = shared_from_this();
    return _readJson().then([self](const std::optional<FolderList> &list) {
        if (list) {
            self->_apply(*list);
        }
        return list.has_value();
    });
}

// Always applies the folder listing, an empty one included, with no generation check.
QFuture<void> MusicSource::fetchFolderInfoFromFolder()
{
    auto self = shared_from_this();
    return _readFolder().then([self](const FolderList &list) { self->_apply(list); });
}

QFuture<std::optional<MusicSource::FolderList>> MusicSource::_readJson()
{
    // folderPath must end in a slash, as the paths made in defaultMusicSources do, e.g. maker +
    // "/common/" + "info.json".
    const QString where = folderPath + folderInfoFileName;
    // Copied so the lambda captures values rather than this; for web sources it runs in the thread
    // pool.
    const MusicSourceType kind = type;
    // Names of a local info.json become paths: one that would lead out of the
    // program's folder is dropped.
    const auto fromText = [where, kind](const QString &text) -> std::optional<FolderList> {
        QString error;
        std::optional<FolderInfo> info = parseFolderInfo(text.toUtf8(), error);
        // An object without "folders" counts as no info.json, so fetchData falls back to reading
        // the folder.
        if (info && !info->hasFolders) {
            error = QStringLiteral("\"folders\" is missing");
        }
        if (!info || !info->hasFolders) {
            logLine("fetchFolderInfoFromJson: " + where + " : " + error);
            return std::nullopt;
        }
        FolderList list;
        list.info = std::make_shared<const Json>(std::move(info->document));
        // Indices follow the file's own lists, so a dropped folder takes its name with it: folders
        // [a, "", b] with names [A, X, B] give a→A and b→B.
        for (int i = 0; i < info->folders.size(); ++i) {
            const QString &folder = info->folders.at(i);
            // An empty name is dropped for every source. unsafeNameReason is applied only to local
            // sources, whose names become paths in the file system.
            if (folder.isEmpty() || (kind == MusicSourceType::local && !unsafeNameReason(folder).isEmpty())) {
                logLine("fetchFolderInfoFromJson: " + where + " : folder \"" + folder + "\" left out");
                continue;
            }
            list.folders << folder;
            // A missing display name shows the folder's own name.
            list.contentnames << (i < info->names.size() && !info->names.at(i).isEmpty() ? info->names.at(i) : folder);
        }
        return list;
    };
    switch (type) {
    case MusicSourceType::webLinks:
    case MusicSourceType::localLinks:
        // Link sources have no info.json: an earlier folderInfo is cleared, and the empty optional
        // sends fetchData on to _readFolder.
        folderInfo.reset();
        return QtFuture::makeReadyFuture(std::optional<FolderList>());
    case MusicSourceType::web:
        return parsedAside(httpGet(where), [fromText, where](const WebAnswer &answer) -> std::optional<FolderList> {
            if (!answer.answered()) {
                logLine("fetchFolderInfoFromJson: " + where + " : " + answer.errorText);
                return std::nullopt;
            }
            // A non-200 answer is taken as no info.json without logging.
            if (answer.status != 200) {
                return std::nullopt;
            }
            return fromText(decodeWebText(answer.body, answer.contentType));
        });
    case MusicSourceType::local: {
        // A local file is read at once on the calling thread, and the result is wrapped in a ready
        // future.
        QFile file(where);
        if (!file.exists()) {
            return QtFuture::makeReadyFuture(std::optional<FolderList>());
        }
        if (!file.open(QIODevice::ReadOnly)) {
            logLine("fetchFolderInfoFromJson: " + where + " : " + file.errorString());
            return QtFuture::makeReadyFuture(std::optional<FolderList>());
        }
        return QtFuture::makeReadyFuture(fromText(decodeWebText(file.readAll(), "charset=utf-8")));
    }
    }
    return QtFuture::makeReadyFuture(std::optional<FolderList>());
}

QFuture<MusicSource::FolderList> MusicSource::_readFolder()
{
    switch (type) {
    case MusicSourceType::webLinks:
        return QtFuture::makeReadyFuture(FolderList{{QStringLiteral("URL")}, {QStringLiteral("URL")}, {}});
    case MusicSourceType::localLinks:
        return QtFuture::makeReadyFuture(FolderList{{QStringLiteral("File")}, {QStringLiteral("File")}, {}});
    case MusicSourceType::web: {
        const QString where = folderPath;
        // Worded here, on the main thread: the settings and the texts are not read from the pool.
        const QString noServer = makerUrlIsSet() ? QString() : shownText(TextKey::noScoreServerSet);
        return parsedAside(httpGet(where), [where, noServer, words = WebFolderProblemWords()](const WebAnswer &answer) {
            FolderList list;
            if (!answer.answered()) {
                logLine("fetchFolderInfoFromFolder: " + where + " : " + answer.errorText);
                // When no score server is set, that fact is shown in place of the network reason.
                list.problem = noServer.isEmpty() ? words.of(where, answer) : noServer;
                return list;
            }
            if (answer.status != 200) {
                logLine(QStringLiteral("fetchFolderInfoFromFolder: %1 : %2 - %3")
                            .arg(where)
                            .arg(answer.status)
                            .arg(decodeWebText(answer.body, answer.contentType)));
                list.problem = noServer.isEmpty() ? words.of(where, answer) : noServer;
                return list;
            }
            // A directory page carries no separate display names, so the folder names are shown as
            // they are.
            list.folders = _foldersOfPage(decodeWebText(answer.body, answer.contentType));
            list.contentnames = list.folders;
            return list;
        });
    }
    case MusicSourceType::local:
        return _readLocalFolder();
    }
    return QtFuture::makeReadyFuture(FolderList{});
}

QFuture<MusicSource::FolderList> MusicSource::_readLocalFolder()
{
    // A folder that is missing or empty is offered the default sub-folders,
    // one question each, and listed again once they are answered.
    const PageContext ctx = context;
    const QString shown = folderPath;
    // cleanPath drops the trailing slash for the file-system calls, e.g. ".../Documents/tarvel/"
    // gives ".../Documents/tarvel", while shown keeps folderPath as given for the messages.
    const QString dir = QDir::cleanPath(folderPath);
    return fetchLocalFolders(context, dir).then([ctx, shown, dir](const QStringList &names) {
        FolderList list;
        list.folders = names;
        list.contentnames = names;
        if (!names.isEmpty()) {
            return list;
        }
        // A folder that is there but holds no sub-folders yet is no missing folder.
        if (QFileInfo(dir).isDir()) {
            list.problem = shownText(TextKey::folderHasNoSubFolders).arg(shown);
            return list;
        }
        // The folder is still missing after being offered, so the problem is also put to the user
        // at once, if the context has an alert.
        list.problem = shownText(TextKey::programFolderNeeded).arg(shown);
        if (ctx.alert) {
            ctx.alert(shownText(TextKey::programFolderMissing), list.problem);
        }
        return list;
    });
}

// An index out of range gives "". Example: folderPath ".../tarvel/" with folders[1] "konsert"
// gives ".../tarvel/konsert/".
QString MusicSource::subFolderPath(int index) const
{
    if (index < 0 || index >= folders.size()) {
        return {};
    }
    return folderPath + folders.at(index) + "/";
}

// Each folder is shown by its display name, or by its own name when contentnames is shorter. Its
// picture is img.png inside that folder.
DropdownAndPicturesModel MusicSource::buildDropdownAndPictures() const
{
    DropdownAndPicturesModel model;
    model.label = shownText(TextKey::namedLabel).arg(sourceName);
    for (int i = 0; i < folders.size(); ++i) {
        const QString name = i < contentnames.size() ? contentnames.at(i) : folders.at(i);
        model.items << ListItem(name, folderPath + folders.at(i) + "/img.png");
    }
    return model;
}

ListItem MusicSource::namedPicture() const
{
    switch (type) {
    case MusicSourceType::local:
        return ListItem(sourceName, QStringLiteral("assets/images/pict/localStorage.png"));
    case MusicSourceType::webLinks:
        return ListItem(sourceName, QStringLiteral("assets/images/pict/url.png"));
    case MusicSourceType::localLinks:
        return ListItem(sourceName, QStringLiteral("assets/images/pict/foldersearch.png"));
    case MusicSourceType::web:
        break;
    }
    return ListItem(sourceName, folderPath + "img.png");
}

// The test is case-sensitive, so "A.XML" fails; fetchLocalItems lowers the name first, while web
// hrefs are tested as written.
bool isValidFile(const QString &text)
{
    return text.endsWith(QLatin1String(".xml")) || text.endsWith(QLatin1String(".mxl"));
}

// Gives the first work-title, else the first movement-title, else the first credit-words found
// before part-list or part. An unreadable file or one with none of them gives "".
QString scoreFileTitle(const QString &path)
{
    // Titles stand near the top: the head of a plain file is enough, an archive is unpacked.
    constexpr qint64 headBytes = 64 * 1024;
    QString text;
    try {
        if (path.toLower().endsWith(QLatin1String("mxl"))) {
            text = unpackMxlContent(fetchMxlContent(path), path);
        } else {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                return {};
            }
            text = QString::fromUtf8(file.read(headBytes));
        }
    } catch (const std::exception &) {
        return {};
    }
    QXmlStreamReader xml(text);
    QString work;
    QString movement;
    QString credit;
    // Malformed XML ends the scan at the first error instead of throwing.
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
        if (!xml.isStartElement()) {
            continue;
        }
        const auto name = xml.name();
        if (name == QLatin1String("part-list") || name == QLatin1String("part")) {
            break; // the header is over
        }
        if (name == QLatin1String("work-title") && work.isEmpty()) {
            // SkipChildElements leaves out text inside nested elements, and only the first element
            // of each kind is used.
            work = xml.readElementText(QXmlStreamReader::SkipChildElements).simplified();
        } else if (name == QLatin1String("movement-title") && movement.isEmpty()) {
            movement = xml.readElementText(QXmlStreamReader::SkipChildElements).simplified();
        } else if (name == QLatin1String("credit-words") && credit.isEmpty()) {
            credit = xml.readElementText(QXmlStreamReader::SkipChildElements).simplified();
        }
    }
    // Example: only a movement-title "Psalm" and a credit-words "Hymn" give "Psalm".
    return !work.isEmpty() ? work : !movement.isEmpty() ? movement : credit;
}

// Each link whose href ends in .xml or .mxl becomes an item named by its link text, at the joined
// address. A failure leaves items empty and fills problem.
QFuture<WebListing> fetchWebListing(const QString &folderAddress)
{
    return parsedAside(httpGet(folderAddress), [folderAddress, words = WebFolderProblemWords()](const WebAnswer &answer) {
        WebListing listing;
        if (!answer.answered()) {
            logLine("fetchWebItems: " + folderAddress + " : " + answer.errorText);
            listing.problem = words.of(folderAddress, answer);
            return listing;
        }
        const QString text = decodeWebText(answer.body, answer.contentType);
        if (answer.status != 200) {
            logLine("Failed to load items: " + text + " ");
            listing.problem = words.of(folderAddress, answer);
            return listing;
        }
        for (const Anchor &anchor : _anchors(text)) {
            if (isValidFile(anchor.href)) {
                listing.items << ListItem(anchor.text, _joined(folderAddress, anchor.href));
            }
        }
        return listing;
    });
}

QFuture<QList<ListItem>> fetchWebItems(const QString &folderAddress)
{
    // Launch::Sync runs the projection on the thread that finishes the listing, which parsedAside
    // has already brought to the main thread when an application exists.
    return fetchWebListing(folderAddress).then(QtFuture::Launch::Sync,
                                               [](const WebListing &listing) { return listing.items; });
}

QFuture<QList<ListItem>> fetchLocalItems(const PageContext &context, const QString &subFolder)
{
    const QString dir = concatDirectory(subFolder);
    // The directory scan and the title reads run in the thread pool only once the answer about
    // creating the folder is known. A folder that still does not exist gives an empty list.
    auto listed = createIfMissingDirectory(context, subFolder).then(QtFuture::Launch::Async, [dir](bool exists) {
        QList<ListItem> items;
        if (!exists) {
            logLine("Error: Directory does not exist");
            return items;
        }
        for (const QFileInfo &entry : QDir(dir).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
            if (isValidFile(entry.fileName().toLower())) {
                // The title says what the score is, the file name which copy: two files may share a title.
                const QString title = scoreFileTitle(entry.absoluteFilePath());
                // Example: a.xml with title "Ave verum" is listed as "Ave verum (a.xml)", and
                // without a title as "a.xml".
                items << ListItem(title.isEmpty() ? entry.fileName() : title + " (" + entry.fileName() + ")",
                                  entry.absoluteFilePath());
            }
        }
        return items;
    });
    // Handed back on the main thread, where the store's continuations touch the page.
    QCoreApplication *app = QCoreApplication::instance();
    return app ? listed.then(app, [](const QList<ListItem> &items) { return items; }) : listed;
}

QString groupFolderName(const QString &groupName)
{
    // Example: "Mixed Choir 2" gives "mixedchoir2".
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    return groupName.toLower().remove(whiteSpace);
}

QList<std::shared_ptr<MusicSource>> defaultMusicSources(const PageContext &context, const QString &groupName,
                                                        const Dictionary &dictionary)
{
    // Sources come in this order: the group's own web folder (only when a group is named), the
    // common web folder, the local program folder, then the two link sources.
    const QString maker = makerUrl();
    QList<std::shared_ptr<MusicSource>> sources;
    if (!groupName.isEmpty()) {
        sources << std::make_shared<MusicSource>(context, groupName, maker + "/" + groupFolderName(groupName) + "/",
                                                 MusicSourceType::web);
    }
    sources << std::make_shared<MusicSource>(context, QStringLiteral("Tarvel"), maker + "/common/",
                                             MusicSourceType::web);
    // tarvelfolderPath ends in a slash, so folderPath + "info.json" and subFolderPath build paths
    // without adding one.
    sources << std::make_shared<MusicSource>(context, dictionary.playlists(), systemInfo().tarvelfolderPath,
                                             MusicSourceType::local);
    sources << std::make_shared<MusicSource>(context, QStringLiteral("URL"), QString(), MusicSourceType::webLinks);
    sources << std::make_shared<MusicSource>(context, dictionary.local(), QString(), MusicSourceType::localLinks);
    return sources;
}

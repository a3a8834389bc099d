#pragma once
// The places scores come from: a web folder (the maker's site, the choir
// group's folder), the program's own folder, and the two hand-made lists of web
// addresses and local files. A source knows its sub-folders (with a display
// name and a picture each) and how the score files of one are listed.
//
// A source folder holds an optional info.json ({"folders": [...],
// "contentnames": [...]}), one sub-folder per entry with the scores and an
// img.png picture, and on the web an img.png of the source itself; without
// info.json the sub-folders are read from the folder (a directory page on the
// web). Everything runs on the UI thread's event loop.
#include "core/files/file_saving.h"
#include "core/settings/settings.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class Dictionary;

enum class MusicSourceType { local, web, localLinks, webLinks };

// What a picker of pictures offers (DropdownAndPictures in ui/kit): a label
// before its drop-down and entries whose label is the name shown and whose
// file path is the picture (an asset, a web address or a file).
struct DropdownAndPicturesModel {
    QString label;
    QList<ListItem> items;
    double pictureSize = 50;
};

class MusicSource : public std::enable_shared_from_this<MusicSource> {
public:
    // Always held by std::shared_ptr (made with std::make_shared): a reading in
    // progress keeps its source alive.
    MusicSource(PageContext context, const QString &sourceName, const QString &folderPath, MusicSourceType type);

    PageContext context; // asks before folders are made, tells when none can be
    QString sourceName;
    QString folderPath; // ends with "/"; "" for the two lists
    MusicSourceType type;
    QStringList folders;      // sub-folder names (path components)
    QStringList contentnames; // their display names, same length
    // The last info.json that gave the folders; shared, as a large one is costly to copy.
    std::shared_ptr<const Json> folderInfo;
    // Why the last reading found no folders, in the singer's words (no server
    // set, which server could not be reached and why, a folder still empty);
    // "" when folders were found or there is nothing to explain.
    QString problem;

    // Fills folders and contentnames from info.json when it gives them, else
    // from the folder itself; no folders when neither answers. A later call
    // wins over an earlier one still under way. Never fails.
    QFuture<void> fetchData();
    // Whether info.json gave the folders (then set); an unreadable one is logged.
    QFuture<bool> fetchFolderInfoFromJson();
    // Sets the folders from the directory page or the local listing (the local
    // program folder offers its default sub-folders when it has none).
    QFuture<void> fetchFolderInfoFromFolder();

    // folderPath + the folder at index + "/"; "" outside folders.
    QString subFolderPath(int index) const;
    // The picker of the sub-folders: their display names and img.png pictures.
    DropdownAndPicturesModel buildDropdownAndPictures() const;
    // The entry that stands for this source in the picker of sources.
    ListItem namedPicture() const;

private:
    struct FolderList {
        QStringList folders;
        QStringList contentnames;
        std::shared_ptr<const Json> info;
        QString problem;
    };
    QFuture<std::optional<FolderList>> _readJson();
    QFuture<FolderList> _readFolder();
    QFuture<FolderList> _readLocalFolder();
    void _apply(const FolderList &list);
    int _generation = 0;
};

// Whether a link or file name names a score: ends with ".xml" or ".mxl" (case matters).
bool isValidFile(const QString &text);

// The title a score file gives itself (its work title, else its movement title,
// else its first credit words), read from the start of the file; "" when it has
// none or cannot be read. Safe to call from any thread.
QString scoreFileTitle(const QString &path);

// The score files linked from a web folder page (relative links joined to the
// address); empty on any failure (logged). Never fails.
QFuture<QList<ListItem>> fetchWebItems(const QString &folderAddress);

// What a web folder page lists, or why it could not be read.
struct WebListing {
    QList<ListItem> items;
    // Why there is no listing, in the singer's words (the server not reached and why, or
    // the error it answered with); "" when the page was read, listing scores or none.
    QString problem;
};
// The listing of fetchWebItems, with the reason when it failed. Never fails.
QFuture<WebListing> fetchWebListing(const QString &folderAddress);

// The score files of a sub-folder of the program's folder ("title (file name)",
// or the file name when it has no title; full path), sorted by file name; the user is asked
// when the folder is missing. The titles are read in the thread pool. Empty on
// any failure (logged). Never fails.
QFuture<QList<ListItem>> fetchLocalItems(const PageContext &context, const QString &subFolder);

// The group's folder name on the maker's site: lower case, white space removed.
QString groupFolderName(const QString &groupName);

// The sources the music store offers, in order: the group's web folder (only
// with a group name), the maker's common folder, the program's folder, the
// list of web addresses ("URL"), the list of local files.
QList<std::shared_ptr<MusicSource>> defaultMusicSources(const PageContext &context, const QString &groupName,
                                                        const Dictionary &dictionary);

#pragma once
// info.json, the description of a folder of scores: the sub-folders to show,
// in order ("folders"), and the name each is shown by ("contentnames"). The
// music store reads it; --make-folder-index writes it. Keys of its own that a
// keeper adds are kept when the file is written again.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

inline const QString folderInfoFileName = QStringLiteral("info.json");

struct FolderInfo {
    nlohmann::ordered_json document = nlohmann::ordered_json::object(); // the whole file, as read
    bool hasFolders = false; // whether the file gives "folders" at all
    QStringList folders;
    QStringList names; // as written: may be shorter than folders
};

// The folder info in text; nullopt with the reason in error when the text is
// not a JSON object or a list holds something that is not a text.
std::optional<FolderInfo> parseFolderInfo(const QByteArray &text, QString &error);

// The name a new folder is shown by: "var-konsert_2024" becomes "var konsert 2024".
QString folderDisplayName(const QString &folder);

// Whether web addresses read the name differently from a folder name (#, ? or %).
bool folderNameBreaksAddress(const QString &folder);

// The text of info.json giving these folders and names, the other keys of
// info.document kept in their places; empty when the document cannot be written.
QByteArray folderInfoText(FolderInfo info, const QStringList &folders, const QStringList &names);

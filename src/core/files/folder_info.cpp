/*
 * Reads and writes info.json through nlohmann::ordered_json, so the file's key order survives a
 * round trip. parseFolderInfo keeps the whole parsed document beside the two extracted lists.
 * folderInfoText writes back into that kept document, replacing only the two list keys. The
 * helpers in the anonymous namespace convert between JSON arrays of strings and QStringLists, and
 * throw on anything else so the parser can report why.
 */
#include "core/files/folder_info.h"

#include <stdexcept>
#include <string>

namespace {

using OrderedJson = nlohmann::ordered_json;

QStringList texts(const OrderedJson &document, const char *key)
{
    // at() throws for an absent key; callers check contains() first, so only a wrongly typed value
    // gets here.
    const OrderedJson &list = document.at(key);
    if (!list.is_array()) {
        throw std::runtime_error(std::string("\"") + key + "\" is not a list");
    }
    QStringList out;
    for (const OrderedJson &entry : list) {
        if (!entry.is_string()) {
            throw std::runtime_error(std::string("\"") + key + "\" holds something that is not a text");
        }
        out << QString::fromStdString(entry.get<std::string>());
    }
    return out;
}

OrderedJson textList(const QStringList &list)
{
    OrderedJson out = OrderedJson::array();
    for (const QString &s : list) {
        out.push_back(s.toStdString());
    }
    return out;
}

} // namespace

std::optional<FolderInfo> parseFolderInfo(const QByteArray &text, QString &error)
{
    try {
        FolderInfo info;
        // Malformed JSON throws and ends in the catch below, whose what() text becomes the error
        // the caller logs.
        info.document = OrderedJson::parse(text.constBegin(), text.constEnd());
        if (!info.document.is_object()) {
            error = QStringLiteral("it does not hold a JSON object");
            return std::nullopt;
        }
        info.hasFolders = info.document.contains("folders");
        if (info.hasFolders) {
            info.folders = texts(info.document, "folders");
        }
        if (info.document.contains("contentnames")) {
            info.names = texts(info.document, "contentnames");
        }
        return info;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

QString folderDisplayName(const QString &folder)
{
    QString name = folder;
    // Example: "a-b__c" becomes "a b  c" and simplified() makes it "a b c"; "__" simplifies to "",
    // so the folder's own name is kept.
    name.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
    name = name.simplified();
    return name.isEmpty() ? folder : name;
}

bool folderNameBreaksAddress(const QString &folder)
{
    return folder.contains(QLatin1Char('#')) || folder.contains(QLatin1Char('?')) || folder.contains(QLatin1Char('%'));
}

QByteArray folderInfoText(FolderInfo info, const QStringList &folders, const QStringList &names)
{
    info.document["folders"] = textList(folders);
    info.document["contentnames"] = textList(names);
    try {
        return QByteArray::fromStdString(info.document.dump(2) + "\n");
    } catch (const std::exception &) {
        return {}; // a text the keeper wrote that is not valid UTF-8
    }
}

#pragma once
// Writing scores into the program's own folder: the folder itself (documents
// folder / "tarvel" / sub-folders), the rule for file names typed by the user,
// storing a score as .xml or .mxl, copying, deleting, and creating missing
// folders after asking the user.
//
// Every write goes through a temporary file in the target's folder that is
// renamed into place, so a failed save never leaves half a score, and an
// existing file is only replaced when the caller says so (after asking the
// user). The results are one-line texts meant for an alert, worded in the
// language shown (shownDictionary); the Norwegian forms are quoted below.
#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>

// How core operations ask and tell the user. The pages give dialogs
// (dialogContext in ui/kit/file_pickers.h); tests give scripted answers.
struct PageContext {
    // A yes/no question (title, question); the future gives true for yes.
    std::function<QFuture<bool>(const QString &title, const QString &question)> confirm;
    // A message (title, text) that needs no answer.
    std::function<void(const QString &title, const QString &message)> alert;
};

// The documents folder and the program's folder under it, with forward slashes.
struct SystemInfo {
    QString documentsPath;
    QString tarvelfolderPath; // documentsPath + "/tarvel/"
};

// The folder lookup as it answers now (it follows HOME and the XDG folders).
SystemInfo systemInfo();

// The program's default sub-folders, in the order they are offered, named in the language
// shown (favoritter, konsert, oppvarming, standardrepertoar in Norsk).
QStringList defaultSubFolders();

// The label before the slash in the create-folder question ("tarvel").
inline const QString folderLabel = QStringLiteral("tarvel");

// The documents folder path (never fails; the platform always names one).
QString getdefaultDirectory();

// documents / "tarvel" / subFolder; an absolute subFolder stands for itself.
QString concatDirectory(const QString &subFolder);

// documents / "tarvel" / subFolder / fileName (no checks; see unsafeNameReason).
QString concatFilePath(const QString &subFolder, const QString &fileName);

// Why a typed name cannot name a file or sub-folder of the program's folder
// (empty, a path separator, "." or "..", a leading dot, a control character);
// "" when it can. Every save and copy below applies it to folder and file name.
QString unsafeNameReason(const QString &name);

// A failed write to folder in words the user understands: a full disk (less
// free than bytesNeeded), a folder they may not write in, a read-only disk;
// else systemText. Never fails.
QString writeProblemInWords(const QString &folder, qint64 bytesNeeded, const QString &systemText);

// The name a score is stored under: an ending ".XML" or "MXL" in any case is
// written in lower case (the loader reads only those), the rest unchanged.
QString scoreFileName(const QString &name);

// What to do when the target file exists already.
enum class ExistingFile { keep, replace };

// Writes text as a compressed .mxl (target ending in "mxl", any case) or as a
// plain .xml (ending in ".xml") and waits for the write. Gives "Fil lagret :
// <target>" when written, "Filen er ikke musicXML - <target>" when the ending
// is neither (nothing written), otherwise the error's text (the old file stays;
// an existing target is an error under ExistingFile::keep).
QString storeXmlContent(const QString &target, const QString &text, ExistingFile existing = ExistingFile::keep);

// Text as the UTF-8 bytes a score is stored in; an XML declaration that names another
// encoding (a score read from UTF-16) is made to name UTF-8, the rest is unchanged.
QByteArray scoreUtf8Bytes(const QString &text);

// The bytes of the .mxl the program writes: one deflated entry "score.xml"
// (UTF-8 name, mode 0644) holding scoreUtf8Bytes(text); throws std::runtime_error.
QByteArray mxlBytes(const QString &text);

// Stores text as scoreFileName(fileName) in the sub-folder. Gives "Filen "<target>" er
// lagret"; "Filen er ikke musicXML - <target>" for a name not ending in .xml or
// mxl; "Feil ved lagring: <error>" for anything else that kept it from being
// written (a refused name, a target that exists under ExistingFile::keep).
QFuture<QString> saveFile(const QString &text, const QString &subFolder, const QString &fileName,
                          ExistingFile existing = ExistingFile::keep);
// What saveFile gives when it has written fileName into the sub-folder.
QString savedMessage(const QString &subFolder, const QString &fileName);

// What a save did: whether the file was written, and the text saveFile gives for it.
struct SaveOutcome {
    bool written = false;
    QString message;
};

// As saveFile, telling whether the file was written (written false on every failure).
QFuture<SaveOutcome> saveFileOutcome(const QString &text, const QString &subFolder, const QString &fileName,
                                     ExistingFile existing = ExistingFile::keep);

// Copies a local score into the sub-folder: byte for byte when both names end
// alike, otherwise read and stored in the form the new name asks for.
// Results as saveFile.
QFuture<QString> copyFile(const QString &source, const QString &subFolder, const QString &fileName,
                          ExistingFile existing = ExistingFile::keep);

// Loads the score at location (file or web address) and stores it as saveFile
// does; "Feil ved lagring: <error>" also when nothing could be loaded.
QFuture<QString> copyWebFile(const QString &location, const QString &subFolder, const QString &fileName,
                             ExistingFile existing = ExistingFile::keep);

// Deletes a file inside the program's folder: "Filen "<path>" er fjernet", or
// "Feil ved fjerning: <error>" (also for a path outside the program's folder).
QFuture<QString> deleteFile(const QString &path);

// Whether the sub-folder (with its parents) exists after asking the user
// ("Lag mappe") when it did not. Never fails.
QFuture<bool> createIfMissingDirectory(const PageContext &context, const QString &subFolder);

// The sub-folders of the program's folder, sorted. When it has none (or is
// missing) the default ones are offered first, one question each; empty when
// the user declined them all. Never fails.
QFuture<QStringList> fetchProgramFolders(const PageContext &context);

// The names of the direct sub-folders of folder (a sub-folder of the program's
// folder, or an absolute path), sorted. A missing folder is offered first;
// a folder without sub-folders is offered the default ones, one question
// each (for the program's folder itself: fetchProgramFolders). Empty when
// there are none (logged). Never fails.
QFuture<QStringList> fetchLocalFolders(const PageContext &context, const QString &folder);

// The document pretty-printed, one element per line, indented two blanks per
// level (declaration, comments and doctype kept); throws std::runtime_error
// with the parser's description when the text is no well-formed XML.
QString prettyPrintedXml(const QString &text);

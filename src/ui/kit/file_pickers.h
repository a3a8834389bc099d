#pragma once
// The dialogs around files: the page context that lets the core ask and tell
// the user, the open-file dialog, loading a picked score into a text field,
// the save dialog (folder of the program's folder and a checked file name),
// and a brief message along the bottom of the window.
//
// Saving a text from a page, with every check the program makes:
//
//   askSaveTarget(this, "Lagring av fil", "Lagre", stripFileName(location))
//       .then([page = QPointer(this), text](const std::optional<SaveTarget> &target) {
//           if (target && page)
//               popUpAlertFuture(page, "Lagring av fil",
//                                saveFile(text, target->folder, target->fileName, target->existing));
//       });
#include "core/files/file_saving.h"

#include <QFuture>
#include <QString>
#include <optional>

class ControllerField;
class QWidget;

// Questions through popUpConfirm ("OK" is yes) and messages through popUpAlert,
// both over page; once page is gone every question is answered no, unseen.
PageContext dialogContext(QWidget *page);

// The path of one file chosen in the open-file dialog (any file). Fails with
// "Ingen musicXML-filer valgt" (in the language shown) when cancelled and "Ingen musicXML-filer
// returnert til programmet" when no file came back.
QFuture<QString> fetchFilenameFromFilePicker(QWidget *context = nullptr);


// Lets the user pick one .xml or .mxl file and puts its text, pretty-printed
// (two blanks per level), into field. A dialog left unanswered for limitMs is
// closed. Every failure is shown as the brief message "Error: <sentence>" (the
// time-out, or why the file did not open; the loader's own words go to the log);
// cancelling does nothing. Finishes when done; never fails.
QFuture<void> pickAndLoadFile(QWidget *context, ControllerField &field, int limitMs = 60000);

// A short message along the bottom of context's window for a few seconds.
void showBriefMessage(QWidget *context, const QString &text);

// Where the user chose to save.
struct SaveTarget {
    QString folder;   // a sub-folder of the program's folder
    QString fileName; // passed unsafeNameReason
    ExistingFile existing = ExistingFile::keep; // replace: the user agreed to replace the file there
};

// The save dialog (title, drop-down "Mappe" of the program's sub-folders,
// field "Filnavn:" holding proposedName, buttons "Cancel" and confirmText).
// A program folder without sub-folders is offered the default ones first; if
// the user declines, a message says a folder is needed. A refused name is
// explained, and an existing file is only replaced after a second question.
// Nothing when cancelled, refused or declined. Never fails.
QFuture<std::optional<SaveTarget>> askSaveTarget(QWidget *context, const QString &title, const QString &confirmText,
                                                 const QString &proposedName);

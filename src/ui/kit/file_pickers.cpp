/*
 * Wraps Qt's file dialogs and the save flow in QFutures so pages can wait for them without
 * blocking. Each dialog is parented to the context's top-level window, is deleted on close, and
 * fulfils a shared QPromise from its finished signal. dialogContext turns popUpConfirm and
 * popUpAlert into a PageContext guarded by a QPointer, so core code can ask questions without
 * holding a widget. askSaveTarget chains fetchProgramFolders, popUpDialog, the name check and an
 * existence question, and turns every failure or cancel into an empty answer. showBriefMessage
 * puts a short-lived label along the bottom of the window.
 */
#include "ui/kit/file_pickers.h"

#include "core/files/failure_words.h"
#include "core/dictionary/dictionary.h"

#include "core/files/file_handling.h"
#include "core/base/logging.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/fields.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace {

// How long a brief message stays up, in milliseconds, before its timer hides and deletes it.
constexpr int briefMessageMs = 4000;

// Dialogs attach to the context's top-level window rather than to the widget itself; a null
// context gives a dialog with no parent.
QWidget *_dialogParent(QWidget *context) { return context ? context->window() : nullptr; }

} // namespace

PageContext dialogContext(QWidget *page)
{
    // The returned context can outlive the page, so both lambdas check this QPointer before they
    // show anything.
    const QPointer<QWidget> guard(page);
    PageContext context;
    context.confirm = [guard](const QString &title, const QString &question) -> QFuture<bool> {
        if (!guard) {
            return QtFuture::makeReadyFuture(false);
        }
        // A dialog that goes away with its page without an answer counts as no.
        return popUpConfirm(guard, title, question).onCanceled([] { return false; });
    };
    // A message for a page that is gone is dropped without a trace.
    context.alert = [guard](const QString &title, const QString &message) {
        if (guard) {
            popUpAlert(guard, title, message);
        }
    };
    return context;
}

QFuture<QString> fetchFilenameFromFilePicker(QWidget *context)
{
    // Held by a shared_ptr because the finished handler runs after this function has returned; the
    // future returned below shares the promise's state.
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    auto *dialog = new QFileDialog(_dialogParent(context));
    dialog->setObjectName(QStringLiteral("fetchFilenameFromFilePicker"));
    // The dialog frees itself; the handler is connected with the dialog as its context and reads
    // selectedFiles from inside the finished signal.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDirectory(getdefaultDirectory());
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, promise](int result) {
        // Both failures throw into the catch below, so the future carries a std::runtime_error
        // whose message is the shown text, and callers see it in onFailed.
        try {
            if (result != QDialog::Accepted) {
                throw std::runtime_error(shownText(TextKey::noMusicXmlChosen).toStdString());
            }
            const QStringList files = dialog->selectedFiles();
            if (files.isEmpty() || files.constFirst().isEmpty()) {
                throw std::runtime_error(shownText(TextKey::noMusicXmlReturned).toStdString());
            }
            promise->addResult(files.constFirst());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        // Reached on success and after an exception alike, so a waiting continuation always
        // resumes.
        promise->finish();
    });
    // open() returns at once; the answer arrives only through finished.
    dialog->open();
    return promise->future();
}

QFuture<void> pickAndLoadFile(QWidget *context, ControllerField &field, int limitMs)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // The page and the field are both guarded, because the file is read asynchronously and either
    // may be destroyed before the read ends.
    const QPointer<QWidget> page(context);
    const QPointer<ControllerField> target(&field);
    // The shared failure path logs, shows the brief message only while the page exists, and
    // finishes without an exception, so the returned future never fails.
    const auto fail = [page, promise](const QString &error) {
        logLine("pickAndLoadFile: " + error);
        if (page) {
            showBriefMessage(page, shownText(TextKey::errorWith).arg(error));
        }
        promise->finish();
    };

    auto *dialog = new QFileDialog(_dialogParent(context));
    dialog->setObjectName(QStringLiteral("pickAndLoadFile"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Several files may be selected, so a multiple pick can be reported with its count instead of
    // quietly taking the first.
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(shownText(TextKey::musicXmlFilter));
    dialog->setDirectory(getdefaultDirectory());
    // A time-out and a user's cancel both reach finished through reject(); this flag, set only by
    // the timer, tells them apart.
    auto timedOut = std::make_shared<bool>(false);
    // Parented to the dialog, so the timer is destroyed with it and cannot fire after the dialog
    // is gone.
    auto *limit = new QTimer(dialog);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, dialog, [dialog, timedOut] {
        *timedOut = true;
        dialog->reject();
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, promise, target, fail, timedOut](int result) {
        if (*timedOut) {
            fail(shownText(TextKey::pickingTimedOut));
            return;
        }
        if (result != QDialog::Accepted) {
            promise->finish(); // cancelled: nothing to say
            return;
        }
        const QStringList files = dialog->selectedFiles();
        // For example, three selected files give the chooseOneFile text with 3 put in its place.
        if (files.size() != 1) {
            fail(shownText(TextKey::chooseOneFile).arg(files.size()));
            return;
        }
        const QString path = files.constFirst();
        fetchXmlContent(path)
            .then([target, path, promise, fail](const QString &text) {
                // An empty read counts as a failure, so a bad file never clears what the field
                // already holds.
                if (text.isEmpty()) {
                    fail(scoreFailureSentence(QStringLiteral("kunne ikke lese MusicXML fra ") + path));
                    return;
                }
                const QString pretty = prettyPrintedXml(text);
                // The field may have been destroyed during the read; the promise is finished
                // either way.
                if (target) {
                    target->setText(pretty);
                }
                promise->finish();
            })
            .onFailed([fail](const std::exception &e) {
                // The brief message has room for the sentence only; the loader's words go to the log.
                logLine(QStringLiteral("pickAndLoadFile: ") + QString::fromUtf8(e.what()));
                fail(scoreFailureSentence(QString::fromUtf8(e.what())));
            });
    });
    // Started just before open(), so limitMs counts from the moment the dialog is shown.
    limit->start(limitMs);
    dialog->open();
    return promise->future();
}

void showBriefMessage(QWidget *context, const QString &text)
{
    QWidget *window = context ? context->window() : nullptr;
    // Without a window there is nowhere to show the message, so it only reaches the log.
    if (!window) {
        logLine("showBriefMessage: " + text);
        return;
    }
    // One message at a time: a new one replaces the one still shown.
    for (QLabel *old : window->findChildren<QLabel *>(QStringLiteral("briefMessage"), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    auto *message = new QLabel(text, window);
    message->setObjectName(QStringLiteral("briefMessage"));
    message->setWordWrap(true);
    message->setStyleSheet(QStringLiteral(
        "#briefMessage { background: #323232; color: white; padding: 12px 16px; border-radius: 4px; }"));
    // The window's width less 16 pixels on each side, at most 600 and never under 100: a 400-wide
    // window gives 368, a 1000-wide one 600, a 90-wide one 100.
    const int width = std::min(window->width() - 32, 600);
    message->setFixedWidth(std::max(width, 100));
    // adjustSize after fixing the width lets word wrap settle the height before the label is
    // placed.
    message->adjustSize();
    // Centred across the window, with its bottom edge 16 pixels above the window's.
    message->move((window->width() - message->width()) / 2, window->height() - message->height() - 16);
    message->show();
    message->raise();
    // The label is the timer's context, so if a newer message deletes it first, this timer is
    // dropped with it.
    QTimer::singleShot(briefMessageMs, message, [message] {
        message->hide();
        message->deleteLater();
    });
}

QFuture<std::optional<SaveTarget>> askSaveTarget(QWidget *context, const QString &title, const QString &confirmText,
                                                 const QString &proposedName)
{
    using Answer = std::optional<SaveTarget>;
    const QPointer<QWidget> page(context);
    // The same guarded context asks every later question, so a page closed during the flow gets no
    // further dialogs.
    const PageContext ask = dialogContext(context);
    return fetchProgramFolders(ask)
        .then([page, ask, title, confirmText, proposedName](const QStringList &folders) -> QFuture<Answer> {
            // The page went away while the folders were being fetched: the answer is empty.
            if (!page) {
                return QtFuture::makeReadyFuture(Answer());
            }
            // With no folder to save into, the user is told why, with the program folder's path in
            // the text.
            if (folders.isEmpty()) {
                ask.alert(title, shownText(TextKey::programFolderNeeded).arg(systemInfo().tarvelfolderPath));
                return QtFuture::makeReadyFuture(Answer());
            }
            // The fields live until the answer has been read.
            auto folder = std::make_shared<DropDownField>(shownText(TextKey::folderField), folders, folders.constFirst());
            auto name = std::make_shared<InputField>(shownText(TextKey::fileNameField), proposedName);
            return popUpDialog(page, title, {folder.get(), name.get()}, confirmText)
                .then([page, ask, title, folder, name](bool confirmed) -> QFuture<Answer> {
                    if (!confirmed || !page) {
                        return QtFuture::makeReadyFuture(Answer());
                    }
                    // Trimmed before the check, so " score " is checked and saved as "score".
                    const QString fileName = name->text().trimmed();
                    const QString reason = unsafeNameReason(fileName);
                    if (!reason.isEmpty()) {
                        ask.alert(title,
                                  shownText(TextKey::badFileName).arg(fileName, reason));
                        return QtFuture::makeReadyFuture(Answer());
                    }
                    // scoreFileName is applied only after the checked name passed; keep stays the
                    // default unless the user agrees to replace below.
                    SaveTarget chosen{folder->selected, scoreFileName(fileName), ExistingFile::keep};
                    const QString path = concatFilePath(chosen.folder, chosen.fileName);
                    // A path that does not exist yet needs no second question.
                    if (!QFileInfo::exists(path)) {
                        return QtFuture::makeReadyFuture(Answer(chosen));
                    }
                    return ask
                        .confirm(shownText(TextKey::fileExistsTitle), shownText(TextKey::fileExistsQuestion).arg(path))
                        .then([chosen](bool replace) mutable {
                            if (!replace) {
                                return Answer();
                            }
                            chosen.existing = ExistingFile::replace;
                            return Answer(chosen);
                        });
                })
                .unwrap();
        })
        .unwrap()
        .onCanceled([] { return Answer(); })
        .onFailed([](const std::exception &e) {
            // Any exception thrown in the chain is logged and becomes an empty answer; with
            // onCanceled above, the returned future neither fails nor cancels.
            logLine("askSaveTarget: " + QString::fromUtf8(e.what()));
            return Answer();
        });
}

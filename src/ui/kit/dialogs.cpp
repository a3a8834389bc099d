/*
 * Builds the program's dialogs and alerts on ChoirDialog, a self-deleting dialog with a heading, a
 * content column and a right-aligned row of buttons. _answerOf turns each dialog into a
 * QFuture<bool> that is true only when a confirming button closed it. popUpDialog and popUpConfirm
 * open window-modal. popUpAlert and popUpError are shown without modality and rely on
 * OutsideTapCloser, an application-wide event filter that closes them on a press elsewhere and
 * swallows other input. popUpAlertFuture waits for a text and then shows it as an alert, unless
 * its page has gone.
 */
#include "ui/kit/dialogs.h"

#include "core/base/logging.h"
#include "core/dictionary/dictionary.h"
#include "ui/kit/fields.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// A dialog of title, content and a row of buttons. Whether the button that
// closed it confirms is kept: a close by the window, Escape or another button
// is no confirmation.
class ChoirDialog : public QDialog {
public:
    // The parent is the context's top-level window, so the dialog belongs to that window; a null
    // context gives a dialog with no parent.
    ChoirDialog(QWidget *context, const QString &title, const QString &name)
        : QDialog(context ? context->window() : nullptr)
    {
        setObjectName(name);
        // The dialog deletes itself once closed, so callers get only the future and must not keep
        // the pointer.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(title);
        auto *layout = new QVBoxLayout(this);
        auto *heading = new QLabel(title, this);
        heading->setObjectName(QStringLiteral("title"));
        QFont font = heading->font();
        // The heading is 1.3 times the default size; for example, 10 pt becomes 13 pt.
        font.setPointSizeF(font.pointSizeF() * 1.3);
        font.setBold(true);
        heading->setFont(font);
        heading->setWordWrap(true);
        layout->addWidget(heading);
        content = new QVBoxLayout;
        // Stretch 1 gives the content all spare height, which keeps the buttons at the bottom.
        layout->addLayout(content, 1);
        buttons = new QHBoxLayout;
        buttons->addStretch(1);
        layout->addLayout(buttons);
    }

    // With ReturnKey::confirms the button is the one Return presses.
    QPushButton *addButton(const QString &text, bool confirms, std::function<void()> before = {},
                           ReturnKey returnKey = ReturnKey::ignored)
    {
        auto *button = new QPushButton(text, this);
        // No button answers Return because it has the focus: a stray key must not confirm a deletion.
        // Only the button of an answer that loses nothing is the default one.
        button->setAutoDefault(false);
        button->setDefault(returnKey == ReturnKey::confirms);
        // before runs ahead of accept, while the dialog and its fields are still open.
        connect(button, &QPushButton::clicked, this, [this, confirms, before = std::move(before)] {
            if (before) {
                before();
            }
            // Every button accepts, so the dialog's accepted result cannot tell the answers apart;
            // confirmed carries the answer.
            confirmed = confirms;
            accept();
        });
        buttons->addWidget(button);
        return button;
    }

    QVBoxLayout *content = nullptr;
    QHBoxLayout *buttons = nullptr;
    // This stays false for Escape, closing the window, or any button added with confirms false.
    bool confirmed = false;
};

// The dialog's answer once it has closed.
QFuture<bool> _answerOf(ChoirDialog *dialog)
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    // finished is emitted however the dialog closes, so the future always ends with exactly one
    // result.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, promise] {
        promise->addResult(dialog->confirmed);
        promise->finish();
    });
    return promise->future();
}

QFuture<bool> _openUntilClosed(ChoirDialog *dialog)
{
    QFuture<bool> answer = _answerOf(dialog);
    // WindowModal blocks only the parent window. Because open() returns at once without a nested
    // event loop, the answer arrives through the future.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    return answer;
}

// Makes an alert behave as if a barrier covered the rest of the program: a
// press anywhere else closes it (the press goes no further) and keys meant
// for other windows are swallowed while it is open.
class OutsideTapCloser : public QObject {
public:
    // The closer is parented to the dialog, so it goes when the dialog does. Being installed on
    // the application, it sees the events of every object.
    explicit OutsideTapCloser(QDialog *dialog) : QObject(dialog), dialog(dialog) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Non-widget objects pass through, and so does everything once the dialog is hidden after
        // closing.
        if (!watched->isWidgetType() || !dialog->isVisible()) {
            return false;
        }
        const QWidget *target = static_cast<QWidget *>(watched);
        // Presses and keys inside the alert itself reach it normally.
        if (target->window() == dialog) {
            return false;
        }
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // The reject is queued so that it runs after the filter returns rather than during
            // delivery. Returning true stops the press from reaching what was under it.
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
            return true;
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
            // The rest of a click, key presses and wheel turns are swallowed so they act on no
            // other window. Other events, such as painting, pass.
            return true;
        default:
            return false;
        }
    }

private:
    QDialog *dialog;
};

QFuture<bool> _showAlert(ChoirDialog *dialog)
{
    QFuture<bool> answer = _answerOf(dialog);
    // show() rather than open(): no modality is set, and the closer does the blocking. raise and
    // activateWindow bring the alert to the front.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return answer;
}

} // namespace

QFuture<bool> popUpDialog(QWidget *context, const QString &title, const QList<SomeInputField *> &fields,
                          const QString &confirmText, ReturnKey returnKey)
{
    auto *dialog = new ChoirDialog(context, title, QStringLiteral("popUpDialog"));
    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fields sit in a column inside a frameless scroll area with no horizontal bar, so a long
    // form scrolls vertically and keeps to the dialog's width.
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    for (SomeInputField *field : fields) {
        // Drop-downs and input fields build their own widgets. Any other non-null field is shown
        // as its label only, and a null entry is skipped.
        if (auto *dropDown = qobject_cast<DropDownField *>(field)) {
            column->addWidget(dropDown->showDropDownField({}, list));
        } else if (auto *input = qobject_cast<InputField *>(field)) {
            column->addWidget(input->showInputField(list));
        } else if (field) {
            column->addWidget(new QLabel(field->label, list));
        }
    }
    column->addStretch(1);
    scroll->setWidget(list);
    dialog->content->addWidget(scroll);

    // QPointer turns a field deleted while the dialog is open into null, which then falls through
    // to the last branch.
    const QList<QPointer<SomeInputField>> guarded(fields.begin(), fields.end());
    dialog->addButton(shownText(TextKey::cancel), false);
    dialog->addButton(confirmText, true, [guarded] {
        for (const QPointer<SomeInputField> &field : guarded) {
            if (auto *dropDown = qobject_cast<DropDownField *>(field.data())) {
                logLine(dropDown->selected);
            } else if (auto *input = qobject_cast<ControllerField *>(field.data())) {
                logLine(input->text());
            } else {
                logLine(QStringLiteral("ukjent SomeInputField"));
            }
        }
    }, returnKey);
    return _openUntilClosed(dialog);
}

QFuture<bool> popUpConfirm(QWidget *context, const QString &title, const QString &question,
                           const QString &confirmText, ReturnKey returnKey)
{
    auto *dialog = new ChoirDialog(context, title, QStringLiteral("popUpConfirm"));
    auto *text = new QLabel(question, dialog);
    text->setWordWrap(true);
    dialog->content->addWidget(text);
    dialog->addButton(shownText(TextKey::cancel), false);
    // An empty confirmText falls back to the OK text.
    dialog->addButton(confirmText.isEmpty() ? shownText(TextKey::ok) : confirmText, true, {}, returnKey);
    return _openUntilClosed(dialog);
}

QFuture<bool> popUpAlert(QWidget *context, const QString &title, const QString &message)
{
    auto *dialog = new ChoirDialog(context, title, QStringLiteral("popUpAlert"));
    auto *text = new QLabel(message, dialog);
    text->setWordWrap(true);
    // The message can be selected with the mouse, so it can be copied.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    dialog->content->addWidget(text);
    dialog->addButton(shownText(TextKey::ok), true, {}, ReturnKey::confirms);
    new OutsideTapCloser(dialog);
    return _showAlert(dialog);
}

QFuture<bool> popUpError(QWidget *context, const QString &sentence, const QString &details)
{
    // The sentence and details reach the log whether or not the singer opens Details.
    logLine(QStringLiteral("popUpError: %1 - %2").arg(sentence, details));
    auto *dialog = new ChoirDialog(context, shownDictionary().someError(), QStringLiteral("popUpError"));
    auto *text = new QLabel(sentence, dialog);
    text->setObjectName(QStringLiteral("sentence"));
    text->setWordWrap(true);
    dialog->content->addWidget(text);
    // The loader's own words, for whoever helps the singer; hidden until asked for.
    auto *more = new QPlainTextEdit(details, dialog);
    more->setObjectName(QStringLiteral("details"));
    more->setReadOnly(true);
    more->setMinimumHeight(90);
    more->hide();
    dialog->content->addWidget(more);
    auto *toggle = new QPushButton(shownText(TextKey::details), dialog);
    toggle->setObjectName(QStringLiteral("detailsButton"));
    toggle->setAutoDefault(false);
    toggle->setCheckable(true);
    // With no details, the toggle stays disabled, so the hidden box cannot be opened empty.
    toggle->setEnabled(!details.isEmpty());
    QObject::connect(toggle, &QPushButton::toggled, more, [dialog, more](bool on) {
        more->setVisible(on);
        // The dialog is resized to grow or shrink with the details box.
        dialog->adjustSize();
    });
    // Index 0 comes before the row's stretch, so Details sits at the left while OK stays at the
    // right.
    dialog->buttons->insertWidget(0, toggle);
    dialog->addButton(shownText(TextKey::ok), true, {}, ReturnKey::confirms);
    new OutsideTapCloser(dialog);
    return _showAlert(dialog);
}

QFuture<void> popUpAlertFuture(QWidget *context, const QString &title, QFuture<QString> pending)
{
    QPointer<QWidget> guard(context);
    // hadContext separates a null context from the start, where the alert still shows without a
    // parent, from a page deleted while waiting, where nothing is shown.
    const bool hadContext = context != nullptr;
    const auto show = [guard, hadContext, title](const QString &text) {
        // A page that went away while waiting has nobody left to tell.
        if (hadContext && !guard) {
            return;
        }
        popUpAlert(guard, title, text);
    };
    // A failed pending shows the exception's text in the same kind of alert. The returned future
    // ends once the alert is shown, not when it is closed.
    return pending.then([show](const QString &text) { show(text); }).onFailed([show](const std::exception &e) {
        show(QString::fromUtf8(e.what()));
    });
}

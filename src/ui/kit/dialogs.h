#pragma once
// The three dialogs of the program: input fields to confirm, a question and a
// message. They open without blocking (QDialog::open) and give their answer in
// a future that finishes when they have closed, so callers continue on the
// event loop.
#include <QFuture>
#include <QList>
#include <QString>

class QWidget;
class SomeInputField;

// What Return does in a dialog with a confirm button: confirm where confirming loses nothing (a
// save, "OK"), nothing where it would delete, replace or throw away.
enum class ReturnKey { confirms, ignored };

// Input fields in a dialog with "Cancel" and the confirm button; gives true once
// closed by the confirm button (or Return, unless ignored), false otherwise (Cancel, the window or Escape).
QFuture<bool> popUpDialog(QWidget *context, const QString &title, const QList<SomeInputField *> &fields,
                          const QString &confirmText, ReturnKey returnKey = ReturnKey::confirms);

// A question with "Cancel" and "OK" (or confirmText); gives true once closed by the latter, false otherwise.
// Return confirms only when asked to: most questions ask before something is lost.
QFuture<bool> popUpConfirm(QWidget *context, const QString &title, const QString &question,
                           const QString &confirmText = {}, ReturnKey returnKey = ReturnKey::ignored);

// A message with "OK" (Return presses it); a click outside closes it too. Gives true once closed by
// "OK", false when dismissed.
QFuture<bool> popUpAlert(QWidget *context, const QString &title, const QString &message);

// An error told as one short sentence under the title "Something did go wrong" (in the
// language shown), with "Details" that shows details (also written to the log) and "OK" (Return presses it).
// Gives true once closed by "OK", false when dismissed.
QFuture<bool> popUpError(QWidget *context, const QString &sentence, const QString &details);

// Shows popUpAlert with the text once it arrives (with the error's text if it
// fails) without waiting for the alert; finishes when the alert is shown.
QFuture<void> popUpAlertFuture(QWidget *context, const QString &title, QFuture<QString> pending);

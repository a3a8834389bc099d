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

// Input fields in a dialog with "Cancel" and the confirm button; gives true once
// closed by the confirm button, false otherwise (Cancel, the window or Escape).
QFuture<bool> popUpDialog(QWidget *context, const QString &title, const QList<SomeInputField *> &fields,
                          const QString &confirmText);

// A question with "Cancel" and "OK" (or confirmText); gives true once closed by the latter, false otherwise.
QFuture<bool> popUpConfirm(QWidget *context, const QString &title, const QString &question,
                           const QString &confirmText = {});

// A message with "OK"; a click outside closes it too. Gives true once closed by
// "OK", false when dismissed.
QFuture<bool> popUpAlert(QWidget *context, const QString &title, const QString &message);

// An error told as one short sentence under the title "Something did go wrong" (in the
// language shown), with "Details" that shows details (also written to the log) and "OK".
// Gives true once closed by "OK", false when dismissed.
QFuture<bool> popUpError(QWidget *context, const QString &sentence, const QString &details);

// Shows popUpAlert with the text once it arrives (with the error's text if it
// fails) without waiting for the alert; finishes when the alert is shown.
QFuture<void> popUpAlertFuture(QWidget *context, const QString &title, QFuture<QString> pending);

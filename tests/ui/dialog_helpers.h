#pragma once
// What the widget tests do with the program's windows and dialogs: show a page
// as the active window, find a dialog by its name, read its texts and the brief
// message, press one of its buttons or turn the mouse wheel over a widget as a
// user does.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QStringList>
#include <QWheelEvent>
#include <QtTest>

namespace dialogs {

// Shows the widget as a window of its own and waits until it is exposed and active, so the
// page's keys reach it (a warning, not a failure, when the platform will not say).
inline void showActive(QWidget *window)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) {
        qWarning("the window was not exposed");
    }
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) {
        qWarning("the window did not become active");
    }
}

// The visible top-level dialog of that object name; nullptr when there is none.
inline QDialog *visibleDialog(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible()) {
            return qobject_cast<QDialog *>(w);
        }
    }
    return nullptr;
}

// The texts of the dialog's labels, joined by " | ".
inline QString textOf(QDialog *dialog)
{
    QStringList texts;
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        texts << label->text();
    }
    return texts.join(" | ");
}

// Clicks the visible push button with that text inside parent; false when there is none.
inline bool press(QWidget *parent, const QString &text)
{
    for (QPushButton *b : parent->findChildren<QPushButton *>()) {
        if (b->text() == text && b->isVisible()) {
            QTest::mouseClick(b, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

// The brief message shown along the bottom of window; "" when none is shown.
inline QString briefMessage(QWidget *window)
{
    auto *label = window->findChild<QLabel *>("briefMessage", Qt::FindDirectChildrenOnly);
    return label && label->isVisible() ? label->text() : QString();
}

// Turns the mouse wheel by notches over the middle of widget (down the page when negative), as
// the window system gives it: offered to the widget, then to the widgets around it until one takes it.
inline void turnWheel(QWidget *widget, int notches)
{
    const QPoint at = widget->rect().center();
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(widget, &wheel);
}

} // namespace dialogs

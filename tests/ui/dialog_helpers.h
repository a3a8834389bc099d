#pragma once
// What the widget tests do with the program's dialogs: find one by its name,
// read its texts, press one of its buttons as a user does.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QtTest>

namespace dialogs {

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

} // namespace dialogs

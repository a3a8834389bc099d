#pragma once
// The small kit the pages share: three dialogs that report the user's choice in
// dialogResult, the input fields a dialog or page shows, a labelled slider, the
// buttons of a selected list row, the selectable list of scores and small
// pictures from an asset, the web or a file.
//
// Dialogs open without blocking (QDialog::open) and return a future that
// finishes when they have closed, so callers continue on the event loop.
#include "core/settings/settings.h"

#include <QColor>
#include <QFuture>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPair>
#include <QRect>
#include <QScrollArea>
#include <QString>
#include <functional>
#include <optional>

class QKeyEvent;
class QLabel;

// The choice made in the last closed dialog: "OK", "Cancel" or a confirm text.
extern QString dialogResult;

// The fallback picture of fetchImage.
inline const QString fallbackPicture = QStringLiteral("assets/images/pict/folder.png");

// The text of a ControllerField, shared by every text field shown for it.
class TextController : public QObject {
    Q_OBJECT
public:
    QString text() const { return _text; }
    void setText(const QString &text);
signals:
    void textChanged(const QString &text);

private:
    QString _text;
};

// Whether a text field shown for a ControllerField has the keyboard focus.
class FocusNode : public QObject {
    Q_OBJECT
public:
    bool hasFocus() const { return _hasFocus; }
    void setHasFocus(bool hasFocus);
signals:
    void focusChanged(bool hasFocus);

private:
    bool _hasFocus = false;
};

// A field shown in a dialog; this base shows its label as plain text. Fields
// are QObjects so widgets shown for them drop their links when a field goes.
class SomeInputField : public QObject {
    Q_OBJECT
public:
    SomeInputField(const QString &label, const QString &initialValue);
    QString label;
    QString initialValue;
};

class ControllerField : public SomeInputField {
    Q_OBJECT
public:
    ControllerField(const QString &label, const QString &initialText);
    TextController controller;
    FocusNode focusNode;
    QString text() const { return controller.text(); }
    void setText(const QString &text) { controller.setText(text); }
    // Calls callback each time a field shown for this one loses the focus.
    void onLostFocus(std::function<void()> callback);
};

class InputField : public ControllerField {
    Q_OBJECT
public:
    using ControllerField::ControllerField;
    // A one-line text field bound to the controller, the label above it (never fails).
    QWidget *showInputField(QWidget *parent = nullptr);
};

class DropDownField : public SomeInputField {
    Q_OBJECT
public:
    DropDownField(const QString &label, const QStringList &items, const QString &selected);
    QStringList items;
    QString selected;
    // A drop-down under the label; a choice sets selected, then calls callback (never fails).
    QWidget *showDropDownField(std::function<void()> callback = {}, QWidget *parent = nullptr);
};

class DropDownIconField : public SomeInputField {
    Q_OBJECT
public:
    // items: (text shown, picture name under assets/icons/) in their order.
    DropDownIconField(const QString &label, const QList<QPair<QString, QString>> &items, const QString &selected);
    QList<QPair<QString, QString>> items;
    QString selected;
    // A drop-down with a 30x20 picture before each text; plain texts when a picture
    // is missing (logged). A choice sets selected, then calls callback.
    QWidget *showDropDownIconField(std::function<void()> callback = {}, QWidget *parent = nullptr);
};

// A labelled slider from 0 to maximum in whole steps.
class SliderItem : public QObject {
    Q_OBJECT
public:
    SliderItem(double value, double minimum, double maximum, const QIcon &icon, const QString &unit,
               std::function<void(double)> onChanged);
    double value;
    double minimum; // kept for callers; the slider always starts at 0
    double maximum;
    QIcon icon;
    QString unit;
    std::function<void(double)> onChanged;
    // The row of icon, slider and value label ("75%") (never fails).
    QWidget *showSlider(QWidget *parent = nullptr);
};

// A button shown over the selected row of a SelectableScrollableList.
class ListRowButton {
public:
    QString label;
    std::function<void(const ListItem &)> onPressed;
    QColor color;
    // A raised button that calls onPressed with the row's item (never fails).
    QWidget *showButton(const ListItem &item, QWidget *parent = nullptr) const;
};

// A scrolling column of scores; a click selects a row and shows the buttons on
// it. A double click or Enter activates a row; Up and Down move the selection.
class SelectableScrollableList : public QScrollArea {
    Q_OBJECT
public:
    explicit SelectableScrollableList(QList<ListItem> items = {}, QList<ListRowButton> buttons = {},
                                      QWidget *parent = nullptr);
    QList<ListItem> items() const { return _items; }
    // Shows these items; the selection stays on its position (none shown beyond the end).
    void setItems(const QList<ListItem> &items);
    void setButtons(const QList<ListRowButton> &buttons);
    std::optional<int> selectedIndex() const { return _selectedIndex; }
    void setSelectedIndex(std::optional<int> index);
    // The widget that paints the rows, and a row's area in it (empty outside the list).
    QWidget *rowsWidget() const;
    QRect rowRect(int index) const;
    // The buttons over the selected row; nullptr when no row shows buttons.
    QWidget *rowButtons() const;
signals:
    void selectedIndexChanged();
    void rowActivated(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    class Rows;
    QList<ListItem> _items;
    QList<ListRowButton> _buttons;
    std::optional<int> _selectedIndex;
    Rows *_rows = nullptr;
};

// Input fields in a dialog with "Cancel" and the confirm button; finishes when
// closed (closing it by the window or Escape counts as "Cancel").
QFuture<void> popUpDialog(QWidget *context, const QString &title, const QList<SomeInputField *> &fields,
                          const QString &confirmText);

// A question with "Cancel" and "OK"; finishes when closed (closing it otherwise counts as "Cancel").
QFuture<void> popUpConfirm(QWidget *context, const QString &title, const QString &question);

// A message with "OK"; a click outside closes it and leaves dialogResult as it
// was. Gives dialogResult once closed.
QFuture<QString> popUpAlert(QWidget *context, const QString &title, const QString &message);

// Shows popUpAlert with the text once it arrives (with the error's text if it
// fails) without waiting for the alert; finishes when the alert is shown.
QFuture<void> popUpAlertFuture(QWidget *context, const QString &title, QFuture<QString> pending);

// A 50x50 picture of an asset ("assets/..."), a web address ("http...") or a
// local file, scaled to cover the square; the fallback picture when it cannot
// be had. Web pictures fill in when they arrive.
QLabel *fetchImage(const QString &path, QWidget *parent = nullptr);

// Puts the picture of path into label as fetchImage does; finishes when it is
// shown (at once for assets and files, when the answer came for the web). Never fails.
QFuture<void> loadImageInto(QLabel *label, const QString &path);

// The list item of a music source: the label and folderPath + "img.png".
ListItem getListItem(const QString &label, const QString &folderPath);

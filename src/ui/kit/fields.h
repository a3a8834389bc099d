#pragma once
// The input fields a dialog or page shows (text, drop-down, drop-down with
// pictures), each a QObject that outlives the widgets shown for it, and a
// labelled slider.
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

class QSlider;
class QWidget;

// How a slider takes the mouse: a click on its track moves it to the point clicked (not one page
// towards it), and the handle can be dragged on from there; the wheel moves it only while it has
// the keyboard focus (a click or Tab gave it), and otherwise scrolls what holds it, as it would
// anywhere else on the page. Never fails.
void applySliderPointerRules(QSlider *slider);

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

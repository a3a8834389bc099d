/*
 * Each input field keeps a label and a value and builds its widgets on request: a labelled line
 * edit, a drop-down, a drop-down with pictures, or a slider row. Choices in a widget are written
 * back into the field (the controller's text, the selected string or the value), and any callback
 * runs after that. TextController and FocusNode carry text and focus between a line edit and the
 * code that reads it, and FocusReporter feeds the focus node from the edit's focus events. Two
 * event filters change how drop-downs and sliders take keys, the wheel and presses.
 */
#include "ui/kit/fields.h"

#include "core/base/logging.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

void TextController::setText(const QString &text)
{
    // Setting the same text again sends no signal, so the line edit and the controller stop
    // echoing each other's changes.
    if (text == _text) {
        return;
    }
    _text = text;
    emit textChanged(_text);
}

void FocusNode::setHasFocus(bool hasFocus)
{
    // The signal goes out on every call, even when the focus state is the same as before.
    _hasFocus = hasFocus;
    emit focusChanged(hasFocus);
}

SomeInputField::SomeInputField(const QString &label, const QString &initialValue)
    : label(label), initialValue(initialValue)
{
}

ControllerField::ControllerField(const QString &label, const QString &initialText)
    : SomeInputField(label, initialText)
{
    // The controller starts with the initial text, so a line edit built later shows it.
    controller.setText(initialText);
}

void ControllerField::onLostFocus(std::function<void()> callback)
{
    // The callback runs only when focus is lost, not when it is gained; each call adds one more
    // connection, and all of them run.
    connect(&focusNode, &FocusNode::focusChanged, this, [this, callback = std::move(callback)] {
        if (!focusNode.hasFocus() && callback) {
            callback();
        }
    });
}

namespace {

// Tells a focus node when its text field gains or loses the keyboard focus.
class FocusReporter : public QObject {
public:
    // Parented to the field, the reporter is deleted with it; the QPointer turns null if the focus
    // node goes first, and the filter then does nothing.
    FocusReporter(QWidget *field, FocusNode *node) : QObject(field), node(node) { field->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (node && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            node->setHasFocus(event->type() == QEvent::FocusIn);
        }
        // The focus events are only watched, not taken, so the field still handles them as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<FocusNode> node;
};

// The caption is set at 85% of its normal size (10 pt becomes 8.5 pt); as the field's buddy, its
// mnemonic moves the focus to the field.
QWidget *_labelled(const QString &label, QWidget *field, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *caption = new QLabel(label, box);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption->setFont(small);
    caption->setBuddy(field);
    layout->addWidget(caption);
    layout->addWidget(field);
    return box;
}

} // namespace

QWidget *InputField::showInputField(QWidget *parent)
{
    // Created without a parent; the layout in _labelled reparents it into the box.
    auto *edit = new QLineEdit(controller.text());
    edit->setAccessibleName(label);
    // textEdited fires only for typing, not for setText, so text pushed in from the controller
    // does not come back as an edit.
    connect(edit, &QLineEdit::textEdited, this, [this](const QString &text) { controller.setText(text); });
    connect(&controller, &TextController::textChanged, edit, [edit](const QString &text) {
        // Comparing first keeps the cursor in place when the text is already the same.
        if (edit->text() != text) {
            edit->setText(text);
        }
    });
    new FocusReporter(edit, &focusNode);
    return _labelled(label, edit, parent);
}

DropDownField::DropDownField(const QString &label, const QStringList &items, const QString &selected)
    : SomeInputField(label, selected), items(items), selected(selected)
{
}

QWidget *DropDownField::showDropDownField(std::function<void()> callback, QWidget *parent)
{
    auto *combo = new QComboBox;
    combo->setAccessibleName(label);
    combo->addItems(items);
    // A selected value that is not among the items gives -1, so no entry is shown.
    combo->setCurrentIndex(items.indexOf(selected));
    // activated fires only for the user's choices, never for setCurrentIndex, so building the
    // combo calls nothing back.
    connect(combo, &QComboBox::activated, this, [this, combo, callback = std::move(callback)](int index) {
        selected = combo->itemText(index);
        if (callback) {
            callback();
        }
    });
    return _labelled(label, combo, parent);
}

namespace {

// A drop-down whose value changes only by a choice in its list: the arrow keys and the wheel,
// which would change it (and call back) at once, open the list instead, or do nothing.
class ChoiceOnlyComboFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *combo = qobject_cast<QComboBox *>(watched);
        if (!combo) {
            return false;
        }
        // Returning true drops the turn of the wheel entirely.
        if (event->type() == QEvent::Wheel) {
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            switch (static_cast<QKeyEvent *>(event)->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Home:
            case Qt::Key_End:
                combo->showPopup();
                return true;
            default:
                // A typed letter would pick the entry it begins: the list opens instead.
                if (!static_cast<QKeyEvent *>(event)->text().trimmed().isEmpty()) {
                    combo->showPopup();
                    return true;
                }
                break;
            }
        }
        return false;
    }
};

// Moves a slider to a click on its track before the slider sees the press, and passes a turn of
// the wheel on to what holds the slider unless the slider has the focus.
class SliderPointerFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *slider = qobject_cast<QSlider *>(watched);
        // Wheel turns are handed on only while the slider lacks the focus; a focused slider takes
        // them as usual.
        if (slider && event->type() == QEvent::Wheel && !slider->hasFocus()) {
            // Ignored and taken from the slider: Qt offers the turn to the widgets around it,
            // so the page (or the score) scrolls under the pointer.
            event->ignore();
            return true;
        }
        if (!slider || event->type() != QEvent::MouseButtonPress
            || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton) {
            return false;
        }
        // The option is filled as the slider fills it for painting, so the handle and groove
        // rectangles match what is drawn.
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        option.singleStep = slider->singleStep();
        option.pageStep = slider->pageStep();
        // Horizontal: reversed when inverted appearance differs from right-to-left. Vertical: the
        // minimum is at the bottom unless inverted, which counts as upside down in pixels.
        option.upsideDown = slider->orientation() == Qt::Horizontal
                                ? slider->invertedAppearance() != (slider->layoutDirection() == Qt::RightToLeft)
                                : !slider->invertedAppearance();
        option.subControls = QStyle::SC_All;
        const QStyle *style = slider->style();
        const QRect handle = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (handle.contains(at)) {
            return false; // a press on the handle drags it as always
        }
        const QRect groove = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
        const bool horizontal = slider->orientation() == Qt::Horizontal;
        const int length = horizontal ? handle.width() : handle.height();
        // Example: a groove 216 px wide with a 16 px handle gives a span of 200; a click at x 108
        // gives offset 100, so a 0..100 slider takes the value 50. std::max(1, span) avoids a zero
        // span when the groove is no wider than the handle.
        const int span = (horizontal ? groove.width() : groove.height()) - length;
        const int offset = (horizontal ? at.x() - groove.x() : at.y() - groove.y()) - length / 2;
        slider->setValue(QStyle::sliderValueFromPosition(slider->minimum(), slider->maximum(), offset,
                                                         std::max(1, span), option.upsideDown));
        // The handle now stands under the pointer: the press goes on to the slider, which drags it.
        return false;
    }
};

} // namespace

void applySliderPointerRules(QSlider *slider)
{
    // A null slider is skipped.
    if (slider) {
        // The wheel must not give the focus either, or the first turn would take it.
        if (slider->focusPolicy() == Qt::WheelFocus) {
            // Only WheelFocus is lowered; any other focus policy stays as it was.
            slider->setFocusPolicy(Qt::StrongFocus);
        }
        // The filter is parented to the slider and goes with it.
        slider->installEventFilter(new SliderPointerFilter(slider));
    }
}

DropDownIconField::DropDownIconField(const QString &label, const QList<QPair<QString, QString>> &items,
                                     const QString &selected)
    : SomeInputField(label, selected), items(items), selected(selected)
{
}

QWidget *DropDownIconField::showDropDownIconField(std::function<void()> callback, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setAccessibleName(label);
    // The picture is 30x20 with a gap of 8 before the text, so the icon carries the gap.
    combo->setIconSize(QSize(38, 20));
    try {
        for (const auto &[text, picture] : items) {
            // The pictures are read from the program's Qt resources by name.
            const QString path = ":/assets/icons/" + picture + ".png";
            const QPixmap source(path);
            if (source.isNull()) {
                // One missing picture ends the loop; the handler below rebuilds the whole list as
                // text only.
                throw std::runtime_error(("showDropDownIconField: no picture " + path).toStdString());
            }
            QPixmap icon(38, 20);
            icon.fill(Qt::transparent);
            QPainter painter(&icon);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(QRect(0, 0, 30, 20), source);
            painter.end();
            combo->addItem(QIcon(icon), text);
        }
    } catch (const std::exception &e) {
        logLine(QString::fromUtf8(e.what()));
        combo->clear();
        // An empty size clears the icon size set for the pictures.
        combo->setIconSize(QSize());
        for (const auto &item : items) {
            combo->addItem(item.first);
        }
    }
    // findText gives -1 for an unknown value, which leaves no entry shown.
    combo->setCurrentIndex(combo->findText(selected));
    // Only this drop-down gets the filter that keeps keys and the wheel from changing the choice.
    combo->installEventFilter(new ChoiceOnlyComboFilter(combo));
    connect(combo, &QComboBox::activated, this, [this, combo, callback = std::move(callback)](int index) {
        selected = combo->itemText(index);
        if (callback) {
            callback();
        }
    });
    // Returned bare, without the caption box that the other fields build.
    return combo;
}

// ---------------------------------------------------------------------------
// Slider

SliderItem::SliderItem(double value, double minimum, double maximum, const QIcon &icon, const QString &unit,
                       std::function<void(double)> onChanged)
    : value(value), minimum(minimum), maximum(maximum), icon(icon), unit(unit), onChanged(std::move(onChanged))
{
}

QWidget *SliderItem::showSlider(QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *iconButton = new QToolButton(row);
    iconButton->setIcon(icon);
    iconButton->setAutoRaise(true);
    iconButton->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(iconButton);

    // The slider counts in whole units from 0 to maximum rounded: maximum 100 gives 0..100,
    // maximum 0.4 gives one division, and a maximum of 0 or less gives a slider fixed at 0.
    const int divisions = maximum > 0 ? std::max(1, qRound(maximum)) : 0;
    auto *slider = new QSlider(Qt::Horizontal, row);
    slider->setRange(0, divisions);
    slider->setSingleStep(1);
    // Page Up and Page Down move a tenth of the range, at least one step.
    slider->setPageStep(std::max(1, divisions / 10));
    // Example: value 37.6 with maximum 100 and 100 divisions sets position 38.
    slider->setValue(divisions > 0 ? qRound(value * divisions / maximum) : 0);
    slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 4px; background: #c8c8c8; border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: black; border-radius: 2px; }"
        "QSlider::handle:horizontal { width: 16px; margin: -6px 0; border-radius: 8px; background: black; }"));
    applySliderPointerRules(slider);
    layout->addWidget(slider, 1);

    auto *valueLabel = new QLabel(QString::number(qRound(value)) + unit, row);
    valueLabel->setObjectName(QStringLiteral("valueLabel"));
    // The label is as wide as the largest value with its unit, so the row does not shift while
    // dragging.
    valueLabel->setMinimumWidth(valueLabel->fontMetrics().horizontalAdvance(QString::number(qRound(maximum)) + unit));
    valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(valueLabel);

    // valueChanged also fires for a click on the track handled by the filter, so each such change
    // calls back as well.
    connect(slider, &QSlider::valueChanged, this, [this, divisions, valueLabel](int position) {
        // Example: position 38 of 100 divisions with maximum 100 gives 38.0; with maximum 0.4 and
        // one division, position 1 gives 0.4.
        value = divisions > 0 ? position * maximum / divisions : 0.0;
        valueLabel->setText(QString::number(qRound(value)) + unit);
        if (onChanged) {
            onChanged(value);
        }
    });
    return row;
}

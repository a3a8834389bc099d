/*
 * Implements the kit's input fields, slider, selectable list, dialogs and picture loading. Fields
 * are QObjects that hold the values; their show methods build widgets wired back to them by
 * signals, so values outlive the widgets and a widget's connections drop when its field goes.
 * Every dialog is a ChoirDialog that deletes itself on close and completes a QFuture from its
 * finished signal, while its buttons write the answer into the global dialogResult just before
 * accepting. The list paints its rows in one widget and rebuilds only the selected row's buttons
 * on each refresh. Pictures are loaded from resources, the web or disk into fixed 50-pixel labels,
 * falling back to a packaged picture.
 */
#include "ui/kit/gui_functions.h"

#include "core/files/file_handling.h"
#include "core/settings/logging.h"
#include "core/render/material_icons.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

// The answer of the last dialog: a button's callback sets it before accept, and an unanswered
// close sets it to "Cancel" where that applies; popUpAlert's future carries the value it holds
// when the alert closes.
QString dialogResult;

// ---------------------------------------------------------------------------
// Fields

void TextController::setText(const QString &text)
{
    // Equal text emits nothing, which ends the round trip between the controller and a line edit
    // that shows it.
    if (text == _text) {
        return;
    }
    _text = text;
    emit textChanged(_text);
}

void FocusNode::setHasFocus(bool hasFocus)
{
    // Unlike TextController::setText, this emits even when the state has not changed.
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
    // No widget is connected yet; this only makes text() return initialText before any field is
    // shown.
    controller.setText(initialText);
}

void ControllerField::onLostFocus(std::function<void()> callback)
{
    // With this as the context, the callback stops when the field is destroyed; it runs on each
    // focus change that leaves the node unfocused.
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
    // Parented to the line edit, so the filter is deleted with it; the node is a QPointer because
    // the field object may be destroyed first.
    FocusReporter(QWidget *field, FocusNode *node) : QObject(field), node(node) { field->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (node && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            node->setHasFocus(event->type() == QEvent::FocusIn);
        }
        // Never consumes the event, so the line edit still handles its own focus changes.
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<FocusNode> node;
};

// Stacks a smaller caption over the field; setBuddy lets the caption's mnemonic move the focus to
// the field.
QWidget *_labelled(const QString &label, QWidget *field, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *caption = new QLabel(label, box);
    QFont small = caption->font();
    // Eighty-five percent of the caption's default size: a 10-point font becomes 8.5.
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
    // Created without a parent; adding it to the layout inside _labelled reparents it into the
    // box.
    auto *edit = new QLineEdit(controller.text());
    edit->setAccessibleName(label);
    // textEdited fires only for the user's edits, not for setText, so this and the connection
    // below do not feed each other.
    connect(edit, &QLineEdit::textEdited, this, [this](const QString &text) { controller.setText(text); });
    // The line edit is the context, so this connection ends with the widget while the field lives
    // on.
    connect(&controller, &TextController::textChanged, edit, [edit](const QString &text) {
        // Skipping equal text leaves the cursor where it is while the user types.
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
    // indexOf gives -1 when selected is not among the items, which leaves the combo with no
    // current item.
    combo->setCurrentIndex(items.indexOf(selected));
    // activated fires only for the user's choice, so setting the index above neither writes
    // selected nor calls callback.
    connect(combo, &QComboBox::activated, this, [this, combo, callback = std::move(callback)](int index) {
        selected = combo->itemText(index);
        if (callback) {
            callback();
        }
    });
    return _labelled(label, combo, parent);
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
        // The first missing picture throws, which abandons the loop and takes the catch below.
        for (const auto &[text, picture] : items) {
            const QString path = ":/assets/icons/" + picture + ".png";
            const QPixmap source(path);
            if (source.isNull()) {
                throw std::runtime_error(("showDropDownIconField: no picture " + path).toStdString());
            }
            // Each picture is drawn into the left 30x20 of a transparent 38x20 pixmap, so the
            // right 8 pixels stay empty as the gap.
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
        // The whole list is rebuilt as plain texts with the default icon size, so icons already
        // added are not left among plain items.
        combo->clear();
        combo->setIconSize(QSize());
        for (const auto &item : items) {
            combo->addItem(item.first);
        }
    }
    // Looked up by text because the items may have been re-added; no match leaves -1.
    combo->setCurrentIndex(combo->findText(selected));
    connect(combo, &QComboBox::activated, this, [this, combo, callback = std::move(callback)](int index) {
        selected = combo->itemText(index);
        if (callback) {
            callback();
        }
    });
    // Returns the combo itself; the label is used only as its accessible name.
    return combo;
}

// ---------------------------------------------------------------------------
// Slider and list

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

    // Slider positions run from 0 to maximum rounded, at least 1 when maximum is positive and 0
    // otherwise: maximum 100 gives 0..100, maximum 0.4 gives 0..1.
    const int divisions = maximum > 0 ? std::max(1, qRound(maximum)) : 0;
    auto *slider = new QSlider(Qt::Horizontal, row);
    slider->setRange(0, divisions);
    slider->setSingleStep(1);
    // A page is a tenth of the range, at least 1: 100 positions give a page of 10.
    slider->setPageStep(std::max(1, divisions / 10));
    // Value to position: maximum 2.5 rounds to 3 positions, and value 1 lands on qRound(1 * 3 /
    // 2.5) = qRound(1.2) = 1.
    slider->setValue(divisions > 0 ? qRound(value * divisions / maximum) : 0);
    slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 4px; background: #c8c8c8; border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: black; border-radius: 2px; }"
        "QSlider::handle:horizontal { width: 16px; margin: -6px 0; border-radius: 8px; background: black; }"));
    layout->addWidget(slider, 1);

    // Shows the value rounded with the unit after it: 75 and "%" give "75%".
    auto *valueLabel = new QLabel(QString::number(qRound(value)) + unit, row);
    valueLabel->setObjectName(QStringLiteral("valueLabel"));
    // As wide as the text for maximum, so the row does not shift as the number grows.
    valueLabel->setMinimumWidth(valueLabel->fontMetrics().horizontalAdvance(QString::number(qRound(maximum)) + unit));
    valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(valueLabel);

    connect(slider, &QSlider::valueChanged, this, [this, divisions, valueLabel](int position) {
        // Position back to value: position 1 of 3 with maximum 2.5 gives 0.833, shown as "1";
        // value is stored before onChanged runs.
        value = divisions > 0 ? position * maximum / divisions : 0.0;
        valueLabel->setText(QString::number(qRound(value)) + unit);
        if (onChanged) {
            onChanged(value);
        }
    });
    return row;
}

QWidget *ListRowButton::showButton(const ListItem &item, QWidget *parent) const
{
    auto *button = new QPushButton(label, parent);
    // Colours with lightness under 140 get white text, lighter ones black.
    const QColor text = color.lightness() < 140 ? Qt::white : Qt::black;
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; padding: 2px 8px; "
                                         "border: none; border-radius: 4px; }"
                                         "QPushButton:pressed { background-color: %3; }")
                              .arg(color.name(), text.name(), color.darker(130).name()));
    // onPressed and item are copied into the lambda, which lives as long as the button.
    QObject::connect(button, &QPushButton::clicked, button, [onPressed = onPressed, item] {
        if (onPressed) {
            onPressed(item);
        }
    });
    return button;
}

namespace {

// Background of the selected row, whose icon and text are drawn white.
const QColor selectedRowColor(0x60, 0x7d, 0x8b);

} // namespace

// The rows of a SelectableScrollableList, painted by one widget: a list of
// hundreds of scores is shown at once and only the rows in sight are drawn.
// The selected row alone holds widgets, its buttons.
class SelectableScrollableList::Rows : public QWidget {
public:
    // Created without a parent; setWidget in the list's constructor takes it over.
    explicit Rows(SelectableScrollableList *list) : QWidget(nullptr), _list(list)
    {
        setObjectName(QStringLiteral("rows"));
        // One picture in two colours: black for ordinary rows, white on the selected row.
        _icons[0] = materialPixmap(MaterialIcons::queue_music, Qt::black, 24);
        _icons[1] = materialPixmap(MaterialIcons::queue_music, Qt::white, 24);
    }

    // Brings the rows up to date with the list's items, selection and buttons.
    void refresh()
    {
        if (_buttonLine) {
            // The old buttons may be the sender of the click that got us here.
            _buttonLine->hide();
            // deleteLater instead of delete, since the click being handled may still be running in
            // one of these buttons.
            _buttonLine->deleteLater();
            _buttonLine = nullptr;
        }
        const int selected = _selected();
        // Buttons are built only when a valid row is selected and the list has buttons.
        if (selected >= 0 && !_list->_buttons.isEmpty()) {
            _buttonLine = new QWidget(this);
            _buttonLine->setObjectName(QStringLiteral("rowButtons"));
            auto *line = new QHBoxLayout(_buttonLine);
            line->setContentsMargins(0, 0, 0, 0);
            line->addStretch(1);
            for (const ListRowButton &button : std::as_const(_list->_buttons)) {
                line->addWidget(button.showButton(_list->_items.at(selected), _buttonLine));
            }
            line->addStretch(1);
        }
        // The button line must exist before this, because rowTop adds its height below the
        // selected row; the minimum height is the top of the row after the last, which makes the
        // scroll area scroll.
        setMinimumHeight(rowTop(int(_list->_items.size())));
        _placeButtons();
        // Shown only after placing, since a child added to a visible widget stays hidden until
        // shown.
        if (_buttonLine) {
            _buttonLine->show();
        }
        update();
    }

    // The row at height y, -1 below the last (the button line counts as its row's).
    int rowAt(int y) const
    {
        if (y < 0) {
            return -1;
        }
        const int selected = _selected();
        // With rows 36 high, row 2 selected and buttons 33 high: y=100 gives 2; y=120 gives 3,
        // then rowTop(3)=141 so it counts as row 2; y=150 gives 3.
        int index = y / _rowHeight();
        if (selected >= 0 && index > selected) {
            const int below = rowTop(selected + 1);
            index = y < below ? selected : selected + 1 + (y - below) / _rowHeight();
        }
        // A height below the last row, or an empty list, gives -1.
        return index < _list->_items.size() ? index : -1;
    }

    int rowTop(int index) const
    {
        const int selected = _selected();
        // Rows below the selected one move down by the height of its button line.
        int top = index * _rowHeight();
        if (selected >= 0 && index > selected) {
            top += _buttonsHeight();
        }
        return top;
    }

    QRect rowRect(int index) const
    {
        if (index < 0 || index >= _list->_items.size()) {
            return {};
        }
        // The selected row's rectangle includes its button line.
        const int height = _rowHeight() + (index == _selected() ? _buttonsHeight() : 0);
        return QRect(0, rowTop(index), width(), height);
    }

    QWidget *buttonLine() const { return _buttonLine; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        const int count = int(_list->_items.size());
        // Painting starts with the row at the top of the exposed area; when that lies below the
        // last row there is nothing to draw.
        int first = rowAt(event->rect().top());
        if (first < 0) {
            return;
        }
        const int selected = _selected();
        const int lineHeight = _lineHeight();
        for (int i = first; i < count; ++i) {
            const QRect row = rowRect(i);
            // Stops at the first row below the exposed area, so only rows in sight are drawn.
            if (row.top() > event->rect().bottom()) {
                break;
            }
            const bool chosen = i == selected;
            painter.fillRect(row, chosen ? selectedRowColor : QColor(Qt::white));
            // Two pixels of space above and below, four inside.
            const QRect line(row.left() + 4, row.top() + 2 + 4, row.width() - 8, lineHeight);
            const QPixmap &icon = _icons[chosen ? 1 : 0];
            // Logical size, so a high-density pixmap is centred by the size it shows at.
            const QSize iconSize = icon.deviceIndependentSize().toSize();
            painter.drawPixmap(line.left(), line.top() + (line.height() - iconSize.height()) / 2, icon);
            // The text starts 10 pixels after the icon.
            const QRect text = line.adjusted(iconSize.width() + 10, 0, 0, 0);
            painter.setPen(chosen ? Qt::white : Qt::black);
            // Long web addresses keep both ends in sight.
            painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                             fontMetrics().elidedText(_list->_items.at(i).label, Qt::ElideMiddle, text.width()));
        }
    }

    bool event(QEvent *event) override
    {
        // The rows are painted rather than widgets, so tooltips are worked out here from the
        // mouse's height.
        if (event->type() == QEvent::ToolTip) {
            // The whole label of the row under the mouse.
            auto *help = static_cast<QHelpEvent *>(event);
            const int index = rowAt(help->pos().y());
            if (index >= 0) {
                QToolTip::showText(help->globalPos(), _list->_items.at(index).label, this, rowRect(index));
            } else {
                QToolTip::hideText();
            }
            // Tooltip events are consumed whether or not a row was under the mouse.
            return true;
        }
        return QWidget::event(event);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The button line follows the widget's new width.
        _placeButtons();
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        const int index = rowAt(event->position().toPoint().y());
        if (event->button() == Qt::LeftButton && index >= 0) {
            event->accept();
            // The focus goes to the scroll area, which handles the arrow keys and Enter.
            _list->setFocus(Qt::MouseFocusReason);
            _list->setSelectedIndex(index);
            return;
        }
        QWidget::mousePressEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        const int index = rowAt(event->position().toPoint().y());
        if (event->button() == Qt::LeftButton && index >= 0) {
            event->accept();
            _list->setSelectedIndex(index);
            // A double click selects the row first, then reports it activated.
            emit _list->rowActivated(index);
            return;
        }
        QWidget::mouseDoubleClickEvent(event);
    }

private:
    // The selected position when it is one of the rows; -1 otherwise.
    int _selected() const
    {
        const std::optional<int> index = _list->_selectedIndex;
        // An index outside the current items, as after setItems shortened the list, counts as no
        // selection.
        return index && *index >= 0 && *index < _list->_items.size() ? *index : -1;
    }

    // At least 24 pixels, the size of the row icon.
    int _lineHeight() const { return std::max(24, fontMetrics().height()); }
    // 2 of space and 4 of padding above and below the line: a 24-pixel line gives a 36-pixel row.
    int _rowHeight() const { return 2 + 4 + _lineHeight() + 4 + 2; }
    // A 3-pixel gap plus the button line's preferred height; 0 when there are no buttons.
    int _buttonsHeight() const { return _buttonLine ? 3 + _buttonLine->sizeHint().height() : 0; }

    void _placeButtons()
    {
        if (_buttonLine) {
            const int selected = _selected();
            // The buttons start 3 pixels below the selected row's text line: with 36-pixel rows
            // and row 0 selected, at 36 - 6 + 3 = 33.
            _buttonLine->setGeometry(0, rowTop(selected) + _rowHeight() - 2 - 4 + 3, width(),
                                     _buttonLine->sizeHint().height());
        }
    }

    SelectableScrollableList *_list;
    QPixmap _icons[2]; // black, white
    QWidget *_buttonLine = nullptr;
};

SelectableScrollableList::SelectableScrollableList(QList<ListItem> items, QList<ListRowButton> buttons,
                                                   QWidget *parent)
    : QScrollArea(parent), _items(std::move(items)), _buttons(std::move(buttons))
{
    // StrongFocus lets both Tab and a click give the list the focus for its keys.
    setFocusPolicy(Qt::StrongFocus);
    // The rows follow the viewport's width; their minimum height sets the scrolled height.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _rows = new Rows(this);
    setWidget(_rows);
    _rows->refresh();
}

void SelectableScrollableList::keyPressEvent(QKeyEvent *event)
{
    const int count = int(_items.size());
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (count > 0) {
            const int step = event->key() == Qt::Key_Up ? -1 : 1;
            // Without a valid selection the start is before the first row for Down and after the
            // last for Up: with 5 rows, Up from nothing selects row 4.
            const int from = _selectedIndex && *_selectedIndex < count ? *_selectedIndex : (step > 0 ? -1 : count);
            // Clamped, so pressing past either end stays on the end row.
            setSelectedIndex(std::clamp(from + step, 0, count - 1));
            const QRect chosen = rowRect(*_selectedIndex);
            // A vertical margin of half the row's height plus 2 brings the whole row, with its
            // buttons, into view.
            ensureVisible(chosen.center().x(), chosen.center().y(), 0, chosen.height() / 2 + 2);
        }
        // Arrow keys are consumed even when the list is empty, so the scroll area never scrolls by
        // them.
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter without a valid selection goes on to the scroll area.
        if (_selectedIndex && *_selectedIndex < count) {
            event->accept();
            emit rowActivated(*_selectedIndex);
            return;
        }
        break;
    default:
        break;
    }
    QScrollArea::keyPressEvent(event);
}

void SelectableScrollableList::setItems(const QList<ListItem> &items)
{
    // The selected index is kept; if it now falls outside the items, _selected treats it as none.
    _items = items;
    _rows->refresh();
}

void SelectableScrollableList::setButtons(const QList<ListRowButton> &buttons)
{
    _buttons = buttons;
    _rows->refresh();
}

void SelectableScrollableList::setSelectedIndex(std::optional<int> index)
{
    // Selecting the same index again neither refreshes nor signals.
    if (index == _selectedIndex) {
        return;
    }
    _selectedIndex = index;
    // Refreshed before the signal, so listeners already see the new buttons and row sizes.
    _rows->refresh();
    emit selectedIndexChanged();
}

QWidget *SelectableScrollableList::rowsWidget() const { return _rows; }

QRect SelectableScrollableList::rowRect(int index) const { return _rows->rowRect(index); }

QWidget *SelectableScrollableList::rowButtons() const { return _rows->buttonLine(); }

// ---------------------------------------------------------------------------
// Dialogs

namespace {

// A dialog of title, content and a row of buttons. It reports being closed;
// whether a button answered it is kept so a close by the window or Escape can
// be told apart.
class ChoirDialog : public QDialog {
public:
    ChoirDialog(QWidget *context, const QString &title, const QString &name)
        : QDialog(context ? context->window() : nullptr)
    {
        setObjectName(name);
        // The dialog frees itself on close; its outcome reaches callers only through the futures
        // built on finished.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(title);
        auto *layout = new QVBoxLayout(this);
        auto *heading = new QLabel(title, this);
        heading->setObjectName(QStringLiteral("title"));
        QFont font = heading->font();
        font.setPointSizeF(font.pointSizeF() * 1.3);
        font.setBold(true);
        heading->setFont(font);
        heading->setWordWrap(true);
        layout->addWidget(heading);
        content = new QVBoxLayout;
        layout->addLayout(content, 1);
        buttons = new QHBoxLayout;
        buttons->addStretch(1);
        layout->addLayout(buttons);
    }

    QPushButton *addButton(const QString &text, std::function<void()> before)
    {
        auto *button = new QPushButton(text, this);
        // No button answers Enter by itself: a stray key must not confirm a deletion.
        button->setAutoDefault(false);
        // before runs first, so dialogResult is written by the time finished fires from accept.
        connect(button, &QPushButton::clicked, this, [this, before = std::move(before)] {
            if (before) {
                before();
            }
            answered = true;
            accept();
        });
        buttons->addWidget(button);
        return button;
    }

    QVBoxLayout *content = nullptr;
    QHBoxLayout *buttons = nullptr;
    // Set only by a button press; Escape or closing the window leaves it false.
    bool answered = false;
};

QFuture<void> _openUntilClosed(ChoirDialog *dialog, bool unansweredIsCancel)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, promise, unansweredIsCancel] {
        // An unanswered close writes "Cancel" only when the caller asked for that.
        if (!dialog->answered && unansweredIsCancel) {
            dialogResult = QStringLiteral("Cancel");
        }
        promise->finish();
    });
    // Blocks input to the parent window only; open() returns at once.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    return promise->future();
}

// Makes an alert behave as if a barrier covered the rest of the program: a
// press anywhere else closes it (the press goes no further) and keys meant
// for other windows are swallowed while it is open.
class OutsideTapCloser : public QObject {
public:
    // Installed on the whole application so it sees events for every widget; parented to the
    // dialog, so it goes with it.
    explicit OutsideTapCloser(QDialog *dialog) : QObject(dialog), dialog(dialog) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Non-widget objects and any event after the dialog is hidden pass through.
        if (!watched->isWidgetType() || !dialog->isVisible()) {
            return false;
        }
        const QWidget *target = static_cast<QWidget *>(watched);
        // Everything inside the dialog itself passes.
        if (target->window() == dialog) {
            return false;
        }
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // Queued so the dialog is rejected after this event is done with, not inside the
            // filter.
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
            return true;
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
            // Swallowed, so nothing else in the program reacts while the alert is up.
            return true;
        default:
            return false;
        }
    }

private:
    QDialog *dialog;
};

} // namespace

QFuture<void> popUpDialog(QWidget *context, const QString &title, const QList<SomeInputField *> &fields,
                          const QString &confirmText)
{
    auto *dialog = new ChoirDialog(context, title, QStringLiteral("popUpDialog"));
    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    for (SomeInputField *field : fields) {
        // Drop-downs first, then text fields; any other field shows just its label.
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

    // Guarded, because fields may have been destroyed by the time a button is pressed.
    const QList<QPointer<SomeInputField>> guarded(fields.begin(), fields.end());
    dialog->addButton(QStringLiteral("Cancel"), [] { dialogResult = QStringLiteral("Cancel"); });
    dialog->addButton(confirmText, [guarded, confirmText] {
        for (const QPointer<SomeInputField> &field : guarded) {
            if (auto *dropDown = qobject_cast<DropDownField *>(field.data())) {
                // Confirming logs each field's value before the answer is set.
                logLine(dropDown->selected);
            } else if (auto *input = qobject_cast<ControllerField *>(field.data())) {
                logLine(input->text());
            } else {
                logLine(QStringLiteral("ukjent SomeInputField"));
            }
        }
        dialogResult = confirmText;
    });
    // Escape or closing the window counts as Cancel.
    return _openUntilClosed(dialog, true);
}

QFuture<void> popUpConfirm(QWidget *context, const QString &title, const QString &question)
{
    auto *dialog = new ChoirDialog(context, title, QStringLiteral("popUpConfirm"));
    auto *text = new QLabel(question, dialog);
    text->setWordWrap(true);
    dialog->content->addWidget(text);
    dialog->addButton(QStringLiteral("Cancel"), [] { dialogResult = QStringLiteral("Cancel"); });
    dialog->addButton(QStringLiteral("OK"), [] { dialogResult = QStringLiteral("OK"); });
    return _openUntilClosed(dialog, true);
}

QFuture<QString> popUpAlert(QWidget *context, const QString &title, const QString &message)
{
    auto *dialog = new ChoirDialog(context, title, QStringLiteral("popUpAlert"));
    auto *text = new QLabel(message, dialog);
    text->setWordWrap(true);
    // Selectable so the message can be copied.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    dialog->content->addWidget(text);
    dialog->addButton(QStringLiteral("OK"), [] { dialogResult = QStringLiteral("OK"); });
    // Clicking outside the alert rejects it, as if a barrier covered the rest of the program.
    new OutsideTapCloser(dialog);

    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    // The future carries dialogResult as it stands when the alert closes; the OK button sets it to
    // "OK" first.
    QObject::connect(dialog, &QDialog::finished, dialog, [promise] {
        promise->addResult(dialogResult);
        promise->finish();
    });
    // Shown without window modality; OutsideTapCloser stands in for it.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return promise->future();
}

QFuture<void> popUpAlertFuture(QWidget *context, const QString &title, QFuture<QString> pending)
{
    QPointer<QWidget> guard(context);
    // Tells a null context, where the alert is shown without a parent, from a page destroyed while
    // waiting.
    const bool hadContext = context != nullptr;
    const auto show = [guard, hadContext, title](const QString &text) {
        // A page that went away while waiting has nobody left to tell.
        if (hadContext && !guard) {
            return;
        }
        popUpAlert(guard, title, text);
    };
    // A result shows its text and a failure its exception's message, one alert either way.
    return pending.then([show](const QString &text) { show(text); }).onFailed([show](const std::exception &e) {
        show(QString::fromUtf8(e.what()));
    });
}

// ---------------------------------------------------------------------------
// Pictures

namespace {

constexpr int pictureSize = 50;

QPixmap _cover(const QPixmap &source)
{
    // Scaled to cover the 50x50 square, then the centre is cut out: a 200x100 picture becomes
    // 100x50 and the square is taken from x 25.
    const QPixmap scaled = source.scaled(pictureSize, pictureSize, Qt::KeepAspectRatioByExpanding,
                                         Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - pictureSize) / 2, (scaled.height() - pictureSize) / 2, pictureSize,
                       pictureSize);
}

void _showFallback(QLabel *label, const QString &path)
{
    const QPixmap fallback(":/" + fallbackPicture);
    if (fallback.isNull()) {
        logLine("fetchImage - " + path + " - no fallback picture " + fallbackPicture);
        // Without the fallback picture the label is left empty.
        label->clear();
        return;
    }
    label->setPixmap(_cover(fallback));
}

void _show(QLabel *label, const QPixmap &picture, const QString &path)
{
    if (picture.isNull()) {
        _showFallback(label, path);
    } else {
        label->setPixmap(_cover(picture));
    }
}

} // namespace

QLabel *fetchImage(const QString &path, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(pictureSize, pictureSize);
    label->setAlignment(Qt::AlignCenter);
    label->setToolTip(path);
    // For a web path the picture arrives later; the label is returned at once.
    loadImageInto(label, path);
    return label;
}

QFuture<void> loadImageInto(QLabel *label, const QString &path)
{
    try {
        // Paths starting with assets come from resources, those starting with http from the web,
        // anything else from disk.
        if (path.startsWith(QLatin1String("assets"))) {
            const QPixmap picture(":/" + path);
            if (picture.isNull()) {
                // Thrown into the catch below, which logs it and shows the fallback.
                throw std::runtime_error("no such asset picture");
            }
            _show(label, picture, path);
        } else if (path.startsWith(QLatin1String("http"))) {
            // Through the program's one web client: the same time-out and size
            // limit as scores, so a picture can neither hang nor fill memory.
            QPointer<QLabel> target(label);
            // Only this branch returns a pending future; the others finish before returning.
            return httpGet(path).then([target, path](const WebAnswer &answer) {
                if (!target) {
                    return;
                }
                QPixmap picture;
                // Only a 200 answer is decoded; other statuses are not logged, and they or
                // undecodable data leave the picture null, which shows the fallback.
                if (answer.answered() && answer.status == 200) {
                    picture.loadFromData(answer.body);
                } else if (!answer.answered()) {
                    logLine("fetchImage - " + path + " - " + answer.errorText);
                }
                _show(target, picture, path);
            });
        } else if (QFileInfo::exists(path)) {
            _show(label, QPixmap(path), path);
        } else {
            _showFallback(label, path);
        }
    } catch (const std::exception &e) {
        logLine("fetchImage - " + path + " - " + QString::fromUtf8(e.what()));
        _showFallback(label, path);
    }
    return QtFuture::makeReadyFuture();
}

// The picture path is folderPath directly followed by img.png, with no separator added between
// them.
ListItem getListItem(const QString &label, const QString &folderPath) { return ListItem(label, folderPath + "img.png"); }

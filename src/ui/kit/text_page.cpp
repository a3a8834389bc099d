/*
 * Implements the shared display widgets: a read-only text view that reports short taps, icon rows
 * built from MenuLineElement buttons that can carry a highlight bar, and a spinner driven by an
 * endless animation. IconRow::setEntries rebuilds a fixed 500-pixel strip inside a scroll area on
 * each call. MenuLine and ButtonLine turn their item lists into icon and action pairs for it, so
 * elements() holds only the latest strip's entries. MenuLine marks the page shown by flagging one
 * element as current and clearing the others.
 */
#include "ui/kit/text_page.h"

#include "core/render/material_icons.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

const int rowWidth = 500;
const int iconSize = 32;
const int buttonSize = 44;
const int spaceBelowIcon = 8;
const QColor iconColor(0x21, 0x21, 0x21);

} // namespace

// ---------------------------------------------------------------- TextPage

TextPage::TextPage(const QString &text, QWidget *parent) : QTextEdit(parent), _text(text)
{
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No selection or cursor placement, so a click on the text serves only as a tap.
    setTextInteractionFlags(Qt::NoTextInteraction);
    document()->setDocumentMargin(16);
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(Qt::AlignJustify);
    option.setWrapMode(QTextOption::WordWrap);
    document()->setDefaultTextOption(option);
    setPlainText(text);
    viewport()->setCursor(Qt::ArrowCursor);
}

bool TextPage::viewportEvent(QEvent *event)
{
    // A drag that scrolls the text (touch or held mouse) is not a tap.
    if (event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            // Only a left press is remembered; other buttons pass to QTextEdit unchanged.
            _pressed = true;
            _pressedAt = mouse->position().toPoint();
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (_pressed && mouse->button() == Qt::LeftButton) {
            // Cleared before the distance test, so a drag also ends the press.
            _pressed = false;
            // Less than 8 px of combined horizontal and vertical movement is a tap: 3 right and 4
            // down (7) counts, 5 and 4 (9) does not. A tap is consumed, so QTextEdit never sees
            // that release.
            if ((mouse->position().toPoint() - _pressedAt).manhattanLength() < 8) {
                emit tapped();
                return true;
            }
        }
    }
    return QTextEdit::viewportEvent(event);
}

// ---------------------------------------------------------------- MenuLineElement

MenuLineElement::MenuLineElement(char16_t icon, std::function<void()> action, QWidget *parent)
    : QWidget(parent), _icon(icon), _button(new QToolButton(this))
{
    _button->setIcon(materialIcon(icon, iconColor, iconSize));
    _button->setIconSize(QSize(iconSize, iconSize));
    _button->setFixedSize(buttonSize, buttonSize);
    _button->setAutoRaise(true);
    _button->setFocusPolicy(Qt::TabFocus);
    // The action is captured by value, so an empty std::function can be passed; the click then
    // does nothing.
    connect(_button, &QToolButton::clicked, this, [action] {
        if (action) {
            action();
        }
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_button);
    column->addSpacing(spaceBelowIcon);
    // The element is the 44 px button plus 8 px below it (52 in all); paintEvent draws the current
    // bar in that space.
    setFixedSize(buttonSize, buttonSize + spaceBelowIcon);
}

void MenuLineElement::setCurrent(bool current)
{
    if (current == _current) {
        return;
    }
    _current = current;
    // The dynamic property is visible to style sheet selectors; update() repaints the bar.
    _button->setProperty("current", current);
    update();
}

void MenuLineElement::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!_current) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Highlight));
    const int barWidth = iconSize - 8;
    // The bar is 24 px wide (iconSize 32 minus 8) and 4 px high, starting 2 px under the button;
    // on a 44 px element it begins at x = 10.
    painter.drawRoundedRect(QRectF((width() - barWidth) / 2.0, buttonSize + 2, barWidth, 4), 2, 2);
}

// ---------------------------------------------------------------- IconRow, MenuLine, ButtonLine

IconRow::IconRow(QWidget *parent) : QWidget(parent), _scroll(new QScrollArea(this))
{
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _scroll->setWidgetResizable(false);
    _scroll->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_scroll);
}

void IconRow::setEntries(const QList<std::pair<char16_t, std::function<void()>>> &entries)
{
    // Only the list is cleared here; the old elements are deleted along with the old row when
    // setWidget replaces it.
    _elements.clear();
    auto *row = new QWidget;
    row->setAutoFillBackground(false);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Equal stretches between and around the entries spread them evenly.
    layout->addStretch(1);
    // n entries get n + 1 stretches of equal weight: for 5 entries, each gap is (500 - 5 * 44) /
    // 6, about 46.7 px.
    for (const auto &[icon, action] : entries) {
        auto *element = new MenuLineElement(icon, action, row);
        _elements.append(element);
        layout->addWidget(element);
        layout->addStretch(1);
    }
    // A fixed size, together with setWidgetResizable(false), keeps the strip 500 px wide, so a
    // narrower viewport shows the horizontal scroll bar.
    row->setFixedSize(rowWidth, buttonSize + spaceBelowIcon);
    _scroll->setWidget(row); // deletes the previous row
    _row = row;
    setMinimumHeight(buttonSize + spaceBelowIcon);
}

MenuLine::MenuLine(const QList<MenuItem> &items, QWidget *parent) : IconRow(parent), _items(items)
{
    QList<std::pair<char16_t, std::function<void()>>> entries;
    for (const MenuItem &item : items) {
        entries.append({item.icon, item.action});
    }
    setEntries(entries);
    // Buttons carry the page key so that they can be told apart (it is never shown).
    for (int i = 0; i < items.size(); ++i) {
        elements()[i]->button()->setObjectName(QStringLiteral("menu:") + items[i].label);
        // The accessible name carries the same label as the object name.
        elements()[i]->button()->setAccessibleName(items[i].label);
    }
}

void MenuLine::setCurrent(int index)
{
    const QList<MenuLineElement *> all = elements();
    for (int i = 0; i < all.size(); ++i) {
        // Every other element is cleared, so at most one is current; an index outside the list
        // clears them all.
        all[i]->setCurrent(i == index);
    }
}

int MenuLine::current() const
{
    const QList<MenuLineElement *> all = elements();
    for (int i = 0; i < all.size(); ++i) {
        if (all[i]->isCurrent()) {
            return i;
        }
    }
    return -1;
}

ButtonLine::ButtonLine(const QList<ButtonItem> &items, QWidget *parent) : IconRow(parent) { setItems(items); }

void ButtonLine::setItems(const QList<ButtonItem> &items)
{
    QList<std::pair<char16_t, std::function<void()>>> entries;
    for (const ButtonItem &item : items) {
        entries.append({item.icon, item.action});
    }
    // Each call rebuilds the whole row, so element pointers taken before it no longer refer to
    // live widgets.
    setEntries(entries);
}

// ---------------------------------------------------------------- ProgressIndicator

ProgressIndicator::ProgressIndicator(QWidget *parent) : QWidget(parent), _turn(new QVariantAnimation(this))
{
    _turn->setStartValue(0);
    _turn->setEndValue(360);
    _turn->setDuration(1200);
    // A loop count of -1 repeats forever; the animation runs only while the widget is shown.
    _turn->setLoopCount(-1);
    connect(_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The angle runs from 0 to 360 once every 1.2 seconds.
        _angle = value.toInt();
        update();
    });
    setFixedSize(sizeHint());
}

void ProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), 4);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Inset by 3 px so the 4 px round-capped pen stays inside the widget. The 270-degree arc
    // starts at -angle, so a growing angle turns it clockwise.
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    // Qt angles are in sixteenths of a degree, counter-clockwise.
    painter.drawArc(box, -_angle * 16, 270 * 16);
}

void ProgressIndicator::showEvent(QShowEvent *) { _turn->start(); }

void ProgressIndicator::hideEvent(QHideEvent *) { _turn->stop(); }

/*
 * Implements the selectable list of scores and the buttons shown on its selected row. The list
 * holds the items, the row buttons and an optional selected position. A private Rows widget inside
 * the scroll area reads them to paint only the rows in sight, to map heights to rows and to hold
 * the selected row's button line. Each call to setItems, setButtons or setSelectedIndex ends in
 * Rows::refresh, which rebuilds the button line and the height that sets the scroll range. Keys on
 * the list and clicks on Rows both go through setSelectedIndex and emit rowActivated.
 */
#include "ui/kit/lists.h"

#include "core/render/material_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>

#include <algorithm>

QWidget *ListRowButton::showButton(const ListItem &item, QWidget *parent) const
{
    auto *button = new QPushButton(label, parent);
    // The text colour follows the button's lightness. Pure red has lightness 127, below 140, so it
    // gets white text; a light grey gets black.
    const QColor text = color.lightness() < 140 ? Qt::white : Qt::black;
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; padding: 2px 8px; "
                                         "border: none; border-radius: 4px; }"
                                         "QPushButton:pressed { background-color: %3; }")
                              .arg(color.name(), text.name(), color.darker(130).name()));
    // The lambda holds its own copies of onPressed and the item, with the button as context, so
    // the connection ends when the button is deleted.
    QObject::connect(button, &QPushButton::clicked, button, [onPressed = onPressed, item] {
        if (onPressed) {
            onPressed(item);
        }
    });
    return button;
}

namespace {

const QColor selectedRowColor(0x60, 0x7d, 0x8b);

} // namespace

// The rows of a SelectableScrollableList, painted by one widget: a list of
// hundreds of scores is shown at once and only the rows in sight are drawn.
// The selected row alone holds widgets, its buttons.
class SelectableScrollableList::Rows : public QWidget {
public:
    // Made without a parent; setWidget in the list's constructor puts it inside the scroll area.
    explicit Rows(SelectableScrollableList *list) : QWidget(nullptr), _list(list)
    {
        setObjectName(QStringLiteral("rows"));
        // The black icon sits on white rows and the white one on the selected row's dark fill.
        _icons[0] = materialPixmap(MaterialIcons::queue_music, Qt::black, 24);
        _icons[1] = materialPixmap(MaterialIcons::queue_music, Qt::white, 24);
    }

    // Brings the rows up to date with the list's items, selection and buttons.
    void refresh()
    {
        if (_buttonLine) {
            // The old buttons may be the sender of the click that got us here.
            _buttonLine->hide();
            _buttonLine->deleteLater();
            _buttonLine = nullptr;
        }
        const int selected = _selected();
        // A button line exists only for a selected position inside the list with at least one
        // button; otherwise it stays null and rowButtons returns nullptr.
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
        // The top of the row one past the last is the full height, with the button line counted.
        // Three rows of 36 pixels with none selected give 108.
        setMinimumHeight(rowTop(int(_list->_items.size())));
        _placeButtons();
        // A child added to a widget that is already shown stays hidden until show, which comes
        // after placing so it appears in the right spot.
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
        // With row height 36, row 1 selected and a 33-pixel button height: y=80 gives 2, but the
        // rows below start at 105, so it becomes row 1. y=110 gives 2 + 5/36 = row 2.
        int index = y / _rowHeight();
        if (selected >= 0 && index > selected) {
            const int below = rowTop(selected + 1);
            index = y < below ? selected : selected + 1 + (y - below) / _rowHeight();
        }
        return index < _list->_items.size() ? index : -1;
    }

    int rowTop(int index) const
    {
        const int selected = _selected();
        int top = index * _rowHeight();
        // Rows below the selected one are pushed down by the button line's height.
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
        // The selected row's area takes in its button line.
        const int height = _rowHeight() + (index == _selected() ? _buttonsHeight() : 0);
        return QRect(0, rowTop(index), width(), height);
    }

    QWidget *buttonLine() const { return _buttonLine; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        const int count = int(_list->_items.size());
        // Drawing starts at the row under the top of the dirty area and stops once a row starts
        // below its bottom; a dirty area below the last row draws nothing.
        int first = rowAt(event->rect().top());
        if (first < 0) {
            return;
        }
        const int selected = _selected();
        const int lineHeight = _lineHeight();
        for (int i = first; i < count; ++i) {
            const QRect row = rowRect(i);
            if (row.top() > event->rect().bottom()) {
                break;
            }
            const bool chosen = i == selected;
            painter.fillRect(row, chosen ? selectedRowColor : QColor(Qt::white));
            // Two pixels of space above and below, four inside.
            const QRect line(row.left() + 4, row.top() + 2 + 4, row.width() - 8, lineHeight);
            const QPixmap &icon = _icons[chosen ? 1 : 0];
            // The size in device-independent pixels keeps the icon's place right on high-density
            // screens.
            const QSize iconSize = icon.deviceIndependentSize().toSize();
            painter.drawPixmap(line.left(), line.top() + (line.height() - iconSize.height()) / 2, icon);
            const QRect text = line.adjusted(iconSize.width() + 10, 0, 0, 0);
            painter.setPen(chosen ? Qt::white : Qt::black);
            // Long web addresses keep both ends in sight.
            painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                             fontMetrics().elidedText(_list->_items.at(i).label, Qt::ElideMiddle, text.width()));
        }
    }

    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip) {
            // The whole label of the row under the mouse.
            auto *help = static_cast<QHelpEvent *>(event);
            const int index = rowAt(help->pos().y());
            if (index >= 0) {
                // Given the row's area, the tip goes away once the mouse leaves that row. The
                // event is taken in both branches.
                QToolTip::showText(help->globalPos(), _list->_items.at(index).label, this, rowRect(index));
            } else {
                QToolTip::hideText();
            }
            return true;
        }
        return QWidget::event(event);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The button line is as wide as the rows, so it is laid out again on each resize.
        _placeButtons();
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        const int index = rowAt(event->position().toPoint().y());
        if (event->button() == Qt::LeftButton && index >= 0) {
            event->accept();
            // The list takes the focus so that later arrow keys and Enter reach its keyPressEvent;
            // other buttons and clicks below the rows go to QWidget.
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
            // Selecting an already selected row changes nothing, then the row is activated.
            _list->setSelectedIndex(index);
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
        // After setItems shrinks the list, the stored position may lie past the end; it is read as
        // -1 here but kept as it is.
        return index && *index >= 0 && *index < _list->_items.size() ? *index : -1;
    }

    // At least 24 pixels so the 24-pixel icon fits.
    int _lineHeight() const { return std::max(24, fontMetrics().height()); }
    int _rowHeight() const { return 2 + 4 + _lineHeight() + 4 + 2; }
    // Three pixels of space above the buttons.
    int _buttonsHeight() const { return _buttonLine ? 3 + _buttonLine->sizeHint().height() : 0; }

    void _placeButtons()
    {
        if (_buttonLine) {
            const int selected = _selected();
            // The line starts 3 pixels below the row's inner line. For row 1 with row height 36
            // that is 36 + 36 - 6 + 3 = 69.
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
    // Strong focus takes the keys by Tab and by click. The rows widget fills the view's width, and
    // the long labels are shortened, so no horizontal bar is needed.
    setFocusPolicy(Qt::StrongFocus);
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
            // With no selection or one past the end, Down starts before the first row and Up after
            // the last. With 5 rows, Down gives 0 and Up gives 4; the clamp holds the ends.
            const int from = _selectedIndex && *_selectedIndex < count ? *_selectedIndex : (step > 0 ? -1 : count);
            setSelectedIndex(std::clamp(from + step, 0, count - 1));
            const QRect chosen = rowRect(*_selectedIndex);
            // The vertical margin of half the row's height plus 2 brings the whole row, buttons
            // included, into view.
            ensureVisible(chosen.center().x(), chosen.center().y(), 0, chosen.height() / 2 + 2);
        }
        // Arrow keys are taken even on an empty list so the scroll area does not scroll.
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (_selectedIndex && *_selectedIndex < count) {
            event->accept();
            emit rowActivated(*_selectedIndex);
            return;
        }
        // Enter without a selected row goes on to QScrollArea.
        break;
    default:
        break;
    }
    QScrollArea::keyPressEvent(event);
}

void SelectableScrollableList::setItems(const QList<ListItem> &items)
{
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
    // An unchanged index, nullopt included, neither refreshes nor emits.
    if (index == _selectedIndex) {
        return;
    }
    _selectedIndex = index;
    _rows->refresh();
    emit selectedIndexChanged();
}

QWidget *SelectableScrollableList::rowsWidget() const { return _rows; }

QRect SelectableScrollableList::rowRect(int index) const { return _rows->rowRect(index); }

QWidget *SelectableScrollableList::rowButtons() const { return _rows->buttonLine(); }

// folderPath is joined as it is, so "music/" gives "music/img.png".
ListItem getListItem(const QString &label, const QString &folderPath) { return ListItem(label, folderPath + "img.png"); }

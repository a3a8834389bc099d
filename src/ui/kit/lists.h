#pragma once
// The selectable list of scores the pages share, and the buttons shown on its
// selected row.
#include "core/settings/settings.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QScrollArea>
#include <QString>
#include <functional>
#include <optional>

class QKeyEvent;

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

// The list item of a music source: the label and folderPath + "img.png".
ListItem getListItem(const QString &label, const QString &folderPath);

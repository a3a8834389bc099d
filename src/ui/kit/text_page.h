#pragma once
// Small display pieces shared by the shell and the pages: a scrolling page of
// plain text, the two rows of icons (the home page's menu, the note sheet's
// play buttons) and the circular progress indicator shown while waiting.
#include <QList>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>
#include <functional>

class QScrollArea;
class QVariantAnimation;

// Plain text, justified, in a vertically scrolling view with a 16 px margin.
class TextPage : public QTextEdit {
    Q_OBJECT
public:
    explicit TextPage(const QString &text, QWidget *parent = nullptr);
    QString text() const { return _text; }

signals:
    // A click on the text that did not drag it along.
    void tapped();

protected:
    bool viewportEvent(QEvent *event) override;

private:
    QString _text;
    QPoint _pressedAt;
    bool _pressed = false;
};

// An entry of the menu line; the label (the home page puts its page key here) is not shown.
struct MenuItem {
    char16_t icon;
    QString label;
    std::function<void()> action;
};

// An entry of a button line.
struct ButtonItem {
    char16_t icon;
    std::function<void()> action;
};

// The icon of one entry with 8 px of space below it; a click calls the action.
class MenuLineElement : public QWidget {
    Q_OBJECT
public:
    MenuLineElement(char16_t icon, std::function<void()> action, QWidget *parent = nullptr);
    QToolButton *button() const { return _button; }
    char16_t icon() const { return _icon; }
    // Marks the entry of the page shown: a bar in the space below its icon.
    void setCurrent(bool current);
    bool isCurrent() const { return _current; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char16_t _icon;
    QToolButton *_button;
    bool _current = false;
};

// A row 500 px wide whose entries are spread evenly; it scrolls sideways in a narrower window.
class IconRow : public QWidget {
    Q_OBJECT
public:
    explicit IconRow(QWidget *parent = nullptr);
    QScrollArea *scrollArea() const { return _scroll; }
    // The elements of the row, left to right.
    QList<MenuLineElement *> elements() const { return _elements; }

protected:
    void setEntries(const QList<std::pair<char16_t, std::function<void()>>> &entries);

private:
    QScrollArea *_scroll;
    QWidget *_row = nullptr;
    QList<MenuLineElement *> _elements;
};

class MenuLine : public IconRow {
    Q_OBJECT
public:
    explicit MenuLine(const QList<MenuItem> &items, QWidget *parent = nullptr);
    QList<MenuItem> items() const { return _items; }
    // Marks the entry at index as the page shown (-1: none), and no other.
    void setCurrent(int index);
    // The entry marked as the page shown; -1 when none.
    int current() const;

private:
    QList<MenuItem> _items;
};

class ButtonLine : public IconRow {
    Q_OBJECT
public:
    explicit ButtonLine(const QList<ButtonItem> &items, QWidget *parent = nullptr);
    // Replaces the buttons (the play button shows pause while playing).
    void setItems(const QList<ButtonItem> &items);
};

// A turning arc, shown while something is being read.
class ProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ProgressIndicator(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    QVariantAnimation *_turn;
    int _angle = 0;
};

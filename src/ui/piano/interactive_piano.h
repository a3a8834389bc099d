#pragma once
// A horizontally scrolling piano keyboard for a range of keys. Every key is a
// button that reports its position the moment the mouse goes down on it; the
// computer keyboard plays the octave from middle C (A S D F G H J K for the
// white keys, W E T Y U for the black ones). A key held down is drawn pressed.
#include "core/piano/note_range.h"

#include <QColor>
#include <QAbstractButton>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;
class QScrollBar;
class QVariantAnimation;

// One key: its position, a surface in its colour with square top and rounded bottom corners, and its name.
class PianoKey : public QAbstractButton {
    Q_OBJECT
public:
    PianoKey(const piano::NotePosition &position, double keyWidth, const QColor &color, QWidget *parent = nullptr);

    const piano::NotePosition position;
    const double keyWidth;

    // The colour the key shows once a colour change has run its 200 ms.
    QColor color() const { return _target; }
    // Changes the key's colour, animated.
    void setColor(const QColor &color);
    // The surface inside the key's rectangle (without the free space at the sides and the shadow).
    QRectF surface() const;
    // The label's text colour; middle C's label sits on a red circle (labelCircle() is then its colour).
    QColor labelColor() const;
    std::optional<QColor> labelCircle() const;
    // The box the label's text is centred in (inside the 2 px of free space), in key coordinates.
    QRectF labelBox() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QColor _shown;
    QColor _target;
    QVariantAnimation *_fade = nullptr;
};

class InteractivePiano : public QWidget {
    Q_OBJECT
public:
    explicit InteractivePiano(const piano::NoteRange &noteRange, QWidget *parent = nullptr);

    // Free space above and below the keys, and the scrollbar's band.
    static constexpr int spaceAbove = 2;
    static constexpr int spaceBelow = 10;
    static constexpr int scrollbarBand = 24;
    // Black keys cover this share of the keys' height.
    static constexpr double blackKeyHeightShare = 0.55;

    // Called with the key's position when a key goes down (mouse or computer keyboard).
    std::function<void(const piano::NotePosition &)> onNotePositionTapped;

    const piano::NoteRange &noteRange() const { return _noteRange; }
    // Builds the keys for another range; the same range leaves everything as it is.
    void setNoteRange(const piano::NoteRange &range);
    const QList<piano::NotePosition> &highlightedNotePositions() const { return _highlighted; }
    void setHighlightedNotePositions(const QList<piano::NotePosition> &positions);
    void setHighlightColor(const QColor &color);
    void setNaturalColor(const QColor &color);
    void setAccidentalColor(const QColor &color);
    // Builds the keys again at another width (a width of 0 or less is taken as 1).
    void setKeyWidth(double keyWidth);
    double keyWidth() const { return _keyWidth; }

    // The range cut where two white keys meet: C to E, F to B, and so on.
    const QList<QList<piano::NotePosition>> &noteGroups() const { return _noteGroups; }
    // The width the layout offered at its last run.
    double availableWidth() const { return _availableWidth; }
    // Whether the scrollbar is shown under the keys.
    bool scrollbarShown() const;
    QScrollArea *scrollArea() const { return _scroll; }
    QScrollBar *scrollControl() const;
    // The keys, low to high; nullptr for a position outside the range.
    const QList<PianoKey *> &keys() const { return _keys; }
    PianoKey *key(const piano::NotePosition &position) const;

    // The groups of a range's keys (as noteGroups()).
    static QList<QList<piano::NotePosition>> groupsOf(const piano::NoteRange &range);
    // The offset that puts the middle of middle C in the middle of the view; 0 without middle C or width.
    static double initialScrollOffset(const piano::NoteRange &range, double keyWidth, double availableWidth);
    // The computer keyboard's key for a position ("A" for C4, "W" for C♯4), "" when none plays it.
    static QString keyboardKeyFor(const piano::NotePosition &position);
    // The position a Qt key plays, if any.
    static std::optional<piano::NotePosition> positionForKeyboardKey(int qtKey);

signals:
    // The keyboard has painted its keys for the first time.
    void firstPainted();

protected:
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _buildKeys();
    void _layoutKeys();
    QColor _colorOf(const piano::NotePosition &position) const;
    void _recolour();
    void _tapped(const piano::NotePosition &position);
    void _releaseHeldKeys();

    piano::NoteRange _noteRange;
    QList<piano::NotePosition> _highlighted;
    QColor _highlightColor = Qt::red;
    QColor _naturalColor = Qt::white;
    QColor _accidentalColor = Qt::black;
    double _keyWidth = 70;
    QList<QList<piano::NotePosition>> _noteGroups;
    double _availableWidth = 0;
    bool _initialOffsetSet = false;
    bool _painted = false;
    QScrollArea *_scroll;
    QWidget *_keyboard;
    QList<PianoKey *> _keys;
    QList<PianoKey *> _heldByKeyboard;
};

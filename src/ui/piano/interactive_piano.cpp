#include "ui/piano/interactive_piano.h"

#include "core/dictionary/dictionary.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>

using piano::Accidental;
using piano::Note;
using piano::NotePosition;
using piano::NoteRange;

namespace {

constexpr int colourChangeMs = 200;
// Middle C's label circle.
const QColor middleCCircle = Qt::red;
// Laid over a key while it is held down.
const QColor pressedHighlight(128, 128, 128, 110);
const QColor scrollThumb(158, 158, 158);

// The computer keyboard's row of white keys from middle C, and the row above for the black keys.
struct KeyboardKey {
    int qtKey;
    const char *label;
    NotePosition position;
};
const std::array<KeyboardKey, 13> keyboardKeys{{
    {Qt::Key_A, "A", {Note::C, 4}},
    {Qt::Key_W, "W", {Note::C, 4, Accidental::sharp}},
    {Qt::Key_S, "S", {Note::D, 4}},
    {Qt::Key_E, "E", {Note::D, 4, Accidental::sharp}},
    {Qt::Key_D, "D", {Note::E, 4}},
    {Qt::Key_F, "F", {Note::F, 4}},
    {Qt::Key_T, "T", {Note::F, 4, Accidental::sharp}},
    {Qt::Key_G, "G", {Note::G, 4}},
    {Qt::Key_Y, "Y", {Note::G, 4, Accidental::sharp}},
    {Qt::Key_H, "H", {Note::A, 4}},
    {Qt::Key_U, "U", {Note::A, 4, Accidental::sharp}},
    {Qt::Key_J, "J", {Note::B, 4}},
    {Qt::Key_K, "K", {Note::C, 5}},
}};

// Free space on each side of a key: 2 px for white keys and 3 px for black keys at width 70.
double sideSpace(const NotePosition &p, double keyWidth)
{
    return std::ceil((p.isBlack() ? 0.04 : 0.02) * keyWidth);
}

// How far a key stands out of the keyboard: black keys cast a shadow on the white ones.
int elevation(const NotePosition &p) { return p.isBlack() ? 3 : 0; }

QColor mixed(const QColor &a, const QColor &b)
{
    return QColor::fromRgbF((a.redF() + b.redF()) / 2, (a.greenF() + b.greenF()) / 2, (a.blueF() + b.blueF()) / 2,
                            (a.alphaF() + b.alphaF()) / 2);
}

// Square top corners, bottom corners rounded with radius r.
QPainterPath keyShape(const QRectF &r, double radius)
{
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.topRight());
    path.lineTo(r.right(), r.bottom() - radius);
    path.quadTo(r.bottomRight(), QPointF(r.right() - radius, r.bottom()));
    path.lineTo(r.left() + radius, r.bottom());
    path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - radius));
    path.closeSubpath();
    return path;
}

QFont labelFont(double keyWidth)
{
    QFont font;
    // A pixel size: the label keeps its size whatever the desktop's text scale is.
    font.setPixelSize(std::max(1, int(std::lround(keyWidth / 3.5))));
    return font;
}

} // namespace

// ---------------------------------------------------------------- PianoKey

PianoKey::PianoKey(const NotePosition &position, double keyWidth, const QColor &color, QWidget *parent)
    : QAbstractButton(parent), position(position), keyWidth(keyWidth), _shown(color), _target(color)
{
    setObjectName(QStringLiteral("key:") + position.name());
    setText(position.name());
    setAccessibleName(position.name());
    setAccessibleDescription(position.name());
    const QString keyboardKey = InteractivePiano::keyboardKeyFor(position);
    setToolTip(keyboardKey.isEmpty() ? position.name()
                                     : shownText(TextKey::pianoKeyTip).arg(position.name(), keyboardKey));
    // The keyboard's focus stays on the piano, so the computer keys keep playing after a click.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
}

void PianoKey::setColor(const QColor &color)
{
    if (color == _target) {
        return;
    }
    _target = color;
    if (!isVisible()) {
        _shown = color;
        return;
    }
    if (!_fade) {
        _fade = new QVariantAnimation(this);
        _fade->setDuration(colourChangeMs);
        connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            _shown = value.value<QColor>();
            update();
        });
    }
    _fade->stop();
    _fade->setStartValue(_shown);
    _fade->setEndValue(color);
    _fade->start();
}

QRectF PianoKey::surface() const
{
    const double side = sideSpace(position, keyWidth);
    return QRectF(side, 0, std::max(0.0, width() - 2 * side), std::max(0, height() - elevation(position)));
}

QColor PianoKey::labelColor() const
{
    if (position.isBlack() || position == NotePosition::middleC()) {
        return Qt::white;
    }
    return Qt::black;
}

std::optional<QColor> PianoKey::labelCircle() const
{
    if (position == NotePosition::middleC()) {
        return middleCCircle;
    }
    return std::nullopt;
}

QRectF PianoKey::labelBox() const
{
    const QFontMetricsF metrics(labelFont(keyWidth));
    const QRectF key = surface();
    const double w = metrics.horizontalAdvance(text()) + 4;
    const double h = metrics.height() + 4;
    const double bottom = key.bottom() - keyWidth / 3;
    return QRectF(key.center().x() - w / 2, bottom - h, w, h);
}

void PianoKey::resizeEvent(QResizeEvent *)
{
    // Only the key's own surface (and its shadow below) takes the mouse: a press just beside a black
    // key's surface belongs to the white key under it.
    const double side = sideSpace(position, keyWidth);
    setMask(QRegion(QRectF(side, 0, std::max(0.0, width() - 2 * side), height()).toAlignedRect()));
}

void PianoKey::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF key = surface();
    const QPainterPath shape = keyShape(key, 0.2 * keyWidth);
    painter.setPen(Qt::NoPen);
    for (int i = elevation(position); i > 0; --i) {
        painter.setBrush(QColor(0, 0, 0, 60));
        painter.drawPath(shape.translated(0, i));
    }
    painter.setBrush(_shown);
    painter.drawPath(shape);
    if (isDown()) {
        painter.setBrush(pressedHighlight);
        painter.drawPath(shape);
    }

    const QRectF box = labelBox();
    if (const auto circle = labelCircle()) {
        // A little wider than the label, so the letter and digit sit inside the round.
        const double d = std::max(box.width(), box.height()) + 4;
        painter.setBrush(*circle);
        painter.drawEllipse(box.center(), d / 2, d / 2);
    }
    painter.setFont(labelFont(keyWidth));
    painter.setPen(labelColor());
    painter.drawText(box, Qt::AlignCenter, text());
}

// ---------------------------------------------------------------- InteractivePiano

InteractivePiano::InteractivePiano(const NoteRange &noteRange, QWidget *parent)
    : QWidget(parent), _noteRange(noteRange), _noteGroups(groupsOf(noteRange)), _scroll(new QScrollArea(this)),
      _keyboard(new QWidget)
{
    setObjectName(QStringLiteral("interactivePiano"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::Base, Qt::black);
    setPalette(black);

    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(false);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->setPalette(black);
    _scroll->viewport()->setPalette(black);
    _scroll->viewport()->setAutoFillBackground(true);
    _keyboard->setPalette(black);
    _keyboard->setAutoFillBackground(true);
    _scroll->setWidget(_keyboard);
    _scroll->viewport()->installEventFilter(this);
    QScrollBar *bar = _scroll->horizontalScrollBar();
    bar->setFocusPolicy(Qt::NoFocus);
    // A round mid-grey thumb, 16 px thick, on the black band under the keys.
    bar->setStyleSheet(QStringLiteral("QScrollBar:horizontal { background: black; height: %1px; margin: 4px 0px; border: none; }"
                                      "QScrollBar::handle:horizontal { background: %2; min-width: 32px; border-radius: 8px; }"
                                      "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; border: none; background: none; }"
                                      "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }")
                           .arg(scrollbarBand)
                           .arg(scrollThumb.name()));
    _buildKeys();
}

QScrollBar *InteractivePiano::scrollControl() const { return _scroll->horizontalScrollBar(); }

bool InteractivePiano::scrollbarShown() const
{
    return _scroll->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
}

QList<QList<NotePosition>> InteractivePiano::groupsOf(const NoteRange &range)
{
    QList<QList<NotePosition>> groups;
    const QList<NotePosition> &all = range.allPositions;
    for (qsizetype i = 0; i < all.size(); ++i) {
        // Where two white keys meet (E-F, B-C) no black key lies between them: a new group begins.
        const bool startsGroup = i == 0 || (!all[i].isBlack() && !all[i - 1].isBlack());
        if (startsGroup) {
            groups.append(QList<NotePosition>());
        }
        groups.last().append(all[i]);
    }
    return groups;
}

double InteractivePiano::initialScrollOffset(const NoteRange &range, double keyWidth, double availableWidth)
{
    const qsizetype i = range.naturalPositions.indexOf(NotePosition::middleC());
    if (i < 0 || keyWidth <= 0 || availableWidth <= 0) {
        return 0;
    }
    return double(i) * keyWidth + keyWidth / 2 - availableWidth / 2;
}

QString InteractivePiano::keyboardKeyFor(const NotePosition &position)
{
    for (const KeyboardKey &k : keyboardKeys) {
        if (k.position == position) {
            return QString::fromLatin1(k.label);
        }
    }
    return {};
}

std::optional<NotePosition> InteractivePiano::positionForKeyboardKey(int qtKey)
{
    for (const KeyboardKey &k : keyboardKeys) {
        if (k.qtKey == qtKey) {
            return k.position;
        }
    }
    return std::nullopt;
}

PianoKey *InteractivePiano::key(const NotePosition &position) const
{
    for (PianoKey *k : _keys) {
        if (k->position == position) {
            return k;
        }
    }
    return nullptr;
}

void InteractivePiano::setNoteRange(const NoteRange &range)
{
    if (range == _noteRange) {
        return;
    }
    _noteRange = range;
    _noteGroups = groupsOf(range);
    _buildKeys();
    _layoutKeys();
}

void InteractivePiano::setHighlightedNotePositions(const QList<NotePosition> &positions)
{
    _highlighted = positions;
    _recolour();
}

void InteractivePiano::setHighlightColor(const QColor &color)
{
    _highlightColor = color;
    _recolour();
}

void InteractivePiano::setNaturalColor(const QColor &color)
{
    _naturalColor = color;
    _recolour();
}

void InteractivePiano::setAccidentalColor(const QColor &color)
{
    _accidentalColor = color;
    _recolour();
}

void InteractivePiano::setKeyWidth(double keyWidth)
{
    keyWidth = std::isfinite(keyWidth) ? std::max(1.0, keyWidth) : 70.0;
    if (keyWidth == _keyWidth) {
        return;
    }
    _keyWidth = keyWidth;
    _buildKeys();
    _layoutKeys();
}

QColor InteractivePiano::_colorOf(const NotePosition &position) const
{
    const QColor base = position.isBlack() ? _accidentalColor : _naturalColor;
    return _highlighted.contains(position) ? mixed(base, _highlightColor) : base;
}

void InteractivePiano::_recolour()
{
    for (PianoKey *k : _keys) {
        k->setColor(_colorOf(k->position));
    }
}

void InteractivePiano::_buildKeys()
{
    _heldByKeyboard.clear();
    qDeleteAll(_keys);
    _keys.clear();
    // White keys first, so that every black key lies above them.
    QList<PianoKey *> black;
    for (const NotePosition &p : _noteRange.allPositions) {
        auto *k = new PianoKey(p, _keyWidth, _colorOf(p), _keyboard);
        k->installEventFilter(this);
        connect(k, &QAbstractButton::pressed, this, [this, p] { _tapped(p); });
        _keys.append(k);
        if (p.isBlack()) {
            black.append(k);
        }
        k->show();
    }
    for (PianoKey *k : black) {
        k->raise();
    }
}

void InteractivePiano::_layoutKeys()
{
    _availableWidth = width();
    const double whiteWidth = double(_noteRange.naturalPositions.size()) * _keyWidth;
    const bool bar = whiteWidth > _availableWidth;
    const int areaHeight = std::max(0, height() - spaceAbove - spaceBelow);
    const int keysHeight = std::max(0, areaHeight - (bar ? scrollbarBand : 0));
    const int contentWidth = int(std::ceil(whiteWidth));
    _scroll->setHorizontalScrollBarPolicy(bar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    _scroll->setGeometry(0, spaceAbove, width(), areaHeight);
    _keyboard->setFixedSize(contentWidth, keysHeight);

    // Each group is a row of white keys with its black keys over the top part, shifted by half a key.
    const int blackHeight = int(std::lround(blackKeyHeightShare * keysHeight));
    const int w = int(std::lround(_keyWidth));
    double groupLeft = 0;
    qsizetype index = 0;
    for (const QList<NotePosition> &group : _noteGroups) {
        int white = 0, black = 0;
        for (const NotePosition &p : group) {
            PianoKey *k = _keys.value(index++);
            if (!k) {
                continue;
            }
            if (p.isBlack()) {
                const double x = groupLeft + _keyWidth / 2 + 0.02 * _keyWidth + black * _keyWidth;
                k->setGeometry(int(std::lround(x)), 0, w, blackHeight);
                ++black;
            } else {
                k->setGeometry(int(std::lround(groupLeft + white * _keyWidth)), 0, w, keysHeight);
                ++white;
            }
        }
        groupLeft += white * _keyWidth;
    }

    // The first layout the singer sees; one made before (at a size the widget had before it was
    // placed) would centre middle C in a view of the wrong width.
    if (!_initialOffsetSet && _availableWidth > 0 && isVisible()) {
        _initialOffsetSet = true;
        // The scroll area learns the new sizes only when it is shown; the range is known already.
        QScrollBar *control = scrollControl();
        control->setRange(0, std::max(0, contentWidth - width()));
        const double offset = initialScrollOffset(_noteRange, _keyWidth, _availableWidth);
        control->setValue(int(std::lround(std::max(0.0, offset))));
    }
}

void InteractivePiano::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _layoutKeys();
}

void InteractivePiano::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!_initialOffsetSet) {
        _layoutKeys();
    }
}

void InteractivePiano::_tapped(const NotePosition &position)
{
    if (onNotePositionTapped) {
        onNotePositionTapped(position);
    }
}

void InteractivePiano::keyPressEvent(QKeyEvent *event)
{
    const auto position = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)
                              ? std::nullopt
                              : positionForKeyboardKey(event->key());
    PianoKey *k = position ? key(*position) : nullptr;
    if (!k) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // A held computer key repeats its press; the piano key sounds once, as a held piano key does.
    if (event->isAutoRepeat() || _heldByKeyboard.contains(k)) {
        return;
    }
    _heldByKeyboard.append(k);
    k->setDown(true);
    _scroll->ensureWidgetVisible(k, 0, 0);
    _tapped(k->position);
}

void InteractivePiano::keyReleaseEvent(QKeyEvent *event)
{
    const auto position = positionForKeyboardKey(event->key());
    PianoKey *k = position ? key(*position) : nullptr;
    if (!k) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    if (event->isAutoRepeat()) {
        return;
    }
    _heldByKeyboard.removeAll(k);
    k->setDown(false);
}

void InteractivePiano::focusOutEvent(QFocusEvent *event)
{
    // The release of a key held while the focus went elsewhere never arrives here.
    _releaseHeldKeys();
    QWidget::focusOutEvent(event);
}

void InteractivePiano::_releaseHeldKeys()
{
    for (PianoKey *k : std::as_const(_heldByKeyboard)) {
        k->setDown(false);
    }
    _heldByKeyboard.clear();
}

bool InteractivePiano::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _scroll->viewport() && event->type() == QEvent::Wheel && scrollbarShown()) {
        // The keyboard only scrolls sideways: a mouse's ordinary wheel moves it too.
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->angleDelta().x() == 0) {
            QCoreApplication::sendEvent(scrollControl(), wheel);
            return true;
        }
    }
    if (event->type() == QEvent::Paint && !_painted) {
        _painted = true;
        // Reported once the whole paint pass (all keys) is done.
        QTimer::singleShot(0, this, [this] { emit firstPainted(); });
    }
    return QWidget::eventFilter(watched, event);
}

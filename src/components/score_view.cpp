/*
 * Shows a score as a fixed column of clefs and signatures beside a horizontally scrolled area of
 * measures, with a thin red line widget marking the play position. ScoreView lays these out in
 * rebuild from the available width and the score's view parameters, and places optional sound-icon
 * buttons. It moves the scroll position and the line with animations when playback reports a
 * measure or the user steps between measures. The scrolled content keeps its painter's drawing in
 * an image keyed by the measure window, size and pixel ratio. The global scoreRepaintNeeded flag,
 * set when the window moves or the score changes, lets the content ask for a repaint.
 */
#include "score_view.h"

#include "logging.h"
#include "playback.h"
#include "settings.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QIcon>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <memory>

// Nothing has been painted yet, so the first paint must happen.
bool scoreRepaintNeeded = true;

// The three icons of a part follow its voice group. With groups {true,false,true,false}, an alt
// part gets all three off, and an sa part gets {true,false,false}: the first follows soprano, the
// other two follow alt. Instrumental parts get all three off.
std::array<bool, 3> soundIconFlagsFor(Instrument instrument, const std::array<bool, 4> &g)
{
    switch (instrument) {
    case Instrument::soprano:
        return {g[0], g[0], g[0]};
    case Instrument::alt:
        return {g[1], g[1], g[1]};
    case Instrument::tenor:
        return {g[2], g[2], g[2]};
    case Instrument::basso:
        return {g[3], g[3], g[3]};
    case Instrument::solo:
        return {g[0], g[0], g[0]};
    case Instrument::sa:
        return {g[0], g[1], g[1]};
    case Instrument::tb:
        return {g[2], g[3], g[3]};
    case Instrument::instrumental:
        break;
    }
    return {false, false, false};
}

// ---------------------------------------------------------------- the pieces

// The fixed column; its painter is made anew for every paint.
class ScoreViewFixedColumn : public QWidget {
public:
    // Holds references, so the score and the images must outlive the widget.
    ScoreViewFixedColumn(Score &score, const PreloadedCanvasElements &images, QWidget *parent)
        : QWidget(parent), score(score), images(images)
    {
        // paintEvent fills the whole rect itself, so Qt need not clear the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        QPainterCanvas canvas(p);
        ScoreNoScrollPartPainter painter(score, images);
        painter.paint(canvas, QSizeF(width(), height()));
    }

private:
    Score &score;
    const PreloadedCanvasElements &images;
};

// The play line: a red bar 2 px wide, moved as a widget of its own so that a
// move repaints only the strips it leaves and enters.
class ScoreViewLine : public QWidget {
public:
    explicit ScoreViewLine(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Mouse events pass through the line to the content under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::red);
    }
};

// The scrolling area. What the painter draws is kept in an image and redrawn
// only when the window of measures (or the size, or the images) has changed;
// every other paint, such as the strip the moving line uncovers, is a copy.
class ScoreViewContent : public QWidget {
public:
    ScoreViewContent(Score &score, const PreloadedCanvasElements &images, QWidget *parent)
        : QWidget(parent), score(score), images(images)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void setScrollPainter(std::unique_ptr<ScoreScrollPartPainter> p) { scrollPainter = std::move(p); }
    void invalidate()
    {
        // Clearing valid forces the next paint to redraw the kept image even when the key has not
        // changed, for example when a new image has arrived.
        valid = false;
        update();
    }
    // Redraws the kept image when the window has moved.
    void windowMayHaveMoved()
    {
        // Only schedules a paint. Whether the kept image is redrawn is decided in _ensureCache by
        // comparing keys.
        if (scoreRepaintNeeded) {
            update();
        }
    }

    // Counts redraws of the kept image, not paints; scorePaintCount reports it.
    int paintCount = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        const QRect exposed = event->rect();
        p.fillRect(exposed, Qt::white);
        if (!scrollPainter) {
            return;
        }
        _ensureCache();
        // The kept image can be narrower than the widget, so only the overlap with it is copied.
        const QRect cacheRect(0, 0, cacheWidth, height());
        const QRect fromCache = exposed.intersected(cacheRect);
        if (!fromCache.isEmpty()) {
            const qreal dpr = cache.devicePixelRatio();
            // The image is in device pixels, so the source is scaled by dpr: at dpr 2, a strip 10
            // px wide copies 20 image pixels.
            const QRectF source(fromCache.x() * dpr, fromCache.y() * dpr, fromCache.width() * dpr,
                                fromCache.height() * dpr);
            p.drawImage(QRectF(fromCache), cache, source);
        }
        if (exposed.right() >= cacheWidth) {
            // Past the painted measures only the staves run on.
            QPainterCanvas canvas(p);
            for (const auto &part : score.parts) {
                // Each staff's top comes from its partIndex: the top margin, plus the index times
                // the staff height and the gap between parts.
                const double top = topMargin + part->partIndex * (staffHeight + score.distanceBetweenParts);
                _drawStaffLines(canvas, std::max(exposed.left(), cacheWidth), top, exposed.right() + 1);
            }
        }
    }

private:
    // Everything the drawn image depends on: the measure window, its start position, the widget
    // size and the pixel ratio.
    struct Key {
        int start = -1, end = -1;
        double viewStart = 0;
        QSize size;
        qreal dpr = 0;
        bool operator==(const Key &) const = default;
    };

    void _ensureCache()
    {
        const ScoreCurrentParameters &par = score.parameters();
        const qreal dpr = devicePixelRatioF();
        const Key key{par.viewStartMeasureIndex, par.viewEndMeasureIndex, par.currentViewStartPosition(), size(),
                      dpr};
        if (valid && key == cachedKey) {
            return;
        }
        // The painted window ends at its last measure; a little more room keeps
        // texts that run past the last bar line.
        double end = 0;
        if (!score.parts.empty()) {
            // Measured from the window's start position, so end is the width that the shown
            // measures take.
            end = score.parts.front()->measureEndPos(par.viewEndMeasureIndex) - par.currentViewStartPosition();
        }
        const int maxDevice = 16000;
        // The 80 px of room is added, then the width is capped at the widget width and at 16000
        // device pixels. At dpr 2 the cap is 8000 logical px; end 1234.2 gives 1235 + 80 = 1315.
        // The lower bound of 1 keeps the image non-empty.
        cacheWidth = std::clamp(int(std::ceil(end)) + 80, 1, std::min(width(), int(maxDevice / dpr)));
        cache = QImage(QSize(int(std::ceil(cacheWidth * dpr)), int(std::ceil(height() * dpr))),
                       QImage::Format_ARGB32_Premultiplied);
        cache.setDevicePixelRatio(dpr);
        cache.fill(Qt::white);
        {
            // The painter lives in its own scope, so painting on the image ends before the image
            // is used.
            QPainter p(&cache);
            QPainterCanvas canvas(p);
            scrollPainter->paint(canvas, QSizeF(cacheWidth, height()));
        }
        ++paintCount;
        cachedKey = key;
        valid = true;
    }

    Score &score;
    const PreloadedCanvasElements &images;
    std::unique_ptr<ScoreScrollPartPainter> scrollPainter;
    QImage cache;
    int cacheWidth = 0;
    Key cachedKey;
    bool valid = false;
};

// ---------------------------------------------------------------- the view

ScoreView::ScoreView(Score &s, const PreloadedCanvasElements &images, double width, bool showIcons,
                     QWidget *parent)
    : QWidget(parent),
      score(s),
      preloadedCanvasElements(images),
      currPar(s.parameters()),
      availableWidth(width),
      soundIconsShown(showIcons),
      verticalLineControl(this)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    fixedColumn = new ScoreViewFixedColumn(score, images, this);
    scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content keeps its own size (the whole score width), so the scroll offset is in the
    // content's own coordinates.
    scroll->setWidgetResizable(false);
    scroll->viewport()->setAutoFillBackground(true);
    scroll->viewport()->setPalette(pal);
    content = new ScoreViewContent(score, images, nullptr);
    scroll->setWidget(content);
    // The line is a child of the content, so it scrolls together with the music.
    line = new ScoreViewLine(content);

    scrollAnim = new QVariantAnimation(this);
    scrollAnim->setEasingCurve(QEasingCurve::Linear);
    // Animated values are doubles and are rounded to the nearest scroll-bar step.
    connect(scrollAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { scroll->horizontalScrollBar()->setValue(int(std::lround(v.toDouble()))); });

    // Images arrive one by one after start; each one is drawn as it comes.
    connect(&images, &PreloadedCanvasElements::imageLoaded, this, [this] {
        content->invalidate();
        fixedColumn->update();
    });

    rebuild();
    resetViewPosition();
}

ScoreView::~ScoreView()
{
    isPlaying = false;
    scrollAnim->stop();
    verticalLineControl.dispose();
}

double ScoreView::viewHeight() const
{
    const double n = double(score.parts.size());
    // Example: 4 parts give 4 staff heights, plus the top margin, plus 4 gaps between parts.
    return staffHeight * n + topMargin + score.distanceBetweenParts * n;
}

void ScoreView::rebuild()
{
    const double wCS = widthClefAndSignatures(score);
    const double h = viewHeight();
    const int hi = int(std::ceil(h));
    // The scrolled area gets the width left after the fixed column, never less than 1.
    const double viewPortWidth = std::max(1.0, availableWidth - wCS);
    // The view-port parameters are computed only when there are parts and a size per division.
    // Otherwise only the width is stored.
    if (!score.parts.empty() && currPar.sizePerDivision > 0) {
        currPar.initViewPortParameters(viewPortWidth);
    } else {
        currPar.viewPortWidth = viewPortWidth;
    }
    setFixedSize(int(std::ceil(availableWidth)), hi);

    fixedColumn->setGeometry(0, 0, int(std::ceil(wCS)), hi);
    fixedColumn->update();
    scroll->setGeometry(int(std::ceil(wCS)), 0, int(std::floor(viewPortWidth)), hi);
    drawScrollableScore(score.width, h);
    placeSoundIconColumns(wCS, h);
    _placeLine();
}

void ScoreView::drawScrollableScore(double w, double h)
{
    isDrawing = true;
    try {
        content->setScrollPainter(std::make_unique<ScoreScrollPartPainter>(score, preloadedCanvasElements));
        // Sizes are kept at least 1 px.
        content->resize(std::max(1, int(std::ceil(w))), std::max(1, int(std::ceil(h))));
        line->resize(2, std::max(1, int(std::ceil(h))));
        content->windowMayHaveMoved();
        isDrawing = false;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("drawScrollableScore : ") + QString::fromUtf8(e.what()));
    }
}

void ScoreView::placeSoundIconColumns(double left, double h)
{
    // The icon layer is rebuilt every time: the old layer and its buttons are deleted first.
    delete iconLayer;
    iconLayer = nullptr;
    if (!soundIconsShown) {
        return;
    }
    iconLayer = new QWidget(this);
    // The icons sit in a strip 30 px wide that starts 35 px left of the fixed column's right edge.
    iconLayer->setGeometry(int(std::lround(left - 35)), 0, 30, int(std::ceil(h)));
    for (auto &partPtr : score.parts) {
        Part *part = partPtr.get();
        for (int k = 0; k < 3; ++k) {
            auto *button = new QToolButton(iconLayer);
            const bool on = part->soundIconColumn.flags[size_t(k)];
            button->setObjectName(QStringLiteral("soundIcon_%1_%2").arg(part->partIndex).arg(k + 1));
            button->setIcon(QIcon(QStringLiteral(":/assets/icons/%1%2.png")
                                      .arg(on ? QStringLiteral("sound") : QStringLiteral("nosound"))
                                      .arg(k + 1)));
            button->setIconSize(QSize(26, 26));
            button->setAutoRaise(true);
            button->setCheckable(true);
            button->setChecked(on);
            // Each part's three buttons stand 30 px apart, the first 24 px above the part's
            // vertPos.
            button->setGeometry(0, int(std::lround(part->vertPos - 24 + 30 * k)), 30, 30);
            connect(button, &QAbstractButton::clicked, this, [this, part, k] {
                part->soundIconColumn.flags[size_t(k)] = !part->soundIconColumn.flags[size_t(k)];
                emit soundIconsChanged();
                // Rebuilding deletes this button; let the click finish first.
                QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
            });
        }
    }
    iconLayer->show();
    iconLayer->raise();
}

void ScoreView::applyPresetPiano(const std::array<bool, 4> &groupPiano)
{
    for (auto &part : score.parts) {
        part->soundIconColumn.flags = soundIconFlagsFor(part->instrument, groupPiano);
    }
    rebuild();
}

void ScoreView::applyPreset(const Preset &preset)
{
    std::array<bool, 4> groups{false, false, false, false};
    // At most the first four instruments are read. Groups without an instrument stay off.
    for (int i = 0; i < 4 && i < preset.instruments.size(); ++i) {
        groups[size_t(i)] = preset.instruments[i].piano;
    }
    applyPresetPiano(groups);
}

void ScoreView::setShowSoundIcons(bool show)
{
    soundIconsShown = show;
    rebuild();
}

void ScoreView::setAvailableWidth(double width)
{
    availableWidth = width;
    rebuild();
}

void ScoreView::scoreChanged()
{
    // Set before rebuild, so the content asks for a repaint of the changed score.
    scoreRepaintNeeded = true;
    content->invalidate();
    rebuild();
    resetViewPosition();
}

void ScoreView::_placeLine()
{
    // The line's x in the content is the current line position, rounded.
    line->move(int(std::lround(currPar.currentLinePosition())), 0);
    line->raise();
}

int ScoreView::scrollOffset() const { return scroll->horizontalScrollBar()->value(); }
int ScoreView::lineX() const { return line->x(); }
int ScoreView::scorePaintCount() const { return content->paintCount; }
QWidget *ScoreView::lineWidget() const { return line; }

void ScoreView::resetViewPosition()
{
    scrollAnim->stop();
    // Jumps to the current window start without animating.
    scroll->horizontalScrollBar()->setValue(int(std::lround(currPar.currentViewPortStartPosition())));
}

void ScoreView::_animateScorePosition(int ms)
{
    scrollAnim->stop();
    const double from = scroll->horizontalScrollBar()->value();
    const double to = currPar.targetViewPortStartPosition();
    // With no time or no distance, the scroll bar is set at once.
    if (ms <= 0 || from == to) {
        scroll->horizontalScrollBar()->setValue(int(std::lround(to)));
        return;
    }
    scrollAnim->setDuration(ms);
    scrollAnim->setStartValue(from);
    scrollAnim->setEndValue(to);
    scrollAnim->start();
}

void ScoreView::_animateVerticalLinePosition(int ms)
{
    // Each animated value is stored in currPar before the line is placed, so currentLinePosition
    // always matches what is shown.
    verticalLineControl.move(
        ms,
        [this](double v) {
            currPar.setCurrentLinePosition(v);
            _placeLine();
            emit lineMoved(v);
        },
        currPar.currentLinePosition(), currPar.targetLinePosition());
}

void ScoreView::_moveCurrentPositionToMeasure(int index, int ms)
{
    try {
        // The throw is caught below and logged, so nothing moves for a score without measures.
        if (score.parts.empty() || score.parts.front()->measures.empty()) {
            throw std::runtime_error("the score has no measures");
        }
        currPar.targetMeasureIndex = index;
        // The flag is decided by comparing the current measure with the target measure.
        scoreRepaintNeeded = currPar.viewRebuildNeeded(currPar.currentMeasureIndex, index);
        if (scoreRepaintNeeded) {
            // The window moved, so the same line stands at another x of the area.
            content->windowMayHaveMoved();
            // After the window moves, the scroll starts again from the window's start, and the
            // animation then runs to the target from there.
            resetViewPosition();
        }
        _animateScorePosition(ms);
        _animateVerticalLinePosition(ms);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("_moveCurrentPositionToMeasure - error - ") + QString::fromUtf8(e.what()));
    }
}

void ScoreView::attachSoundPlayer(SoundPlayer &soundPlayer)
{
    // Only the first call attaches a player; later calls are ignored.
    if (_playback) {
        return;
    }
    _playback = new Playback(score, soundPlayer, this);
    connect(_playback, &Playback::playStarted, this, [this] {
        verticalLineControl.resetAnimation();
        resetViewPosition();
    });
    connect(_playback, &Playback::measureStarted, this, [this](int index, int lengthMs, int startsInMs) {
        // The line sets off when the measure is heard, not when it is handed to the engine ahead of time.
        const int serial = _moveSerial;
        QTimer::singleShot(startsInMs, Qt::PreciseTimer, this, [this, serial, index, lengthMs] {
            if (serial == _moveSerial) {
                // index + 1: the line runs to the next measure's start over lengthMs, crossing the
                // measure while it sounds.
                _moveCurrentPositionToMeasure(index + 1, lengthMs);
            }
        });
    });
    connect(_playback, &Playback::moveToMeasure, this, &ScoreView::movePositionsToMeasure);
    connect(_playback, &Playback::playingChanged, this, [this](bool playing) {
        isPlaying = playing;
        emit playingChanged(playing);
    });
    connect(_playback, &Playback::ended, this, &ScoreView::playbackEnded);
}

void ScoreView::playMusic(const Preset &preset)
{
    if (_playback) {
        _playback->playMusic(preset);
    }
}

void ScoreView::pauseMusic()
{
    if (_playback) {
        _playback->pauseMusic();
    }
}

void ScoreView::skipMeasures()
{
    if (_playback) {
        _playback->skipMeasures();
    }
}

void ScoreView::movePositionsToMeasure(int index)
{
    // Raising the serial cancels any measure moves whose timers are still waiting.
    ++_moveSerial;
    if (_playback) {
        _playback->stopPlaying();
    }
    isPlaying = false;
    _moveCurrentPositionToMeasure(index, 1000);
    // Set only after the move has begun, since _moveCurrentPositionToMeasure compares the old
    // currentMeasureIndex with index to decide whether the window moves.
    currPar.currentMeasureIndex = index;
    currPar.targetMeasureIndex = index;
}

static int lastMeasureIndex(const Score &score)
{
    // Gives -1 with no parts and with no measures, so moveLineForward never moves and
    // moveLineToEnd does nothing.
    return score.parts.empty() ? -1 : int(score.parts.front()->measures.size()) - 1;
}

void ScoreView::moveLineToStart() { movePositionsToMeasure(0); }

void ScoreView::moveLineBackward()
{
    if (currPar.currentMeasureIndex > 0) {
        movePositionsToMeasure(currPar.currentMeasureIndex - 1);
    }
}

void ScoreView::moveLineForward()
{
    if (currPar.currentMeasureIndex < lastMeasureIndex(score)) {
        movePositionsToMeasure(currPar.currentMeasureIndex + 1);
    }
}

void ScoreView::moveLineToEnd()
{
    const int last = lastMeasureIndex(score);
    if (last >= 0) {
        movePositionsToMeasure(last);
    }
}

#include "ui/view/score_view.h"

#include "core/base/logging.h"
#include "core/audio/playback/playback.h"
#include "core/layout/timing.h"
#include "core/render/sung_line.h"
#include "core/render/score_image.h"
#include "core/settings/settings.h"
#include "ui/kit/fields.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

// ---------------------------------------------------------------- the pieces

// The colours of the sung line: in tune, within a semitone, beyond.
QColor sungColour(SungAccuracy accuracy)
{
    switch (accuracy) {
    case SungAccuracy::inTune: return QColor(0x1b, 0x9e, 0x3e);
    case SungAccuracy::near: return QColor(0xf0, 0x8c, 0x00);
    case SungAccuracy::off: return QColor(0xd6, 0x28, 0x28);
    case SungAccuracy::silent: break;
    }
    return Qt::transparent;
}

// The fixed column; its painter is made anew for every paint.
class ScoreViewFixedColumn : public QWidget {
public:
    ScoreViewFixedColumn(Score &score, const PreloadedCanvasElements &images, QWidget *parent)
        : QWidget(parent), score(score), images(images)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        QPainterCanvas canvas(p);
        ScoreNoScrollPartPainter painter(score, images);
        painter.greySilentVoices = true;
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
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::red);
    }
};

// The scrolling area. What the painter draws is kept in tiles of tileWidth
// pixels, each made the first time it comes into view and kept until the window
// of measures (or the size, the pixel ratio or the images) changes. Every other
// paint, such as the strip the moving line uncovers, is a copy from the tiles,
// so a frame of the moving line costs no score painting. Only the tiles near
// the visible area are kept, so a score of any width draws everywhere and the
// memory stays bounded.
class ScoreViewContent : public QWidget {
public:
    static constexpr int tileWidth = 512;
    // The kept tiles may use this many bytes; tiles in view are always kept.
    static constexpr qint64 tileBudget = 32ll << 20;

    ScoreViewContent(Score &score, const PreloadedCanvasElements &images, const Viewport &viewport, QWidget *parent)
        : QWidget(parent), score(score), images(images), viewport(viewport)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void setScrollPainter(std::unique_ptr<ScoreScrollPartPainter> p)
    {
        scrollPainter = std::move(p);
        scrollPainter->repaintNeeded = repaintNeeded();
    }
    // Where the verse emphasis of the lyrics comes from (the playback's order and step).
    std::function<VerseEmphasis()> emphasisSource;
    // The measures of the looped passage, drawn over the score as a light band.
    std::vector<int> loopMeasures;

    // The band over each looped measure, in this widget's coordinates.
    std::vector<QRect> loopRects() const
    {
        std::vector<QRect> out;
        if (loopMeasures.empty() || score.parts.empty() || !score.parts.front()) {
            return out;
        }
        const Part &part = *score.parts.front();
        const double origin = viewport.currentViewStartPosition();
        for (int m : loopMeasures) {
            if (m < 0 || std::size_t(m) >= part.measures.size()) {
                continue;
            }
            const QRect r = measureRect(part, m, origin, 0);
            if (r.intersects(rect())) {
                out.push_back(r.intersected(rect()));
            }
        }
        return out;
    }
    // The sung line reaches this far beyond its points: a stroke joins the point before, a little
    // to the left, and the pen is a few pixels wide.
    static constexpr int sungMargin = 8;
    // What the singer sang, per part and measure, as last sung there.
    std::map<int, std::map<int, std::vector<SungPoint>>> sung;
    // Paint events that drew a sung stroke.
    int sungPaints = 0;

    // Keeps the points (a measure sung in a new round forgets its old points) and repaints where they go.
    void addSung(int partIndex, const std::vector<SungPoint> &points)
    {
        if (partIndex < 0 || std::size_t(partIndex) >= score.parts.size() || !score.parts[size_t(partIndex)]) {
            return;
        }
        const Part &part = *score.parts[size_t(partIndex)];
        const double origin = viewport.currentViewStartPosition();
        auto &measures = sung[partIndex];
        double left = 1e300, right = -1e300;
        for (const SungPoint &p : points) {
            std::vector<SungPoint> &kept = measures[p.measureIndex];
            if (!kept.empty() && kept.back().round != p.round) {
                const QRect old = measureRect(part, p.measureIndex, origin);
                update(old);
                kept.clear();
            }
            kept.push_back(p);
            const double x = sungPointX(part, p) - origin;
            left = std::min(left, x);
            right = std::max(right, x);
        }
        if (left <= right) {
            update(QRect(int(std::floor(left)) - sungMargin, 0, int(std::ceil(right - left)) + 2 * sungMargin, height()));
        }
    }
    void clearSung()
    {
        if (!sung.empty()) {
            sung.clear();
            update();
        }
    }

    // True when the window of measures has changed since the tiles were made.
    bool repaintNeeded() const { return !valid || currentKey() != cachedKey; }
    void invalidate()
    {
        valid = false;
        update();
    }
    // Paints again when the window of measures has moved since the tiles were made.
    void windowMayHaveMoved()
    {
        const bool moved = repaintNeeded();
        if (scrollPainter) {
            scrollPainter->repaintNeeded = moved;
        }
        if (moved) {
            update();
        }
    }

    // Paint events that had to paint the score (into one or more new tiles).
    int paintCount = 0;
    // Tiles painted in all.
    int tilesPainted = 0;
    // Bytes held by the kept tiles.
    qint64 tileBytes() const
    {
        qint64 n = 0;
        for (const auto &[index, tile] : tiles) {
            n += tile.image.sizeInBytes();
        }
        return n;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        const QRect exposed = event->rect().intersected(rect());
        if (!scrollPainter || exposed.isEmpty()) {
            p.fillRect(event->rect(), Qt::white);
            return;
        }
        const Key key = currentKey();
        if (!valid || key != cachedKey) {
            tiles.clear();
            cachedKey = key;
            valid = true;
        }
        const int first = exposed.left() / tileWidth;
        const int last = exposed.right() / tileWidth;
        bool painted = false;
        for (int i = first; i <= last; ++i) {
            auto it = tiles.find(i);
            if (it == tiles.end()) {
                it = tiles.emplace(i, Tile{_paintTile(i, key.dpr), 0}).first;
                painted = true;
            }
            it->second.lastUse = ++useClock;
            const QRect tileRect(i * tileWidth, 0, tileWidth, height());
            const QRect part = exposed.intersected(tileRect);
            const qreal dpr = it->second.image.devicePixelRatio();
            const QRectF source((part.x() - tileRect.x()) * dpr, part.y() * dpr, part.width() * dpr,
                                part.height() * dpr);
            p.drawImage(QRectF(part), it->second.image, source);
        }
        if (painted) {
            ++paintCount;
            scrollPainter->repaintNeeded = false;
            _evict(first, last);
        }
        for (const QRect &band : loopRects()) {
            p.fillRect(band.intersected(exposed), QColor(255, 196, 0, 56));
        }
        _paintSung(p, exposed);
        shownFirst = first;
        shownLast = last;
        if (!prefetchPending && (!tiles.count(first - 1) || !tiles.count(last + 1))) {
            // The tiles on either side are made while the event loop is idle,
            // so a scroll that reaches them copies instead of painting the score.
            prefetchPending = true;
            QTimer::singleShot(0, this, [this] { _prefetch(); });
        }
    }

private:
    struct Key {
        int start = -1, end = -1;
        double viewStart = 0;
        QSize size;
        qreal dpr = 0;
        std::size_t verses = 0; // the verses that stand out in the window's measures
        bool operator==(const Key &) const = default;
    };
    struct Tile {
        QImage image;
        quint64 lastUse = 0;
    };

    Key currentKey() const
    {
        const Viewport &par = viewport;
        return Key{par.viewStartMeasureIndex, par.viewEndMeasureIndex, par.currentViewStartPosition(), size(),
                   devicePixelRatioF(), _versesKey(par.viewStartMeasureIndex, par.viewEndMeasureIndex)};
    }

    VerseEmphasis _emphasis() const { return emphasisSource ? emphasisSource() : VerseEmphasis{}; }

    // Measure m of part across the whole height, widened by margin on either side (at least 1 px wide).
    QRect measureRect(const Part &part, int m, double origin, int margin = sungMargin) const
    {
        const double left = part.measureStartPos(m) - origin;
        const double right = part.measureStartPos(m + 1) - origin;
        return QRect(int(std::floor(left)) - margin, 0, std::max(1, int(std::ceil(right - left))) + 2 * margin,
                     height());
    }

    // The sung line over the staves, for the measures that reach into the exposed area.
    void _paintSung(QPainter &p, const QRect &exposed)
    {
        if (sung.empty()) {
            return;
        }
        const double origin = viewport.currentViewStartPosition();
        bool drew = false;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-origin, 0);
        for (const auto &[partIndex, measures] : sung) {
            if (std::size_t(partIndex) >= score.parts.size() || !score.parts[size_t(partIndex)]) {
                continue;
            }
            const Part &part = *score.parts[size_t(partIndex)];
            for (const auto &[m, points] : measures) {
                if (!measureRect(part, m, origin).intersects(exposed)) {
                    continue;
                }
                for (const SungStroke &stroke : sungStrokes(part, points)) {
                    QPen pen(sungColour(stroke.accuracy), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                    p.setPen(pen);
                    if (stroke.points.size() == 1) {
                        p.drawPoint(stroke.points.front());
                    } else {
                        p.drawPolyline(stroke.points.data(), int(stroke.points.size()));
                    }
                    drew = true;
                }
            }
        }
        p.restore();
        if (drew) {
            ++sungPaints;
        }
    }

    // The verses standing out in measures first .. last, as one number; worked
    // out again only when the step, the order or the window has changed.
    std::size_t _versesKey(int first, int last) const
    {
        const VerseEmphasis e = _emphasis();
        if (!e.order || !e.order->hasRepeats()) {
            return 0;
        }
        // The order's steps are compared too: a score read anew keeps the order's address, not its steps.
        if (e.order == versesFor.order && e.step == versesFor.step && e.order->steps.data() == versesSteps &&
            first == versesFirst && last == versesLast) {
            return versesHash;
        }
        std::size_t h = 0;
        for (int m = std::max(0, first); m <= last; ++m) {
            h = h * 1000003u + std::size_t(e.verseOf(m)) + 1;
        }
        versesFor = e;
        versesSteps = e.order->steps.data();
        versesFirst = first;
        versesLast = last;
        versesHash = h;
        return h;
    }

    QImage _paintTile(int index, qreal dpr)
    {
        const int x0 = index * tileWidth;
        const int w = std::min(tileWidth, width() - x0);
        QImage image(QSize(int(std::ceil(w * dpr)), int(std::ceil(height() * dpr))),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::white);
        QPainter p(&image);
        p.translate(-x0, 0);
        p.setClipRect(QRect(x0, 0, w, height()));
        QPainterCanvas canvas(p);
        scrollPainter->verseEmphasis = _emphasis();
        scrollPainter->window = viewport;
        scrollPainter->paintSpan(canvas, x0, x0 + w);
        ++tilesPainted;
        return image;
    }

    void _prefetch()
    {
        prefetchPending = false;
        if (!scrollPainter || !valid || currentKey() != cachedKey) {
            return;
        }
        const int lastTile = (width() - 1) / tileWidth;
        for (const int i : {shownLast + 1, shownFirst - 1}) {
            if (i >= 0 && i <= lastTile && !tiles.count(i)) {
                tiles.emplace(i, Tile{_paintTile(i, cachedKey.dpr), ++useClock});
            }
        }
        _evict(shownFirst, shownLast);
    }

    // Drops the least recently shown tiles outside first .. last until the rest fit the budget.
    void _evict(int first, int last)
    {
        qint64 bytes = tileBytes();
        while (bytes > tileBudget) {
            auto oldest = tiles.end();
            for (auto it = tiles.begin(); it != tiles.end(); ++it) {
                if ((it->first < first || it->first > last) &&
                    (oldest == tiles.end() || it->second.lastUse < oldest->second.lastUse)) {
                    oldest = it;
                }
            }
            if (oldest == tiles.end()) {
                return;
            }
            bytes -= oldest->second.image.sizeInBytes();
            tiles.erase(oldest);
        }
    }

    Score &score;
    const PreloadedCanvasElements &images;
    const Viewport &viewport;
    std::unique_ptr<ScoreScrollPartPainter> scrollPainter;
    std::map<int, Tile> tiles;
    quint64 useClock = 0;
    int shownFirst = 0, shownLast = -1;
    bool prefetchPending = false;
    Key cachedKey;
    bool valid = false;
    mutable VerseEmphasis versesFor;
    mutable const PlayStep *versesSteps = nullptr;
    mutable int versesFirst = 0, versesLast = -1;
    mutable std::size_t versesHash = 0;
};

// ---------------------------------------------------------------- the view

ScoreView::ScoreView(Score &s, const PreloadedCanvasElements &images, double width, bool showIcons,
                     QWidget *parent)
    : QWidget(parent),
      score(s),
      preloadedCanvasElements(images),
      currPar(s),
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
    scroll->setWidgetResizable(false);
    scroll->viewport()->setAutoFillBackground(true);
    scroll->viewport()->setPalette(pal);
    content = new ScoreViewContent(score, images, currPar, nullptr);
    scroll->setWidget(content);
    line = new ScoreViewLine(content);

    scrollAnim = new QVariantAnimation(this);
    scrollAnim->setEasingCurve(QEasingCurve::Linear);
    connect(scrollAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        double x = v.toDouble();
        const double from = scrollAnim->startValue().toDouble(), to = scrollAnim->endValue().toDouble();
        if (!_pace.empty() && to != from) {
            x = from + (to - from) * shareOfWidth(_pace, (x - from) / (to - from));
        }
        scroll->horizontalScrollBar()->setValue(int(std::lround(x)));
    });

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

namespace {
// The accompaniment's row under the staves: a sound switch as high as a sound icon, its name and level.
constexpr int accompanimentRowHeight = 34;
constexpr int accompanimentSliderWidth = 160;
} // namespace

double ScoreView::viewHeight() const
{
    return scoreViewHeight(score) + (accompanimentRowShown() ? accompanimentRowHeight : 0);
}

bool ScoreView::accompanimentRowShown() const { return soundIconsShown && hasSoundingAccompaniment(score); }

void ScoreView::rebuild()
{
    const double wCS = widthClefAndSignatures(score);
    const double h = viewHeight();
    const int hi = int(std::ceil(h));
    const double viewPortWidth = std::max(1.0, availableWidth - wCS);
    if (!score.parts.empty() && score.tempo().sizePerDivision > 0) {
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
    placeAccompanimentRow(h);
    _placeLine();
}

void ScoreView::drawScrollableScore(double w, double h)
{
    isDrawing = true;
    try {
        content->setScrollPainter(std::make_unique<ScoreScrollPartPainter>(score, preloadedCanvasElements));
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
    delete iconLayer;
    iconLayer = nullptr;
    if (!soundIconsShown) {
        return;
    }
    iconLayer = new QWidget(this);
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
            button->setToolTip(shownText(on ? TextKey::tipSoundIconOn : TextKey::tipSoundIconOff)
                                   .arg(k + 1)
                                   .arg(part->partName.isEmpty() ? part->voiceName : part->partName));
            button->setGeometry(0, int(std::lround(part->vertPos - 24 + 30 * k)), 30, 30);
            // The part is found again at the click: a score read anew in place
            // has freed the parts these buttons were made for.
            const int index = part->partIndex;
            connect(button, &QAbstractButton::clicked, this, [this, index, k] {
                Part *now = index < int(score.parts.size()) ? score.parts[size_t(index)].get() : nullptr;
                if (now) {
                    now->soundIconColumn.flags[size_t(k)] = !now->soundIconColumn.flags[size_t(k)];
                    emit soundIconsChanged();
                }
                // Rebuilding deletes this button; let the click finish first.
                QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
            });
        }
    }
    iconLayer->show();
    iconLayer->raise();
}

void ScoreView::placeAccompanimentRow(double h)
{
    delete _accompanimentRow;
    _accompanimentRow = nullptr;
    if (!accompanimentRowShown()) {
        return;
    }
    auto *row = new QWidget(this);
    _accompanimentRow = row;
    row->setObjectName(QStringLiteral("accompanimentRow"));
    row->setAutoFillBackground(true);
    row->setGeometry(0, int(std::ceil(h)) - accompanimentRowHeight, int(std::ceil(availableWidth)), accompanimentRowHeight);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 4, 2);
    const QString name = shownText(TextKey::accompaniment);

    auto *button = new QToolButton(row);
    button->setObjectName(QStringLiteral("accompanimentSound"));
    button->setIconSize(QSize(26, 26));
    button->setAutoRaise(true);
    button->setCheckable(true);
    button->setAccessibleName(name);
    const auto show = [button] {
        const bool on = button->isChecked();
        button->setIcon(QIcon(on ? QStringLiteral(":/assets/icons/sound1.png") : QStringLiteral(":/assets/icons/nosound1.png")));
        button->setToolTip(shownText(on ? TextKey::tipAccompanimentOn : TextKey::tipAccompanimentOff));
    };
    button->setChecked(accompanimentSounding(score));
    show();
    connect(button, &QAbstractButton::toggled, this, [this, show](bool on) {
        setAccompanimentSounding(score, on);
        show();
        emit soundIconsChanged();
    });
    line->addWidget(button);

    auto *label = new QLabel(name, row);
    label->setObjectName(QStringLiteral("accompanimentName"));
    line->addWidget(label);

    auto *slider = new QSlider(Qt::Horizontal, row);
    slider->setObjectName(QStringLiteral("accompanimentLevel"));
    slider->setRange(0, 100);
    slider->setPageStep(10);
    slider->setValue(int(std::lround(_accompanimentLevel)));
    slider->setFixedWidth(accompanimentSliderWidth);
    slider->setAccessibleName(name);
    // The wheel scrolls the score over it, unless the slider was clicked.
    applySliderPointerRules(slider);
    line->addWidget(slider);
    auto *level = new QLabel(QString::number(std::lround(_accompanimentLevel)) + QLatin1Char('%'), row);
    level->setObjectName(QStringLiteral("accompanimentLevelText"));
    line->addWidget(level);
    line->addStretch(1);
    connect(slider, &QSlider::valueChanged, this, [this, level](int value) {
        _accompanimentLevel = value;
        level->setText(QString::number(value) + QLatin1Char('%'));
        emit accompanimentLevelChanged(value);
    });
    row->show();
    row->raise();
}

void ScoreView::setAccompanimentLevel(double level)
{
    _accompanimentLevel = std::clamp(level, 0.0, 100.0);
    if (auto *slider = _accompanimentRow ? _accompanimentRow->findChild<QSlider *>() : nullptr) {
        const QSignalBlocker quiet(slider);
        slider->setValue(int(std::lround(_accompanimentLevel)));
        if (auto *text = _accompanimentRow->findChild<QLabel *>(QStringLiteral("accompanimentLevelText"))) {
            text->setText(QString::number(std::lround(_accompanimentLevel)) + QLatin1Char('%'));
        }
    }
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
    setAccompanimentSounding(score, preset.accompaniment.piano);
    _accompanimentLevel = std::clamp(preset.accompaniment.soundLevel, 0.0, 100.0);
    applyPresetPiano(preset.pianoSwitches());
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
    // The window of the score before means nothing in this one.
    currPar.viewStartMeasureIndex = 0;
    currPar.viewEndMeasureIndex = Viewport(score).viewEndMeasureIndex;
    content->clearSung(); // what was sung belongs to the measures of the score before
    content->invalidate();
    rebuild();
    resetViewPosition();
}

void ScoreView::_placeLine()
{
    line->move(int(std::lround(currPar.currentLinePosition())), 0);
    line->raise();
}

int ScoreView::scrollOffset() const { return scroll->horizontalScrollBar()->value(); }
int ScoreView::lineX() const { return line->x(); }
int ScoreView::scorePaintCount() const { return content->paintCount; }
int ScoreView::scoreTilesPainted() const { return content->tilesPainted; }
qint64 ScoreView::scoreTileBytes() const { return content->tileBytes(); }
bool ScoreView::scoreRepaintNeeded() const { return content->repaintNeeded(); }
QWidget *ScoreView::lineWidget() const { return line; }

void ScoreView::setLoopMeasures(std::vector<int> measures)
{
    content->loopMeasures = std::move(measures);
    content->update();
}

std::vector<QRect> ScoreView::loopBand() const { return content->loopRects(); }

void ScoreView::addSungPoints(int partIndex, const std::vector<SungPoint> &points)
{
    content->addSung(partIndex, points);
}

void ScoreView::clearSungLine() { content->clearSung(); }

std::vector<SungPoint> ScoreView::sungPoints(int partIndex) const
{
    std::vector<SungPoint> out;
    const auto it = content->sung.find(partIndex);
    if (it != content->sung.end()) {
        for (const auto &[m, points] : it->second) {
            out.insert(out.end(), points.begin(), points.end());
        }
    }
    return out;
}

int ScoreView::sungPaintCount() const { return content->sungPaints; }

void ScoreView::resetViewPosition()
{
    scrollAnim->stop();
    scroll->horizontalScrollBar()->setValue(int(std::lround(currPar.currentViewPortStartPosition())));
}

void ScoreView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A view placed while hidden (a note sheet made anew at the session's measure) could not scroll
    // there: its scroll area learns the score's width only when shown. It scrolls to the line now.
    if (!event->spontaneous() && scrollAnim->state() != QAbstractAnimation::Running) {
        resetViewPosition();
    }
}

void ScoreView::_animateScorePosition(int ms)
{
    scrollAnim->stop();
    const double from = scroll->horizontalScrollBar()->value();
    const double to = currPar.targetViewPortStartPosition();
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
    const double from = currPar.currentLinePosition(), to = currPar.targetLinePosition();
    verticalLineControl.move(
        ms,
        [this, from, to, pace = _pace](double v) {
            if (!pace.empty() && to != from) {
                v = from + (to - from) * shareOfWidth(pace, (v - from) / (to - from));
            }
            currPar.setCurrentLinePosition(v);
            _placeLine();
            emit lineMoved(v);
        },
        currPar.currentLinePosition(), currPar.targetLinePosition());
}

void ScoreView::_moveCurrentPositionToMeasure(int index, int ms, std::vector<std::pair<double, double>> pace)
{
    _pace = std::move(pace);
    try {
        if (score.parts.empty() || score.parts.front()->measures.empty()) {
            throw std::runtime_error("the score has no measures");
        }
        currPar.targetMeasureIndex = index;
        if (currPar.viewRebuildNeeded(currPar.currentMeasureIndex, index)) {
            // The window moved, so the same line stands at another x of the area.
            content->windowMayHaveMoved();
            resetViewPosition();
        }
        _animateScorePosition(ms);
        _animateVerticalLinePosition(ms);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("_moveCurrentPositionToMeasure - error - ") + QString::fromUtf8(e.what()));
    }
}

void ScoreView::follow(Playback &playback)
{
    for (const QMetaObject::Connection &c : _followed) {
        disconnect(c);
    }
    _followed.clear();
    _playback = &playback;
    _followed.push_back(connect(&playback, &Playback::playStarted, this, [this] { resetViewPosition(); }));
    _followed.push_back(connect(&playback, &Playback::measureStarted, this, [this](int index, int lengthMs, int startsInMs) {
        // The line sets off when the measure is heard, not when it is announced ahead of time; it
        // crosses the measure at the pace the measure was timed with (the holds as they were then).
        const int serial = _moveSerial;
        std::vector<std::pair<double, double>> pace;
        if (_playback) {
            pace = measurePace(score, index, _playback->holdFermatas());
        }
        QTimer::singleShot(startsInMs, Qt::PreciseTimer, this, [this, serial, index, lengthMs, pace = std::move(pace)] {
            if (serial == _moveSerial) {
                if (currPar.targetMeasureIndex != index) {
                    // The music jumped (a repeat, a da capo): the line jumps with it as it is heard.
                    _jumpLineToMeasure(index);
                }
                _moveCurrentPositionToMeasure(index + 1, lengthMs, pace);
                content->windowMayHaveMoved(); // a new pass may bring out another verse
            }
        });
    }));
    _followed.push_back(connect(&playback, &Playback::moveToMeasure, this, &ScoreView::_followMove));
    _followed.push_back(connect(&playback, &Playback::playingChanged, this, [this](bool playing) {
        isPlaying = playing;
        emit playingChanged(playing);
    }));
    _followed.push_back(connect(&playback, &Playback::ended, this, &ScoreView::playbackEnded));
    _followed.push_back(connect(&playback, &QObject::destroyed, this, [this] {
        _playback = nullptr;
        content->emphasisSource = {};
    }));
    content->emphasisSource = [this] {
        return _playback ? VerseEmphasis{&_playback->order(), _playback->currentStep()} : VerseEmphasis{};
    };
    isPlaying = playback.isPlaying();
    content->windowMayHaveMoved();
}

void ScoreView::orderChanged() { content->windowMayHaveMoved(); }

void ScoreView::showMeasure(int index) { _followMove(index); }

void ScoreView::placeAtMeasure(int index)
{
    if (index <= 0 || score.parts.empty()) {
        return; // a new view already stands at the start
    }
    ++_moveSerial;
    _jumpLineToMeasure(index);
    currPar.currentMeasureIndex = index;
    content->windowMayHaveMoved();
}

void ScoreView::_followMove(int index)
{
    ++_moveSerial;
    isPlaying = false;
    _moveCurrentPositionToMeasure(index, 1000);
    currPar.currentMeasureIndex = index;
    currPar.targetMeasureIndex = index;
    content->windowMayHaveMoved();
}

void ScoreView::_jumpLineToMeasure(int index)
{
    currPar.targetMeasureIndex = index;
    if (currPar.viewRebuildNeeded(currPar.currentMeasureIndex, index)) {
        content->windowMayHaveMoved();
    }
    _animateVerticalLinePosition(0);
    resetViewPosition();
}

/*
 * Shows singing progress for one part in three linked widgets. ProgressStrip keeps the per-measure
 * progress and a layout computed from its width; it paints through the canvas seam and maps clicks
 * and tooltip positions to measure indexes. ShareChart paints one entry per run. ProgressPanel
 * fills both, along with its labels and run list, from a ProgressView in setView, and re-emits
 * clicks as its own signals. showPlan sets the plan line and its offer buttons separately, so
 * setView leaves them alone.
 */
#include "ui/notesheet/progress_panel.h"

#include "core/dictionary/dictionary.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int chartHeight = 70;
constexpr int runListHeight = 120;

// qRound gives whole percents, for example 72.5 becomes 73.
QString progressPercent(double v) { return QString::number(qRound(v)); }

} // namespace

// ---------------------------------------------------------------- the strip

ProgressStrip::ProgressStrip(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("progressStrip"));
    setMouseTracking(false);
    setCursor(Qt::PointingHandCursor);
}

void ProgressStrip::setProgress(const std::vector<MeasureProgress> &measures, const QStringList &numbers)
{
    _measures = measures;
    _numbers = numbers;
    _layOut();
    update();
}

void ProgressStrip::_layOut()
{
    // Before the strip has a width, it assumes the panel width minus the panel's 12-pixel left and
    // right margins, which is 536.
    _layout = stripLayout(int(_measures.size()), width() > 0 ? width() : ProgressPanel::panelWidth - 24);
    // The layout height is rounded up, and kept at least 1 so an empty strip never gets a zero
    // fixed height.
    setFixedHeight(std::max(1, int(std::ceil(_layout.height()))));
}

void ProgressStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layout is recomputed on every resize, but an explicit repaint is asked for only when the
    // number of cells per row changes.
    const int before = _layout.perRow;
    _layOut();
    if (before != _layout.perRow) {
        update();
    }
}

void ProgressStrip::paintOn(ScoreCanvas &canvas) const { paintProgressStrip(canvas, _layout, _measures, _numbers); }

void ProgressStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    paintOn(canvas);
}

void ProgressStrip::mousePressEvent(QMouseEvent *event)
{
    const int measure = stripMeasureAt(_layout, event->position());
    // A negative index means the click hit no cell. Those clicks and non-left clicks go to the
    // default handler.
    if (measure >= 0 && event->button() == Qt::LeftButton) {
        emit measureClicked(measure);
        return;
    }
    QWidget::mousePressEvent(event);
}

QString ProgressStrip::tipFor(int measure) const
{
    // This also covers the negative index that comes from a point outside every cell.
    if (measure < 0 || std::size_t(measure) >= _measures.size()) {
        return {};
    }
    const MeasureProgress &m = _measures[std::size_t(measure)];
    // A missing measure label falls back to the 1-based index.
    const QString number = _numbers.value(measure, QString::number(measure + 1));
    // A measure with no share counts as not sung, whatever its trend.
    if (!m.share) {
        return shownText(TextKey::progressMeasureNotSung).arg(number);
    }
    if (m.trend) {
        // Only rises get a plus sign, because falls already carry a minus. A trend of 4.6 shows as
        // "+5" and -3.2 shows as "-3".
        const QString points = (*m.trend > 0 ? QStringLiteral("+") : QString()) + progressPercent(*m.trend);
        return shownText(TextKey::progressMeasureTrendTip).arg(number, progressPercent(*m.share), points);
    }
    return shownText(TextKey::progressMeasureTip).arg(number, progressPercent(*m.share));
}

bool ProgressStrip::event(QEvent *event)
{
    // Tooltip events are answered per cell here and always consumed. With no tip for the point,
    // any open tip is hidden.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QString tip = tipFor(stripMeasureAt(_layout, help->pos()));
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
    }
    return QWidget::event(event);
}

// ---------------------------------------------------------------- the chart

ShareChart::ShareChart(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shareChart"));
    setFixedHeight(chartHeight);
}

void ShareChart::setRuns(const std::vector<RunSummary> &runs)
{
    _runs = runs;
    update();
}

void ShareChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The light grey fill is painted first, so the chart is drawn on top of it.
    painter.fillRect(rect(), QColor(0xf6, 0xf6, 0xf6));
    QPainterCanvas canvas(painter);
    paintShareChart(canvas, size(), _runs);
}

// ---------------------------------------------------------------- the panel

ProgressPanel::ProgressPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("progressPanel"));
    setStyleSheet(QStringLiteral("#progressPanel { background: white; border: 2px solid black; }"));
    setAutoFillBackground(true);
    setFixedWidth(panelWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 10);
    column->setSpacing(6);

    auto *top = new QHBoxLayout;
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("progressTitle"));
    _title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: bold;"));
    top->addWidget(_title, 1);
    _parts = new QComboBox(this);
    _parts->setObjectName(QStringLiteral("progressPart"));
    _parts->setFocusPolicy(Qt::NoFocus);
    _parts->setToolTip(shownText(TextKey::progressPart));
    // activated fires only on the user's choice. The refill in setView is also silenced by a
    // blocker.
    connect(_parts, &QComboBox::activated, this, &ProgressPanel::partChosen);
    top->addWidget(_parts);
    column->addLayout(top);

    _note = new QLabel(this);
    _note->setObjectName(QStringLiteral("progressNote"));
    _note->setWordWrap(true);
    _note->setStyleSheet(QStringLiteral("font-size: 14px;"));
    column->addWidget(_note);

    _strip = new ProgressStrip(this);
    connect(_strip, &ProgressStrip::measureClicked, this, &ProgressPanel::jumpTo);
    column->addWidget(_strip);

    _chartTitle = new QLabel(shownText(TextKey::progressChart), this);
    _chartTitle->setObjectName(QStringLiteral("progressChartTitle"));
    column->addWidget(_chartTitle);
    _chart = new ShareChart(this);
    column->addWidget(_chart);

    _runsTitle = new QLabel(shownText(TextKey::progressRuns), this);
    _runsTitle->setObjectName(QStringLiteral("progressRunsTitle"));
    column->addWidget(_runsTitle);
    _runs = new QListWidget(this);
    _runs->setObjectName(QStringLiteral("progressRuns"));
    _runs->setFixedHeight(runListHeight);
    _runs->setFocusPolicy(Qt::NoFocus);
    _runs->setSelectionMode(QAbstractItemView::NoSelection);
    _runs->setUniformItemSizes(true);
    column->addWidget(_runs);

    _plan = new QLabel(this);
    _plan->setObjectName(QStringLiteral("planText"));
    _plan->setWordWrap(true);
    _plan->setStyleSheet(QStringLiteral("font-size: 14px;"));
    _plan->hide();
    column->addWidget(_plan);

    auto *actions = new QHBoxLayout;
    // The helper puts each button in the actions row without keyboard focus and returns it for
    // wiring.
    const auto button = [this, actions](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setFocusPolicy(Qt::NoFocus);
        actions->addWidget(b);
        return b;
    };
    _practise = button(QStringLiteral("practiseWeakSpots"), shownText(TextKey::practiseWeakSpots));
    _practise->setToolTip(shownText(TextKey::tipPractiseWeakSpots));
    connect(_practise, &QPushButton::clicked, this, &ProgressPanel::practiseAsked);
    // This button's text is set only by showPlan, once a faster speed is offered.
    _faster = button(QStringLiteral("planFaster"), QString());
    _faster->hide();
    connect(_faster, &QPushButton::clicked, this, &ProgressPanel::fasterAsked);
    _next = button(QStringLiteral("planNextPassage"), shownText(TextKey::planNextPassage));
    _next->hide();
    connect(_next, &QPushButton::clicked, this, &ProgressPanel::nextPassageAsked);
    // The stretch pushes Close to the right-hand end of the row.
    actions->addStretch(1);
    QPushButton *close = button(QStringLiteral("closeProgressButton"), shownText(TextKey::close));
    connect(close, &QPushButton::clicked, this, &ProgressPanel::closeAsked);
    column->addLayout(actions);
}

void ProgressPanel::setView(const ProgressView &view)
{
    // value() gives an empty name when chosenPart is out of range.
    const QString part = view.partNames.value(view.chosenPart);
    _title->setText(shownText(TextKey::progressTitle).arg(part));
    {
        // The blocker keeps the clear-and-refill from reaching anything connected to the combo's
        // signals.
        const QSignalBlocker quiet(_parts);
        _parts->clear();
        _parts->addItems(view.partNames);
        _parts->setCurrentIndex(view.chosenPart);
    }
    // With a single part there is nothing to choose, so the combo is hidden.
    _parts->setVisible(view.partNames.size() > 1);
    const bool anyRuns = !view.runs.empty();
    _note->setText(view.note);
    _note->setVisible(!view.note.isEmpty());
    _strip->setProgress(view.measures, view.measureNumbers);
    // The strip, chart, titles and list show only when there are runs. Otherwise the note explains
    // why they are missing.
    _strip->setVisible(anyRuns);
    _chartTitle->setVisible(anyRuns);
    _chart->setRuns(view.runs);
    _chart->setVisible(anyRuns);
    _runsTitle->setVisible(anyRuns);
    _runs->setVisible(anyRuns);
    _runs->clear();
    // Newest first: the last runs are the ones the singer looks for.
    QStringList rows;
    rows.reserve(qsizetype(view.runs.size()));
    // Runs arrive oldest first, so the list is built in reverse.
    for (auto r = view.runs.rbegin(); r != view.runs.rend(); ++r) {
        rows << shownText(TextKey::progressRunRow)
                    .arg(r->when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                         progressPercent(r->speedPercent), progressPercent(r->inTunePercent));
    }
    _runs->addItems(rows);
    // Practising weak spots needs at least one run.
    _practise->setEnabled(anyRuns);
    // The panel height follows whichever parts are visible now.
    adjustSize();
}

void ProgressPanel::showPlan(const QString &text, std::optional<double> fasterSpeed, bool nextPassage)
{
    _plan->setText(text);
    _plan->setVisible(!text.isEmpty());
    // The button text is set only when a speed is given. For example, 87.6 shows as 88.
    if (fasterSpeed) {
        _faster->setText(shownText(TextKey::planFaster).arg(progressPercent(*fasterSpeed)));
    }
    _faster->setVisible(fasterSpeed.has_value());
    _next->setVisible(nextPassage);
    adjustSize();
}

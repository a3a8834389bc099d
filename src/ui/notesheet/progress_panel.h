#pragma once
// The progress panel of the note sheet: for the chosen part of the open score,
// a strip of its measures coloured by how much was sung in tune in the latest
// runs (with arrows where that rose or fell), a small chart of the share in
// tune of each run, the list of runs, and the practice plan's button and
// offers. It only shows what the page hands it and tells the page what was
// clicked.
#include "core/journal/progress.h"
#include "core/journal/progress_drawing.h"

#include <QFrame>
#include <QStringList>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

// What the panel shows.
struct ProgressView {
    QStringList partNames;   // the parts to choose from
    int chosenPart = 0;      // position in partNames
    std::vector<RunSummary> runs;           // oldest first
    std::vector<MeasureProgress> measures;  // one per measure
    QStringList measureNumbers;             // by index
    QString note; // instead of the runs: why there are none (journal off, none yet, not opened)
};

// The strip of measures, drawn through the canvas seam; a click on a cell names its measure.
class ProgressStrip : public QWidget {
    Q_OBJECT
public:
    explicit ProgressStrip(QWidget *parent = nullptr);
    void setProgress(const std::vector<MeasureProgress> &measures, const QStringList &numbers);
    // Draws what the widget paints onto canvas (tests read it from a recording canvas).
    void paintOn(ScoreCanvas &canvas) const;
    const StripLayout &layout() const { return _layout; }
    // The tooltip of measure's cell.
    QString tipFor(int measure) const;

signals:
    void measureClicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void _layOut();
    std::vector<MeasureProgress> _measures;
    QStringList _numbers;
    StripLayout _layout;
};

// The chart of the share in tune per run.
class ShareChart : public QWidget {
    Q_OBJECT
public:
    explicit ShareChart(QWidget *parent = nullptr);
    void setRuns(const std::vector<RunSummary> &runs);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<RunSummary> _runs;
};

class ProgressPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int panelWidth = 560;

    explicit ProgressPanel(QWidget *parent = nullptr);
    // Shows view anew (the plan's line stays).
    void setView(const ProgressView &view);
    // The plan's line ("" hides it), and its offers: a faster speed (none: no button) and the next passage.
    void showPlan(const QString &text, std::optional<double> fasterSpeed, bool nextPassage);

    ProgressStrip *strip() const { return _strip; }
    ShareChart *chart() const { return _chart; }
    QListWidget *runList() const { return _runs; }
    QComboBox *partChooser() const { return _parts; }
    QLabel *noteLabel() const { return _note; }
    QLabel *planLabel() const { return _plan; }
    QPushButton *practiseButton() const { return _practise; }
    QPushButton *fasterButton() const { return _faster; }
    QPushButton *nextButton() const { return _next; }

signals:
    void jumpTo(int index);
    void partChosen(int position);
    void practiseAsked();
    void fasterAsked();
    void nextPassageAsked();
    void closeAsked();

private:
    QLabel *_title = nullptr;
    QComboBox *_parts = nullptr;
    QLabel *_note = nullptr;
    ProgressStrip *_strip = nullptr;
    QLabel *_chartTitle = nullptr;
    ShareChart *_chart = nullptr;
    QLabel *_runsTitle = nullptr;
    QListWidget *_runs = nullptr;
    QLabel *_plan = nullptr;
    QPushButton *_practise = nullptr;
    QPushButton *_faster = nullptr;
    QPushButton *_next = nullptr;
};

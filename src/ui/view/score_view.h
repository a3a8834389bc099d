#pragma once
// ScoreView: the fixed column of clefs, keys and time on the left, the
// horizontally scrolling score beside it, the red play line over it and, on
// request, a column of three sound icons per part. The view owns its window
// on the score (the Viewport: the painted measures, the line, the scroll
// position). It does not play: it follows the signals of the playback it is
// given, on the same audio clock, and the page tells playback what to do.
#include "ui/view/chart.h"
#include "core/render/score_canvas.h"
#include "core/audio/singing/singalong.h"
#include "core/layout/viewport.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

class Playback;
class Preset;
class QScrollArea;
class QVariantAnimation;
class ScoreViewContent;
class ScoreViewFixedColumn;
class ScoreViewLine;

class ScoreView : public QWidget {
    Q_OBJECT
public:
    // width: the width offered by the page; the height is the view's own.
    ScoreView(Score &score, const PreloadedCanvasElements &images, double width, bool showSoundIcons = false,
              QWidget *parent = nullptr);
    ~ScoreView() override;

    Score &score;
    const PreloadedCanvasElements &preloadedCanvasElements;
    // The view's window on the score.
    Viewport currPar;
    bool isDrawing = true;
    bool isPlaying = false;

    // Sets every part's sound flags from the preset's four piano switches and rebuilds.
    void applyPresetPiano(const std::array<bool, 4> &groupPiano);
    // The same from a preset's voice groups (soprano, alto, tenor, bass; missing ones off), and the
    // accompaniment's switch and level from the preset's.
    void applyPreset(const Preset &preset);
    // The accompaniment's level the row under the sound icons shows (0 to 100).
    void setAccompanimentLevel(double level);
    double accompanimentLevel() const { return _accompanimentLevel; }
    // Whether the row of the accompaniment (its sound switch and level) is shown: with the sound
    // icons, for a score whose accompaniment can sound.
    bool accompanimentRowShown() const;
    // The row's parts, for tests; nullptr while it is not shown.
    QWidget *accompanimentRow() const { return _accompanimentRow; }
    void setShowSoundIcons(bool show);
    bool showSoundIcons() const { return soundIconsShown; }
    // The width offered by the page; rebuilds the view for it.
    void setAvailableWidth(double width);

    // Follows playback's signals from now on: the line moves with the measures as they are heard,
    // jumps and moves through the order of play follow, and the verses of a repeat stand out.
    void follow(Playback &playback);
    // Line and scroll to the start of measure index in one second (a move that playback did not make).
    void showMeasure(int index);
    // Line and scroll at the start of measure index at once (a view made while playing stands elsewhere);
    // a view not shown yet scrolls there when it is shown.
    void placeAtMeasure(int index);
    // The order of play changed (as written or straight through): the verses shown may change.
    void orderChanged();
    // Line and scroll to the start of measure index over ms milliseconds (playback's step).
    // pace: how the measure's time maps to its width (empty: evenly), so the line keeps to tempo changes and holds.
    void _moveCurrentPositionToMeasure(int index, int ms, std::vector<std::pair<double, double>> pace = {});
    // Jumps the scroll position to currentViewPortStartPosition.
    void resetViewPosition();
    // Recomputes the viewport for the width and makes the painters anew.
    void rebuild();
    // The score was read anew: forget what was painted and rebuild.
    void scoreChanged();

    // Draws a light band over these measures (the passage the playback loops); empty: none.
    void setLoopMeasures(std::vector<int> measures);
    // The band's rectangles in the scrolling area, one per measure shown.
    std::vector<QRect> loopBand() const;

    // Draws the sung points over the staff of part partIndex (the measures they fall in, as last sung there).
    void addSungPoints(int partIndex, const std::vector<SungPoint> &points);
    // Forgets the sung line.
    void clearSungLine();
    // The sung points kept for a part, measure by measure.
    std::vector<SungPoint> sungPoints(int partIndex) const;
    // How many paints of the scrolling area drew some of the sung line.
    int sungPaintCount() const;

    // The view's own height: the staves, the top margin and one part gap per part.
    double viewHeight() const;
    // The scroll offset of the scrolling area.
    int scrollOffset() const;
    // The x of the play line inside the scrolling area.
    int lineX() const;
    // How many paints of the scrolling area had to paint the score (new tiles: a
    // change of the window, or a stretch of it seen for the first time).
    int scorePaintCount() const;
    // How many tiles of the scrolling area have been painted in all.
    int scoreTilesPainted() const;
    // Bytes held by the kept tiles of the scrolling area.
    qint64 scoreTileBytes() const;
    // True when the window of painted measures has changed since the score was last painted.
    bool scoreRepaintNeeded() const;
    // The animation that moves the play line.
    LineChart &lineChart() { return verticalLineControl; }
    QVariantAnimation *scrollAnimation() const { return scrollAnim; }
    QScrollArea *scrollArea() const { return scroll; }
    QWidget *lineWidget() const;

signals:
    // A sound icon was tapped (the flags of a part changed), or the accompaniment's switch.
    void soundIconsChanged();
    // The singer moved the accompaniment's level in its row (0 to 100).
    void accompanimentLevelChanged(double level);
    // The play line has moved (every animation tick).
    void lineMoved(double x);
    // Playing started or stopped (pause, navigation, the end of the score).
    void playingChanged(bool playing);
    // Playing passed the last measure.
    void playbackEnded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Moves line and scroll to measure index in one second (playback's moveToMeasure).
    void _followMove(int index);
    // Puts the line at once at the start of measure index (a jump in the order of play).
    void _jumpLineToMeasure(int index);
    void _animateScorePosition(int ms);
    void _animateVerticalLinePosition(int ms);
    // The pace of the move running now (empty: even).
    std::vector<std::pair<double, double>> _pace;
    void _placeLine();
    void drawScrollableScore(double w, double h);
    void placeSoundIconColumns(double left, double h);
    void placeAccompanimentRow(double h);

    // The playback followed (not owned); null until follow, and once it is gone.
    Playback *_playback = nullptr;
    std::vector<QMetaObject::Connection> _followed;
    // Raised by every navigation, so a line move playback scheduled earlier does not follow it.
    int _moveSerial = 0;
    double availableWidth;
    bool soundIconsShown;
    LineChart verticalLineControl;
    QVariantAnimation *scrollAnim = nullptr;
    ScoreViewFixedColumn *fixedColumn = nullptr;
    QWidget *iconLayer = nullptr;
    QWidget *_accompanimentRow = nullptr;
    double _accompanimentLevel = 30;
    QScrollArea *scroll = nullptr;
    ScoreViewContent *content = nullptr;
    ScoreViewLine *line = nullptr;
};

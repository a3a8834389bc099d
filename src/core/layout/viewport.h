#pragma once
// The score view's window on the score: which measures it keeps painted
// around the play line, where the line stands in that window, and where the
// view scrolls to. Each view owns one; x positions are those of the first
// part of the score it looks at. Nothing here changes the score.
class Score;

class Viewport {
public:
    explicit Viewport(const Score &score) : _score(&score) {}

    // The measure the line stands at and the one it moves to.
    int currentMeasureIndex = 0;
    int targetMeasureIndex = 0;
    // The line's x on the score.
    double currentLineHorPos = 0;
    int measuresInView = 8;
    int measuresBefore = 2;
    int measuresAfter = 6;
    // The painted window of measures (indices of the first part).
    int viewStartMeasureIndex = 0;
    int viewEndMeasureIndex = 8;
    double viewPortWidth = 0;
    // How far from the viewport's left edge the line is kept while the score scrolls.
    double lineOffset = 0;

    // Sizes the window for a viewport of width w (from the score's size per division).
    void initViewPortParameters(double width);
    // Moves the window when current or target would leave it; true when it moved.
    bool viewRebuildNeeded(int current, int target);
    // Line and window back at the first measure (a new score).
    void initNewScore();
    // x of the window's first measure on the score (0 for a score without parts).
    double currentViewStartPosition() const;
    // The line's x in the window (never below 0).
    double currentLinePosition() const;
    void setCurrentLinePosition(double value);
    double currentViewPortStartPosition() const;
    // x in the window where the target measure starts.
    double targetLinePosition() const;
    double maxViewScrollPosition() const;
    double targetViewPortStartPosition() const;

private:
    const Score *_score;
};

/*
 * Keeps the play line and a painted window of measures in x positions of the first part.
 * initViewPortParameters sizes the window from the viewport width, and viewRebuildNeeded moves it
 * around the current and target measures. The position getters turn score x into window x by
 * subtracting the window's first measure start, so they change whenever the window moves.
 */
#include "core/layout/viewport.h"

#include "core/model/music_model.h"

#include <algorithm>
#include <cmath>

void Viewport::initViewPortParameters(double w)
{
    int inView = 1;
    const double sizePerDivision = _score->tempo().sizePerDivision;
    if (sizePerDivision > 0) {
        // A width of zero or not a number leaves one measure in view; width 1200 at 50 per
        // division gives q 8, so 9 measures, 3 before and 6 after, and a lineOffset of 400.
        const double q = w / (sizePerDivision * 3);
        if (std::isfinite(q) && q > 0) {
            inView = static_cast<int>(std::min(q, 1e6)) + 1;
        }
    }
    measuresInView = inView;
    measuresBefore = measuresInView / 4 + 1;
    measuresAfter = measuresInView - measuresBefore;
    viewPortWidth = w;
    lineOffset = w * measuresBefore / measuresInView;
}

bool Viewport::viewRebuildNeeded(int current, int target)
{
    const int last = _score->parts.empty() ? -1 : static_cast<int>(_score->parts.front()->measures.size()) - 1;
    const int lo = std::max(0, std::min(current, target) - measuresBefore);
    const int hi = std::min(last, std::max(current, target) + measuresAfter);
    if (viewEndMeasureIndex >= hi && viewStartMeasureIndex <= lo) {
        return false;
    }
    // The window reaches half a view plus one measure beyond the needed range on each side,
    // clamped to the first part's measures.
    const int g = measuresInView / 2 + 1;
    viewStartMeasureIndex = std::max(0, lo - g);
    viewEndMeasureIndex = std::min(last, hi + g);
    return true;
}

void Viewport::initNewScore()
{
    currentLineHorPos = 0;
    currentMeasureIndex = 0;
}

double Viewport::currentViewStartPosition() const
{
    return _score->parts.empty() ? 0.0 : _score->parts.front()->measureStartPos(viewStartMeasureIndex);
}

double Viewport::currentLinePosition() const
{
    return std::max(0.0, currentLineHorPos - currentViewStartPosition());
}

void Viewport::setCurrentLinePosition(double value)
{
    currentLineHorPos = value + currentViewStartPosition();
}

double Viewport::currentViewPortStartPosition() const
{
    return std::max(0.0, currentLinePosition() - lineOffset);
}

double Viewport::targetLinePosition() const
{
    // The target measure's start is taken as the end of the measure before it.
    const double end = _score->parts.empty() ? 0.0 : _score->parts.front()->measureEndPos(targetMeasureIndex - 1);
    return end - currentViewStartPosition();
}

double Viewport::maxViewScrollPosition() const
{
    return _score->width - viewPortWidth - currentViewStartPosition();
}

double Viewport::targetViewPortStartPosition() const
{
    // Clamped between 0 and the scroll limit so the view stops at the score's end.
    return std::max(0.0, std::min(maxViewScrollPosition(), targetLinePosition() - lineOffset));
}

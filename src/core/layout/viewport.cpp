// The viewport side of ScoreCurrentParameters: which measures the score view
// keeps painted around the play line, where the line stands in that window,
// and where the view scrolls to. x positions are those of the first part.
#include "core/model/music_model.h"

#include <algorithm>
#include <cmath>

void ScoreCurrentParameters::initViewPortParameters(double w)
{
    int inView = 1;
    if (sizePerDivision > 0) {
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

bool ScoreCurrentParameters::viewRebuildNeeded(int current, int target)
{
    const int last = score->parts.empty() ? -1 : static_cast<int>(score->parts.front()->measures.size()) - 1;
    const int lo = std::max(0, std::min(current, target) - measuresBefore);
    const int hi = std::min(last, std::max(current, target) + measuresAfter);
    if (viewEndMeasureIndex >= hi && viewStartMeasureIndex <= lo) {
        return false;
    }
    const int g = measuresInView / 2 + 1;
    viewStartMeasureIndex = std::max(0, lo - g);
    viewEndMeasureIndex = std::min(last, hi + g);
    return true;
}

void ScoreCurrentParameters::initNewScore()
{
    currentLineHorPos = 0;
    currentMeasureIndex = 0;
}

double ScoreCurrentParameters::currentViewStartPosition() const
{
    return score->parts.empty() ? 0.0 : score->parts.front()->measureStartPos(viewStartMeasureIndex);
}

double ScoreCurrentParameters::currentLinePosition() const
{
    return std::max(0.0, currentLineHorPos - currentViewStartPosition());
}

void ScoreCurrentParameters::setCurrentLinePosition(double value)
{
    currentLineHorPos = value + currentViewStartPosition();
}

double ScoreCurrentParameters::currentViewPortStartPosition() const
{
    return std::max(0.0, currentLinePosition() - lineOffset);
}

double ScoreCurrentParameters::targetLinePosition() const
{
    const double end = score->parts.empty() ? 0.0 : score->parts.front()->measureEndPos(targetMeasureIndex - 1);
    return end - currentViewStartPosition();
}

double ScoreCurrentParameters::maxViewScrollPosition() const
{
    return score->width - viewPortWidth - currentViewStartPosition();
}

double ScoreCurrentParameters::targetViewPortStartPosition() const
{
    return std::max(0.0, std::min(maxViewScrollPosition(), targetLinePosition() - lineOffset));
}

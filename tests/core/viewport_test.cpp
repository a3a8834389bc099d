// The viewport numbers of the score view: how many measures are in view, when
// the painted window moves and where, and the limits at the ends of the score.
#include "musicxml_builder.h"

#include "core/layout/viewport.h"
#include "core/model/music_model.h"
#include "core/files/score_loading.h"

#include <gtest/gtest.h>

namespace {

// A one-part score of sixty measures of four quarters (divisions 1).
QString sixtyMeasures() { return musicxml::longScore(60, {"Soprano"}); }

struct InViewCase {
    double width, sizePerDivision;
    int inView, before, after;
    double lineOffset;
};

} // namespace

TEST(Viewport, MeasuresInViewFollowTheWidth)
{
    const InViewCase cases[] = {
        {1000, 20, 17, 5, 12, 1000.0 * 5 / 17},
        {300, 10, 11, 3, 8, 300.0 * 3 / 11},
        {59, 20, 1, 1, 0, 59},
        {1500, 4.8, 105, 27, 78, 1500.0 * 27 / 105},
    };
    Score score;
    Viewport par(score);
    for (const InViewCase &c : cases) {
        score.tempo().sizePerDivision = c.sizePerDivision;
        par.initViewPortParameters(c.width);
        EXPECT_EQ(par.measuresInView, c.inView) << c.width;
        EXPECT_EQ(par.measuresBefore, c.before) << c.width;
        EXPECT_EQ(par.measuresAfter, c.after) << c.width;
        EXPECT_DOUBLE_EQ(par.viewPortWidth, c.width);
        EXPECT_NEAR(par.lineOffset, c.lineOffset, 1e-9) << c.width;
    }
    score.tempo().sizePerDivision = 20;
    par.initViewPortParameters(1000);
    EXPECT_NEAR(par.lineOffset, 294.1, 0.05);
}

TEST(Viewport, WindowMovesOnlyWhenTheMoveLeavesIt)
{
    Score score;
    readScoreText(score, sixtyMeasures());
    Viewport par(score);
    par.measuresInView = 17;
    par.measuresBefore = 5;
    par.measuresAfter = 12;
    par.viewStartMeasureIndex = 0;
    par.viewEndMeasureIndex = 30;

    struct Step {
        int current, target;
        bool moved;
        int start, end;
    };
    const Step steps[] = {
        {3, 4, false, 0, 30},   // inside: kept
        {0, 0, false, 0, 30},   // the start
        {17, 18, false, 0, 30}, // 18 + 12 = 30 still inside
        {18, 19, true, 4, 40},  // lo 13 - 9, hi 31 + 9
        {39, 40, true, 25, 59}, // lo 34 - 9; hi 52 + 9 held at the last measure
        {58, 59, false, 25, 59},
        {59, 0, true, 0, 59},   // back to the start from the end: both ends covered
        {0, 1, false, 0, 59},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(par.viewRebuildNeeded(s.current, s.target), s.moved) << s.current << "->" << s.target;
        EXPECT_EQ(par.viewStartMeasureIndex, s.start) << s.current << "->" << s.target;
        EXPECT_EQ(par.viewEndMeasureIndex, s.end) << s.current << "->" << s.target;
    }
}

TEST(Viewport, PositionsAreReckonedFromTheWindowStart)
{
    Score score;
    readScoreText(score, sixtyMeasures());
    Viewport par(score);
    const Part &part = *score.parts[0];
    const double measureWidth = part.measureEndPos(0);
    ASSERT_GT(measureWidth, 0);
    par.initViewPortParameters(1000);
    par.viewStartMeasureIndex = 25;
    par.viewEndMeasureIndex = 59;
    const double vs = par.currentViewStartPosition();
    EXPECT_DOUBLE_EQ(vs, 25 * measureWidth);

    par.setCurrentLinePosition(100);
    EXPECT_DOUBLE_EQ(par.currentLineHorPos, vs + 100);
    EXPECT_DOUBLE_EQ(par.currentLinePosition(), 100);
    // A line left of the window start is held at 0.
    par.currentLineHorPos = vs - 50;
    EXPECT_DOUBLE_EQ(par.currentLinePosition(), 0);

    par.targetMeasureIndex = 30;
    EXPECT_DOUBLE_EQ(par.targetLinePosition(), 30 * measureWidth - vs);
    par.targetMeasureIndex = 0;
    EXPECT_DOUBLE_EQ(par.targetLinePosition(), -vs);

    par.initNewScore();
    EXPECT_EQ(par.currentMeasureIndex, 0);
    EXPECT_DOUBLE_EQ(par.currentLineHorPos, 0);
}

TEST(Viewport, ScrollTargetStaysWithinTheScore)
{
    Score score;
    readScoreText(score, sixtyMeasures());
    Viewport par(score);
    par.initViewPortParameters(1000);
    bool reachedEnd = false;
    for (int target = 0; target < 60; ++target) {
        par.viewRebuildNeeded(target, target);
        par.targetMeasureIndex = target;
        const double pos = par.targetViewPortStartPosition();
        EXPECT_GE(pos, 0) << target;
        EXPECT_LE(pos, std::max(0.0, par.maxViewScrollPosition())) << target;
        if (par.targetLinePosition() - par.lineOffset > par.maxViewScrollPosition()) {
            // Near the end the score stands still and the line moves on.
            EXPECT_DOUBLE_EQ(pos, par.maxViewScrollPosition()) << target;
            reachedEnd = true;
        } else {
            EXPECT_DOUBLE_EQ(pos, std::max(0.0, par.targetLinePosition() - par.lineOffset)) << target;
        }
    }
    EXPECT_TRUE(reachedEnd);
    EXPECT_DOUBLE_EQ(par.maxViewScrollPosition(), score.width - par.viewPortWidth - par.currentViewStartPosition());

    // From the window at the start of the score as well.
    score.tempo().sizePerDivision = 20;
    par.initViewPortParameters(1000);
    par.viewStartMeasureIndex = 0;
    for (int target : {0, 1, 30, 59}) {
        par.targetMeasureIndex = target;
        EXPECT_GE(par.targetViewPortStartPosition(), 0.0) << target;
        EXPECT_LE(par.targetViewPortStartPosition(), std::max(0.0, par.maxViewScrollPosition())) << target;
    }
}

TEST(Viewport, SumsStayFiniteWithoutALaidOutScore)
{
    Score empty;
    Viewport par(empty);
    par.initViewPortParameters(800);
    EXPECT_GE(par.measuresInView, 1);
    EXPECT_EQ(par.currentViewStartPosition(), 0.0);
    EXPECT_EQ(par.targetLinePosition(), 0.0);
}

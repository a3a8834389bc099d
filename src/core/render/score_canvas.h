#pragma once
// Drawing the score: the glyphs, shared paints and key signature table
// (score_glyphs), the score images (preloaded_images) and the two part
// painters, of the scrolling area (scrolling_painter) and of the fixed column
// on its left (fixed_painter).
#include "core/render/fixed_painter.h"
#include "core/render/preloaded_images.h"
#include "core/render/score_glyphs.h"
#include "core/render/scrolling_painter.h"

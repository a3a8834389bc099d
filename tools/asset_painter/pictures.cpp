// The two large pictures: the grand piano over the piano page, and the start
// picture, a choir on a warmly lit stage. Both are painted procedurally.
#include "painting.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QtMath>
#include <algorithm>
#include <vector>

namespace {

// ---- a small orthographic camera -----------------------------------------

struct V3 {
    // Holds both positions and directions in plan metres.
    qreal x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, qreal s) { return {a.x * s, a.y * s, a.z * s}; }
// With a unit vector as b, this gives a's component along that direction.
qreal dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Plan coordinates of the piano: x along the keyboard (bass to treble), y from
// the keyboard backwards to the tail, z up from the floor; in metres.
struct Camera {
    V3 right, view;        // screen right; viewing direction (away from the eye)
    qreal elevation;       // how far we look down, radians
    // Pixels per metre.
    qreal scale;
    // Screen point where the plan origin (0, 0, 0) lands.
    QPointF origin;
    // Screen x is the component along right. Screen y rises with height times cos(elevation) plus
    // depth times sin(elevation), so points farther along the view appear higher, as when looking
    // down on the piano.
    QPointF operator()(V3 p) const
    {
        const qreal depth = dot(p, view);
        return {origin.x() + scale * dot(p, right),
                origin.y() - scale * (p.z * std::cos(elevation) + depth * std::sin(elevation))};
    }
    // Larger values are farther from the eye; higher points count as nearer because the view tilts
    // down. It is used only to order the rim faces.
    qreal depth(V3 p) const { return dot(p, view) * std::cos(elevation) - p.z * std::sin(elevation); }
};

// Points keep their order, so the polygon keeps the plan's winding.
QPolygonF project(const Camera &cam, const std::vector<V3> &pts)
{
    QPolygonF poly;
    for (const V3 &p : pts)
        poly << cam(p);
    return poly;
}

// Points along a cubic Bézier in the plan.
void bezier(std::vector<QPointF> &out, QPointF a, QPointF b, QPointF c, QPointF d, int n)
{
    // The loop starts at i = 1 so the start point a, which the caller has already added, is not
    // repeated; i = n lands exactly on d.
    for (int i = 1; i <= n; ++i) {
        const qreal t = qreal(i) / n, u = 1 - t;
        out.push_back(a * (u * u * u) + b * (3 * u * u * t) + c * (3 * u * t * t) + d * (t * t * t));
    }
}

// Outline of a grand piano's case seen from above, running from the bass
// corner at the keyboard round the tail to the treble corner.
std::vector<QPointF> caseOutline()
{
    // The outline has 41 points (2 + 10 + 18 + 10 + 1). It starts at (0, 0) and ends at (1.46, 0);
    // the straight keyboard side between them is never stored as a segment.
    std::vector<QPointF> o{{0.0, 0.0}, {0.0, 1.70}};
    bezier(o, {0.0, 1.70}, {0.0, 1.98}, {0.30, 2.05}, {0.55, 1.93}, 10);
    bezier(o, {0.55, 1.93}, {0.85, 1.75}, {0.95, 1.20}, {1.20, 0.85}, 18);
    bezier(o, {1.20, 0.85}, {1.42, 0.58}, {1.46, 0.45}, {1.46, 0.20}, 10);
    o.push_back({1.46, 0.0});
    return o;
}

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    // Linear blend of all four channels: t = 0 gives a, t = 1 gives b, and mixing black and white
    // at 0.5 gives mid grey.
    return QColor::fromRgbF(a.redF() * (1 - t) + b.redF() * t, a.greenF() * (1 - t) + b.greenF() * t,
                            a.blueF() * (1 - t) + b.blueF() * t, a.alphaF() * (1 - t) + b.alphaF() * t);
}

void fillPoly(QPainter &p, const QPolygonF &poly, const QBrush &brush)
{
    // The pen is left off afterwards, so later strokes must set their own pen.
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawPolygon(poly);
}

// A leg: a tapering box with a brass castor at its foot.
void paintLeg(QPainter &p, const Camera &cam, V3 at, qreal top)
{
    // Half-widths of 7 cm at the top and 4.5 cm at the foot taper the leg. Its foot stops at 7 cm,
    // leaving room for the castor.
    const qreal wt = 0.07, wb = 0.045;
    const QPointF t0 = cam({at.x - wt, at.y, top}), t1 = cam({at.x + wt, at.y, top});
    const QPointF b0 = cam({at.x - wb, at.y, 0.07}), b1 = cam({at.x + wb, at.y, 0.07});
    // The gradient runs across the leg's width, which makes the box look rounded.
    QLinearGradient g(t0, t1);
    g.setColorAt(0, QColor("#2a2a2e"));
    g.setColorAt(0.35, QColor("#56565c"));
    g.setColorAt(0.6, QColor("#111114"));
    g.setColorAt(1, QColor("#050506"));
    fillPoly(p, QPolygonF{t0, t1, b1, b0}, g);
    const QPointF c = cam({at.x, at.y, 0.04});
    QRadialGradient brass(c - QPointF(3, 3), 14);
    brass.setColorAt(0, QColor("#fff1b8"));
    brass.setColorAt(0.5, QColor("#c9a13b"));
    brass.setColorAt(1, QColor("#6e5214"));
    p.setBrush(brass);
    // The castor size is fixed in pixels and does not follow the camera scale.
    p.drawEllipse(c, 11, 9);
}

void paintPiano(QPainter &p, const QRectF &area)
{
    Camera cam;
    // view is right turned by 90° in the floor plane, so the two axes stay perpendicular.
    const qreal az = qDegreesToRadians(48.0);
    cam.right = {std::cos(az), std::sin(az), 0};
    cam.view = {-std::sin(az), std::cos(az), 0};
    cam.elevation = qDegreesToRadians(19.0);
    // 2.25 m of scene fills the area's height; the 660 px area used by pianoPicture gives about
    // 293 px per metre.
    cam.scale = area.height() / 2.25;
    // The bass keyboard corner (0, 0, 0) sits 10% in from the left and 17% up from the bottom.
    cam.origin = QPointF(area.left() + area.width() * 0.10, area.bottom() - area.height() * 0.17);

    const std::vector<QPointF> plan = caseOutline();
    // top and bottom share indexes with plan, so rim wall i runs between points i and i+1 of both
    // lists.
    const qreal rimTop = 1.00, rimBottom = 0.70;
    std::vector<V3> top, bottom;
    for (const QPointF &q : plan) {
        top.push_back({q.x(), q.y(), rimTop});
        bottom.push_back({q.x(), q.y(), rimBottom});
    }

    // Floor shadow.
    {
        // The offset outline, shifted 5 cm towards the treble and the tail, is used only for its
        // screen bounding box; a soft ellipse of 42%×36% of that box is drawn instead of the
        // polygon.
        QPolygonF shadow = project(cam, [&] {
            std::vector<V3> s;
            for (const QPointF &q : plan)
                s.push_back({q.x() + 0.05, q.y() + 0.05, 0});
            return s;
        }());
        const QPointF c = shadow.boundingRect().center();
        QRadialGradient g(c, shadow.boundingRect().width() * 0.42);
        g.setColorAt(0, QColor(0, 0, 0, 70));
        g.setColorAt(0.7, QColor(0, 0, 0, 30));
        g.setColorAt(1, QColor(0, 0, 0, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, shadow.boundingRect().width() * 0.42, shadow.boundingRect().height() * 0.36);
    }

    // Legs and the pedal lyre, behind the case.
    paintLeg(p, cam, {0.28, 1.78, 0}, rimBottom);
    paintLeg(p, cam, {0.10, 0.14, 0}, rimBottom);
    {
        // The lyre hangs 10 cm behind the keyboard line, from the rim's underside down to 12 cm
        // above the floor.
        const qreal x = 0.70, y = 0.10;
        QLinearGradient g(cam({x - 0.08, y, 0.4}), cam({x + 0.08, y, 0.4}));
        g.setColorAt(0, QColor("#1c1c20"));
        g.setColorAt(0.4, QColor("#4a4a50"));
        g.setColorAt(1, QColor("#08080a"));
        fillPoly(p, project(cam, {{x - 0.09, y, rimBottom}, {x + 0.09, y, rimBottom}, {x + 0.06, y, 0.12},
                                  {x - 0.06, y, 0.12}}), g);
        // The lyre's open centre with its thin rods.
        p.setPen(QPen(QColor("#7a7a80"), 2));
        // Three rods spread ±2.5 cm at the top and narrow to ±2 cm at the bottom.
        for (int i = -1; i <= 1; ++i)
            p.drawLine(cam({x + i * 0.025, y - 0.001, rimBottom - 0.05}), cam({x + i * 0.02, y - 0.001, 0.18}));
        QLinearGradient brass(cam({x, y - 0.1, 0.1}), cam({x, y - 0.1, 0.05}));
        brass.setColorAt(0, QColor("#f6df8d"));
        brass.setColorAt(1, QColor("#8a6a1e"));
        // Three pedals, 5 cm apart, each sloping 12 cm towards the viewer and down.
        for (int i = -1; i <= 1; ++i) {
            const qreal px = x + i * 0.05;
            fillPoly(p, project(cam, {{px - 0.017, y, 0.11}, {px + 0.017, y, 0.11}, {px + 0.015, y - 0.12, 0.08},
                                      {px - 0.015, y - 0.12, 0.08}}), brass);
        }
    }

    // The case rim: the faces turned towards us, far ones first.
    {
        // One visible rim wall: its screen quad, its depth for sorting, and its direct light from
        // 0 up.
        struct Face {
            QPolygonF poly;
            qreal depth;
            qreal light;
        };
        std::vector<Face> faces;
        const V3 toEye = cam.view * -1;
        // The light vector is not normalised. Because rim normals are horizontal, only its x and y
        // count, and the light term tops out near 0.83.
        const V3 light = V3{-0.45, -0.7, 0.4};
        // The closing segment from the last point back to (0, 0), the keyboard side, is never
        // turned into a wall.
        for (size_t i = 0; i + 1 < top.size(); ++i) {
            const V3 a = top[i], b = top[i + 1];
            const V3 edge = b - a;
            V3 n{edge.y, -edge.x, 0};   // outward for this winding
            const qreal len = std::sqrt(dot(n, n));
            // A zero-length edge, such as two equal neighbouring points, has no direction and is
            // skipped.
            if (len < 1e-9)
                continue;
            n = n * (1 / len);
            // Walls facing away from the eye are dropped, so only the near side of the rim is
            // painted.
            if (dot(n, toEye) <= 0)
                continue;
            // The corner order puts poly[0] at the top and poly[3] at the bottom of the same end,
            // which the gradient below relies on.
            faces.push_back({project(cam, {top[i], top[i + 1], bottom[i + 1], bottom[i]}),
                             cam.depth((a + b) * 0.5), std::max<qreal>(0, dot(n, light))});
        }
        // The front face under the keyboard (the keybed's back wall is hidden).
        std::sort(faces.begin(), faces.end(), [](const Face &a, const Face &b) { return a.depth > b.depth; });
        for (const Face &f : faces) {
            QLinearGradient g(f.poly[0], f.poly[3]);
            // Unlit walls stay near black; a fully lit one moves about 46% towards grey. A light
            // band is added at the top, and the wall darkens to half towards the bottom.
            const QColor base = mix(QColor("#070709"), QColor("#6b6b74"), f.light * 0.55);
            g.setColorAt(0, mix(base, QColor("#ffffff"), 0.10));
            g.setColorAt(0.25, base);
            g.setColorAt(1, mix(base, QColor("#000000"), 0.5));
            // A thin pen in the wall's own gradient closes the hairline gaps that antialiasing
            // leaves between neighbouring walls.
            p.setPen(QPen(g, 0.6));
            p.setBrush(g);
            p.drawPolygon(f.poly);
        }
    }

    // Inside: the soundboard, the golden frame and the strings, seen through
    // the top of the case.
    const QPolygonF opening = project(cam, top);
    {
        p.save();
        QPainterPath clip;
        clip.addPolygon(opening);
        // Clipping keeps the board, frame and strings inside the rim; restore removes the clip
        // before the highlight is drawn.
        p.setClipPath(clip);
        // This dark fill shows wherever the smaller board leaves a gap to the rim.
        fillPoly(p, opening, QColor("#1a1410"));
        std::vector<V3> board;
        for (const QPointF &q : plan)
            board.push_back({0.05 + q.x() * 0.93, 0.15 + q.y() * 0.90, 0.90});
        const QPolygonF boardPoly = project(cam, board);
        QLinearGradient wood(boardPoly.boundingRect().topLeft(), boardPoly.boundingRect().bottomRight());
        wood.setColorAt(0, QColor("#a8742e"));
        wood.setColorAt(0.5, QColor("#e0b468"));
        wood.setColorAt(1, QColor("#8a5a20"));
        fillPoly(p, boardPoly, wood);
        // The iron frame: the case outline again, a little smaller, with holes.
        std::vector<V3> frame;
        for (const QPointF &q : plan)
            frame.push_back({0.07 + q.x() * 0.88, 0.20 + q.y() * 0.86, 0.93});
        const QPolygonF framePoly = project(cam, frame);
        QLinearGradient gold(framePoly.boundingRect().topLeft(), framePoly.boundingRect().bottomRight());
        gold.setColorAt(0, QColor("#8c6a1c"));
        gold.setColorAt(0.45, QColor("#f1d27a"));
        gold.setColorAt(1, QColor("#7a5814"));
        QPainterPath framePath;
        framePath.addPolygon(framePoly);
        for (int k = 0; k < 4; ++k) {
            // For k = 0..3 the hole centres are x 0.25, 0.47, 0.69, 0.91 and y 0.75, 0.89, 0.95,
            // 0.93.
            const qreal cx = 0.25 + 0.22 * k, cy = 0.75 + 0.18 * k - 0.04 * k * k;
            QPainterPath hole;
            const QPointF c = cam({cx, cy, 0.93});
            // The radii are screen pixels taken from the scale and are not projected, so the holes
            // stay upright ellipses.
            hole.addEllipse(c, cam.scale * 0.075, cam.scale * 0.045);
            framePath = framePath.subtracted(hole);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(gold);
        p.drawPath(framePath);
        // Strings fan from the front towards the tail.
        p.setPen(QPen(QColor(255, 248, 220, 150), 1.0));
        // 41 strings. At t = 0 a string runs from x 0.10 back to x 0.18 at y 1.80; at t = 1 it
        // runs from x 1.32 to x 0.93 at y 0.75, so the strings fan and shorten towards the treble.
        for (int k = 0; k <= 40; ++k) {
            const qreal t = k / 40.0;
            const qreal x0 = 0.10 + 1.22 * t;
            const qreal yEnd = 1.80 - 1.05 * t;
            const qreal x1 = 0.18 + 0.75 * t;
            p.drawLine(cam({x0, 0.28, 0.95}), cam({x1, yEnd, 0.95}));
        }
        p.restore();
    }
    // The lacquered top edge of the rim catches the light.
    p.setPen(QPen(QColor(255, 255, 255, 90), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(opening);

    // Keyboard: keybed, keys, cheeks and fallboard.
    {
        // The keys stand 36 cm in front of the case line y = 0, at a height of 0.76 m, spanning x
        // 0.02 to 1.44.
        const qreal front = -0.36, kz = 0.76, x0 = 0.02, x1 = 1.44;
        // Key slip (the front face under the keys).
        QLinearGradient slip(cam({0, front, kz}), cam({0, front, kz - 0.08}));
        slip.setColorAt(0, QColor("#3a3a40"));
        slip.setColorAt(1, QColor("#08080a"));
        fillPoly(p, project(cam, {{-0.06, front, kz}, {1.52, front, kz}, {1.52, front, kz - 0.09},
                                  {-0.06, front, kz - 0.09}}), slip);
        // Right cheek end (towards us).
        fillPoly(p, project(cam, {{1.52, front, kz + 0.05}, {1.52, 0.0, kz + 0.05}, {1.52, 0.0, kz - 0.09},
                                  {1.52, front, kz - 0.09}}), QColor("#1d1d22"));
        // White keys.
        fillPoly(p, project(cam, {{x0, front + 0.01, kz}, {x1, front + 0.01, kz}, {x1, -0.03, kz},
                                  {x0, -0.03, kz}}), QColor("#f7f4ec"));
        const int whites = 52;
        // Each white key is 1.42 / 52, about 2.7 cm wide.
        const qreal w = (x1 - x0) / whites;
        p.setPen(QPen(QColor(120, 110, 100, 170), 1.0));
        // 51 dividing lines, one between each pair of neighbouring white keys.
        for (int i = 1; i < whites; ++i)
            p.drawLine(cam({x0 + i * w, front + 0.01, kz}), cam({x0 + i * w, -0.03, kz}));
        // Black keys: after white keys 0 (A0) and then in groups of 2 and 3.
        const int pattern[7] = {1, 0, 1, 1, 0, 1, 1};   // starting at A: A# - C# D# - F# G# A#
        // pattern[i % 7] says whether a black key sits between white keys i and i+1. Over the 51
        // gaps this gives 36 black keys: 35 from seven full cycles and one more at i = 49.
        for (int i = 0; i + 1 < whites; ++i) {
            if (!pattern[i % 7])
                continue;
            // Each black key is centred on the boundary between two whites and is 0.6 of a white
            // key wide.
            const qreal cx = x0 + (i + 1) * w;
            const qreal bw = w * 0.30;
            const qreal bz = kz + 0.012;
            // The top face is 18 cm long and raised 1.2 cm; the second quad is its front face,
            // down to the white keys.
            fillPoly(p, project(cam, {{cx - bw, front + 0.15, bz}, {cx + bw, front + 0.15, bz}, {cx + bw, -0.03, bz},
                                      {cx - bw, -0.03, bz}}), QColor("#121214"));
            fillPoly(p, project(cam, {{cx - bw, front + 0.15, bz}, {cx + bw, front + 0.15, bz},
                                      {cx + bw, front + 0.15, kz}, {cx - bw, front + 0.15, kz}}), QColor("#3a3a3e"));
        }
        // Fallboard behind the keys.
        QLinearGradient fb(cam({0, -0.03, kz + 0.12}), cam({0, -0.03, kz}));
        fb.setColorAt(0, QColor("#4a4a52"));
        fb.setColorAt(1, QColor("#0b0b0d"));
        fillPoly(p, project(cam, {{-0.02, -0.03, kz + 0.13}, {1.48, -0.03, kz + 0.13}, {1.48, -0.03, kz},
                                  {-0.02, -0.03, kz}}), fb);
        // Cheek blocks at both ends.
        for (qreal cx : {-0.06, 1.44})
            fillPoly(p, project(cam, {{cx, front, kz + 0.06}, {cx + 0.08, front, kz + 0.06},
                                      {cx + 0.08, front, kz - 0.01}, {cx, front, kz - 0.01}}), QColor("#141418"));
    }

    // Music desk with an open score.
    {
        // The desk stands on the rim top 22 cm behind the keyboard line, 30 cm tall and leaning
        // back 8 cm.
        const qreal y = 0.22, zb = 1.00, zt = 1.30, lean = 0.08;
        const QPolygonF desk = project(cam, {{0.30, y, zb}, {1.16, y, zb}, {1.16, y + lean, zt}, {0.30, y + lean, zt}});
        fillPoly(p, desk, QColor("#101013"));
        const QPolygonF sheet = project(cam, {{0.40, y - 0.005, zb + 0.04}, {1.06, y - 0.005, zb + 0.04},
                                              {1.06, y + lean - 0.005, zt - 0.01}, {0.40, y + lean - 0.005, zt - 0.01}});
        fillPoly(p, sheet, QColor("#fbf6e9"));
        p.setPen(QPen(QColor(60, 50, 40, 150), 0.8));
        for (int staff = 0; staff < 3; ++staff)
            for (int line = 0; line < 5; ++line) {
                const qreal t = 0.15 + staff * 0.28 + line * 0.035;
                const qreal z = zt - 0.01 - t * (zt - zb - 0.05);
                const qreal yy = y + lean * (z - zb) / (zt - zb) - 0.006;
                // Each line is split into two halves with a gap between x 0.73 and 0.75.
                p.drawLine(cam({0.44, yy, z}), cam({0.73, yy, z}));
                p.drawLine(cam({0.75, yy, z}), cam({1.02, yy, z}));
            }
        p.setPen(QPen(QColor(255, 255, 255, 60), 1.5));
        // desk[3] to desk[2] is the desk's top edge.
        p.drawLine(desk[3], desk[2]);
    }

    // The lid, raised on the treble side: we look at its polished underside.
    const qreal lidAngle = qDegreesToRadians(44.0);
    // The lid turns about the line x = 0, so the bass edge stays 2 cm above the rim and the treble
    // side rises. At 44° the treble corner x = 1.46 moves to x ≈ 1.05 and a height of about 2.03
    // m.
    auto lidPoint = [&](QPointF q) {
        return V3{q.x() * std::cos(lidAngle), q.y(), rimTop + 0.02 + q.x() * std::sin(lidAngle)};
    };
    {
        std::vector<V3> lid;
        for (const QPointF &q : plan)
            if (q.y() >= 0.32)
                lid.push_back(lidPoint(q));
        lid.insert(lid.begin(), lidPoint({0, 0.32}));
        lid.push_back(lidPoint({1.46, 0.32}));
        const QPolygonF lidPoly = project(cam, lid);
        // Prop stick first: it stands behind the lid's near edge.
        const V3 propFoot{1.30, 0.80, rimTop};
        // The prop runs from the rim at (1.30, 0.80) up to the lid point above plan x 1.05, which
        // lands near x 0.76 and a height of 1.75 m.
        const V3 propHead = lidPoint({1.05, 0.80});
        QLinearGradient lg(lidPoly.boundingRect().topLeft(), lidPoly.boundingRect().bottomRight());
        lg.setColorAt(0, QColor("#2c2c33"));
        lg.setColorAt(0.35, QColor("#0c0c0f"));
        lg.setColorAt(0.55, QColor("#4b4b55"));
        lg.setColorAt(0.62, QColor("#121216"));
        lg.setColorAt(1, QColor("#050507"));
        fillPoly(p, lidPoly, lg);
        p.setPen(QPen(QColor(255, 255, 255, 110), 2.2));
        p.setBrush(Qt::NoBrush);
        // Dropping the first and last points leaves out the straight cut along y = 0.32, so the
        // highlight traces only the curved outer edge.
        p.drawPolyline(lidPoly.mid(1, lidPoly.size() - 2));
        // The prop is 2.2 cm thick at the camera scale; a 2 px offset line gives it a lit side.
        p.setPen(QPen(QColor("#1b1b20"), cam.scale * 0.022, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(cam(propFoot), cam(propHead));
        p.setPen(QPen(QColor(255, 255, 255, 70), 1.5));
        p.drawLine(cam(propFoot) + QPointF(-2, 0), cam(propHead) + QPointF(-2, 0));
    }

    // The near leg, in front of everything else.
    paintLeg(p, cam, {1.36, 0.16, 0}, rimBottom);
}

// A few notes drifting away from the piano on a loose staff.
void paintDriftingNotes(QPainter &p, const PainterFonts &f, const QRectF &area, const QColor &color)
{
    QPainterPath curve;
    // yAt gives the top staff line. It climbs towards the right with a ripple: 0.58 of the height
    // at t = 0 and about 0.21 at t = 1.
    auto yAt = [&](qreal t) { return area.top() + area.height() * (0.58 - 0.30 * t + 0.10 * std::sin(t * 5.5)); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (int line = 0; line < 5; ++line) {
        QPainterPath l;
        for (int i = 0; i <= 60; ++i) {
            const qreal t = i / 60.0;
            const QPointF pt(area.left() + area.width() * t, yAt(t) + line * 14.0);
            i == 0 ? l.moveTo(pt) : l.lineTo(pt);
        }
        // The lines fade in from nothing at the left to alpha 150 at 25% of the width, then fade
        // out to nothing at the right.
        QLinearGradient fade(area.topLeft(), area.topRight());
        QColor c0 = color, c1 = color;
        c0.setAlpha(0);
        c1.setAlpha(150);
        fade.setColorAt(0, c0);
        fade.setColorAt(0.25, c1);
        fade.setColorAt(1, c0);
        p.setPen(QPen(QBrush(fade), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawPath(l);
    }
    const char32_t notes[] = {0xE1D5, 0xE1D7, 0xE1D5, 0x266B, 0xE1D3, 0xE1D7};
    // Steps count half-gaps of 7 px above the bottom line.
    const int steps[] = {2, 5, 3, 6, 4, 8};
    for (int i = 0; i < 6; ++i) {
        // The notes sit at t = 0.22, 0.34 … 0.82.
        const qreal t = 0.22 + i * 0.12;
        const qreal x = area.left() + area.width() * t;
        // The bottom line lies 4 × 14 = 56 px below the top curve.
        const qreal bottomLine = yAt(t) + 56;
        const qreal y = bottomLine - steps[i] * 7.0;
        QColor c = color;
        // Opacity falls by 0.11 per note, from 1.0 to 0.45.
        c.setAlphaF(1.0 - i * 0.11);
        // The size of 56 px equals the staff height; the glyph's baseline is moved onto its staff
        // step.
        QPainterPath g = glyphPath(f.bravura, notes[i], 56);
        g.translate(x, y);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(g);
    }
    p.restore();
}

void pianoPicture(const PainterFonts &f, const QString &path)
{
    // The white fill makes the image fully opaque before anything is drawn.
    const int W = 1600, H = 700;
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The drifting notes overlap the right part of the piano area, from x 860 to 1040.
    paintPiano(p, QRectF(40, 20, 1000, H - 40));
    paintDriftingNotes(p, f, QRectF(860, 150, 700, 380), QColor("#263238"));
    p.end();
    // With the default quality, saveImage writes this PNG at the hardest compression.
    saveImage(img, path);
    qInfo().noquote() << "wrote" << path << W << "x" << H;
}


// ---- the start picture -----------------------------------------------------

QColor withAlpha(QColor c, int a)
{
    // The colour is taken by value, so the caller's colour is not changed.
    c.setAlpha(a);
    return c;
}

void softCircle(QPainter &p, QPointF c, qreal r, const QColor &color)
{
    QRadialGradient g(c, r);
    g.setColorAt(0, color);
    // The middle stop keeps two thirds of the alpha at 55% of the radius, giving a flat core and a
    // soft rim.
    g.setColorAt(0.55, withAlpha(color, color.alpha() * 2 / 3));
    g.setColorAt(1, withAlpha(color, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, r, r);
}

// Velvet drapes: vertical folds shaded with a sine, darkening towards the edge.
void paintCurtain(QPainter &p, const QRectF &r, bool left, QRandomGenerator &rng)
{
    p.save();
    QPainterPath shape;
    // The inner edge is gathered in a soft curve towards the bottom.
    const qreal inner = left ? r.right() : r.left();
    // pull points away from the stage, so the inner edge bulges outwards by 35% of the width near
    // 62% of the height and ends at 21% at the bottom.
    const qreal pull = left ? -r.width() * 0.35 : r.width() * 0.35;
    const qreal outer = left ? r.left() : r.right();
    shape.moveTo(outer, r.top());
    shape.lineTo(inner, r.top());
    shape.cubicTo(inner, r.top() + r.height() * 0.45, inner + pull, r.top() + r.height() * 0.62, inner + pull * 0.6,
                  r.bottom());
    shape.lineTo(outer, r.bottom());
    shape.closeSubpath();
    p.setClipPath(shape);
    // One 1.5 px stripe per pixel column; the 0.5 px overlap leaves no seams. A 240 px drape gets
    // 240 stripes.
    const int stripes = int(r.width());
    // Between 5.5 and 6.5 folds per drape, drawn from the shared generator.
    const qreal folds = 5.5 + rng.bounded(1.0);
    for (int i = 0; i < stripes; ++i) {
        const qreal t = qreal(i) / stripes;
        const qreal fold = 0.5 + 0.5 * std::sin(t * folds * 2 * M_PI + 0.7);
        const qreal edge = left ? t : 1 - t;   // 1 at the inner edge
        // Folds swing the brightness between 0.25 and 1, and the outer edge scales it down to 45%.
        const qreal light = (0.25 + 0.75 * fold) * (0.45 + 0.55 * edge);
        QLinearGradient g(0, r.top(), 0, r.bottom());
        g.setColorAt(0, mix(QColor("#1a0207"), QColor("#b3122e"), light * 0.85));
        g.setColorAt(0.6, mix(QColor("#140105"), QColor("#8c0d24"), light));
        g.setColorAt(1, mix(QColor("#0a0003"), QColor("#5a0816"), light));
        p.fillRect(QRectF(r.left() + i, r.top(), 1.5, r.height()), g);
    }
    p.restore();
}

void paintValance(QPainter &p, qreal width, qreal height)
{
    QPainterPath swag;
    swag.moveTo(0, 0);
    swag.lineTo(width, 0);
    swag.lineTo(width, height * 0.6);
    const int n = 7;
    // Seven scallops are traced from right to left. With the control point at 1.25 of the height,
    // each one dips to about 0.925 of it at its middle.
    for (int i = n; i > 0; --i) {
        const qreal x1 = width * (i - 1) / n;
        const qreal xm = width * (i - 0.5) / n;
        swag.quadTo(xm, height * 1.25, x1, height * 0.6);
    }
    swag.closeSubpath();
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0, QColor("#2a0209"));
    g.setColorAt(0.6, QColor("#96102a"));
    g.setColorAt(1, QColor("#5e0818"));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(swag);
    // Gold fringe along the scalloped edge.
    p.setPen(QPen(QColor("#e8b84a"), 5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The fringe traces the same scallops without the top edge; a fainter copy 4 px higher adds a
    // highlight.
    QPainterPath edge;
    edge.moveTo(width, height * 0.6);
    for (int i = n; i > 0; --i) {
        const qreal x1 = width * (i - 1) / n;
        const qreal xm = width * (i - 0.5) / n;
        edge.quadTo(xm, height * 1.25, x1, height * 0.6);
    }
    p.drawPath(edge);
    p.setPen(QPen(QColor(255, 225, 150, 120), 2));
    p.drawPath(edge.translated(0, -4));
}

// A golden staff ribbon over the choir, with a clef and a phrase of notes.
void paintStaffRibbon(QPainter &p, const PainterFonts &f, const QRectF &area)
{
    // Line gap in pixels; the staff is 64 px tall.
    const qreal gap = 16;
    auto yAt = [&](qreal t) {
        // A wave of 0.9 cycles across the width, drifting upwards by 18% of the height from left
        // to right.
        return area.top() + area.height() * (0.55 + 0.28 * std::sin(t * 2 * M_PI * 0.9 + 0.4) - 0.18 * t);
    };
    auto xAt = [&](qreal t) { return area.left() + area.width() * t; };
    p.save();
    // Glow first, the lines over it.
    for (int pass = 0; pass < 2; ++pass) {
        for (int line = 0; line < 5; ++line) {
            QPainterPath l;
            for (int i = 0; i <= 120; ++i) {
                const qreal t = i / 120.0;
                const QPointF pt(xAt(t), yAt(t) + line * gap);
                i == 0 ? l.moveTo(pt) : l.lineTo(pt);
            }
            QLinearGradient fade(area.topLeft(), area.topRight());
            const QColor c = pass == 0 ? QColor(255, 190, 90, 40) : QColor(255, 226, 160, 200);
            fade.setColorAt(0, withAlpha(c, 0));
            fade.setColorAt(0.12, c);
            fade.setColorAt(0.85, c);
            fade.setColorAt(1, withAlpha(c, 0));
            p.setPen(QPen(QBrush(fade), pass == 0 ? 9 : 2.2, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawPath(l);
        }
    }
    // Clef and notes sit on the ribbon at their staff steps (bottom line = 0).
    struct Item {
        qreal t;
        char32_t glyph;
        int step;
    };
    const Item items[] = {{0.14, 0xE050, 2},  {0.24, 0xE1D5, 4},  {0.31, 0xE1D5, 6},  {0.38, 0xE1D7, 7},
                          {0.44, 0xE1D7, 6},  {0.52, 0xE1D3, 4},  {0.62, 0xE1D5, 5},  {0.69, 0xE1D5, 7},
                          {0.76, 0xE1D7, 9},  {0.83, 0xE1D2, 8}};
    for (const Item &it : items) {
        const qreal x = xAt(it.t);
        // y is the glyph's baseline. The bottom line lies at yAt + 64, and each step lifts it 8
        // px; step 2 lands on the second line from the bottom.
        const qreal y = yAt(it.t) + 4 * gap - it.step * gap / 2;
        QPainterPath g = glyphPath(f.bravura, it.glyph, gap * 4);
        g.translate(x, y);
        // Three halo strokes, 15, 10 and 5 px wide, each at alpha 30; they overlap, so the glow is
        // strongest close to the glyph.
        for (int k = 3; k >= 1; --k) {
            p.setPen(QPen(QColor(255, 200, 110, 30), k * 5.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(g);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 236, 190));
        p.drawPath(g);
    }
    p.restore();
}

// One row of singers on its riser step, lit from behind.
void paintRow(QPainter &p, int count, qreal centreX, qreal spread, qreal top, qreal height, qreal arc,
              const QColor &body, const QColor &rim, QRandomGenerator &rng, int longHairEvery)
{
    for (int i = 0; i < count; ++i) {
        // u runs from −1 for the first singer to 1 for the last; a single singer gets 0.
        const qreal u = count > 1 ? qreal(i) / (count - 1) * 2 - 1 : 0;   // -1 .. 1
        // Each height varies between 95% and 105% of the given height.
        const qreal h = height * (0.95 + 0.1 * rng.generateDouble());
        // A horizontal jitter of up to ±2% of the spread.
        const qreal cx = centreX + u * spread + (rng.generateDouble() - 0.5) * spread * 0.04;
        // The row arches: the centre is raised by arc, the ends by nothing. Subtracting h from
        // height keeps every figure's bottom on the same line.
        const qreal t = top - arc * (1 - u * u) + (height - h);
        // With longHairEvery 3, every index that is not a multiple of 3 gets long hair, so 7 of 11
        // singers; 0 or 1 give none.
        const bool hair = longHairEvery > 0 && (i % longHairEvery != 0);
        // A copy in the rim colour, shifted 2 px left and 4 px up, is drawn first; the dark figure
        // over it leaves a lit edge, as when lit from behind.
        paintSinger(p, cx - 2, t - 4, h, hair, rim, rim);
        paintSinger(p, cx, t, h, hair, body, QColor("#07030a"));
    }
}

// The conductor, from behind, both arms up, baton in the right hand.
void paintConductor(QPainter &p, QPointF base, qreal h, const QColor &body, const QColor &rim)
{
    auto at = [&](qreal x, qreal y) { return QPointF(base.x() + x * h / 100, base.y() + y * h / 100); };
    QPainterPath shape;
    QPainterPath torso;
    torso.moveTo(at(-34, 100));
    torso.lineTo(at(-36, 58));
    torso.cubicTo(at(-36, 44), at(-26, 36), at(-10, 34));
    torso.lineTo(at(10, 34));
    torso.cubicTo(at(26, 36), at(36, 44), at(36, 58));
    torso.lineTo(at(34, 100));
    torso.closeSubpath();
    QPainterPath head;
    head.addEllipse(at(0, 18), h * 0.12, h * 0.14);
    QPainterPath neck;
    neck.addRect(QRectF(at(-6, 24), at(6, 36)));
    QPainterPath arms;
    arms.moveTo(at(-30, 44));
    arms.quadTo(at(-52, 30), at(-58, 6));      // left arm raised, hand open
    arms.moveTo(at(30, 44));
    arms.quadTo(at(50, 28), at(60, 2));        // right arm raised
    QPainterPathStroker stroker;
    stroker.setWidth(h * 0.10);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath hands;
    hands.addEllipse(at(-58, 4), h * 0.055, h * 0.065);
    hands.addEllipse(at(60, 0), h * 0.05, h * 0.06);
    // The parts are united into one shape, so the rim copy and the body fill show no inner
    // overlaps.
    shape = torso.united(head).united(neck).united(stroker.createStroke(arms)).united(hands);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(rim);
    // The rim copy, 5 px higher, leaves a lit edge above the dark figure.
    p.drawPath(shape.translated(0, -5));
    p.setBrush(body);
    p.drawPath(shape);
    // The baton catches the light.
    p.setPen(QPen(QColor(255, 240, 210), h * 0.012, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(at(61, 0), at(78, -22));
    p.restore();
}

void paintRiser(QPainter &p, qreal cx, qreal y, qreal halfWidth, qreal arc, qreal depth)
{
    QPainterPath step;
    step.moveTo(cx - halfWidth, y);
    // With the control point at y − 2·arc, the curve's apex reaches y − arc; the gradient below
    // starts there.
    step.quadTo(cx, y - arc * 2, cx + halfWidth, y);
    step.lineTo(cx + halfWidth, y + depth);
    step.quadTo(cx, y - arc * 2 + depth, cx - halfWidth, y + depth);
    step.closeSubpath();
    QLinearGradient g(0, y - arc, 0, y + depth);
    g.setColorAt(0, QColor("#5a2a14"));
    g.setColorAt(0.15, QColor("#2a120a"));
    g.setColorAt(1, QColor("#120705"));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(step);
    QPainterPath edge;
    edge.moveTo(cx - halfWidth, y);
    edge.quadTo(cx, y - arc * 2, cx + halfWidth, y);
    QLinearGradient eg(cx - halfWidth, 0, cx + halfWidth, 0);
    eg.setColorAt(0, QColor(255, 190, 110, 0));
    eg.setColorAt(0.5, QColor(255, 200, 120, 170));
    eg.setColorAt(1, QColor(255, 190, 110, 0));
    p.setPen(QPen(QBrush(eg), 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(edge);
}

void startPicture(const PainterFonts &f, const QString &path)
{
    const int W = 1600, H = 1000;
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A fixed seed makes every run paint the same picture. The rows, curtains, hall lights and
    // sparks all draw from this one generator in order, so adding or moving a draw changes every
    // later random value.
    QRandomGenerator rng(20240611);

    // The hall behind the stage, and the warm glow the choir stands in.
    QLinearGradient wall(0, 0, 0, H);
    wall.setColorAt(0, QColor("#1c0616"));
    wall.setColorAt(0.55, QColor("#3d0f1e"));
    wall.setColorAt(1, QColor("#12040a"));
    p.fillRect(img.rect(), wall);
    // The glow fades out over 0.55 of the width, 880 px.
    QRadialGradient glow(QPointF(W * 0.5, H * 0.50), W * 0.55);
    glow.setColorAt(0, QColor(255, 196, 110, 235));
    glow.setColorAt(0.35, QColor(226, 120, 60, 140));
    glow.setColorAt(0.75, QColor(120, 30, 40, 40));
    glow.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(img.rect(), glow);

    // Spotlight beams from the rig above.
    p.setCompositionMode(QPainter::CompositionMode_Screen);
    // Three beams, 60 px wide at the top, spreading to 600 px at 78% of the height.
    for (qreal x : {W * 0.27, W * 0.5, W * 0.73}) {
        QPainterPath beam;
        beam.moveTo(x - 30, -20);
        beam.lineTo(x + 30, -20);
        beam.lineTo(x + 300, H * 0.78);
        beam.lineTo(x - 300, H * 0.78);
        beam.closeSubpath();
        QLinearGradient bg(0, 0, 0, H * 0.78);
        bg.setColorAt(0, QColor(255, 235, 190, 95));
        bg.setColorAt(1, QColor(255, 200, 130, 0));
        p.fillPath(beam, bg);
    }
    // Out-of-focus lights of the hall.
    for (int i = 0; i < 46; ++i) {
        // 46 lights in the upper 55% of the picture, with radii of 10 to 48 px; every third one is
        // a deeper orange.
        const QPointF c(rng.bounded(W * 1.0), rng.bounded(H * 0.55));
        const qreal r = 10 + rng.bounded(38.0);
        const QColor col = i % 3 == 0 ? QColor(255, 150, 90, 55) : QColor(255, 214, 150, 45);
        softCircle(p, c, r, col);
    }
    // Normal blending again for the solid shapes that follow.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    paintStaffRibbon(p, f, QRectF(W * 0.12, H * 0.08, W * 0.76, H * 0.22));

    // Risers and the three rows, back to front; the farther rows sit deeper
    // in the haze, so they are a little lighter.
    const QColor rim(255, 205, 130);
    const qreal cx = W * 0.5;
    // Risers and rows alternate from back to front, so each nearer riser covers the lower edge of
    // the row behind. The back row's bottom, 385 + 235 = 620, meets this riser's line at H × 0.62.
    paintRiser(p, cx, H * 0.62, W * 0.40, 16, 40);
    paintRow(p, 12, cx, W * 0.33, H * 0.385, H * 0.235, 20, QColor("#3a1522"), withAlpha(rim, 190), rng, 0);
    paintRiser(p, cx, H * 0.70, W * 0.42, 16, 45);
    paintRow(p, 11, cx, W * 0.345, H * 0.455, H * 0.25, 18, QColor("#2a0e18"), withAlpha(rim, 215), rng, 3);
    paintRiser(p, cx, H * 0.78, W * 0.44, 14, 60);
    paintRow(p, 10, cx, W * 0.36, H * 0.53, H * 0.27, 16, QColor("#1c0810"), rim, rng, 1);

    // The stage floor, catching the light.
    QLinearGradient floor(0, H * 0.80, 0, H);
    floor.setColorAt(0, QColor("#3a160c"));
    floor.setColorAt(1, QColor("#0e0404"));
    p.fillRect(QRectF(0, H * 0.80, W, H * 0.20), floor);
    QRadialGradient sheen(QPointF(W * 0.5, H * 0.83), W * 0.35);
    sheen.setColorAt(0, QColor(255, 180, 100, 90));
    sheen.setColorAt(1, QColor(255, 180, 100, 0));
    p.fillRect(QRectF(0, H * 0.80, W, H * 0.20), sheen);

    // The conductor stands in front of the rows; at base 730 and height 330 the figure runs past
    // the bottom edge.
    paintConductor(p, QPointF(W * 0.5, H * 0.73), H * 0.33, QColor("#0b0306"), QColor(255, 214, 150, 230));

    // Drapes and valance frame the stage.
    paintCurtain(p, QRectF(0, 0, W * 0.15, H), true, rng);
    paintCurtain(p, QRectF(W * 0.85, 0, W * 0.15, H), false, rng);
    paintValance(p, W, H * 0.09);

    // A few sparks of light in front, and a soft vignette.
    p.setCompositionMode(QPainter::CompositionMode_Screen);
    // 14 small sparks in the middle 70% of the width, between 10% and 45% of the height, with
    // radii of 3 to 8 px.
    for (int i = 0; i < 14; ++i) {
        const QPointF c(W * 0.15 + rng.bounded(W * 0.7), H * 0.1 + rng.bounded(H * 0.35));
        softCircle(p, c, 3 + rng.bounded(5.0), QColor(255, 240, 200, 160));
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The vignette is clear up to 60% of its radius and darkens to alpha 150 at the edge.
    QRadialGradient vignette(QPointF(W * 0.5, H * 0.48), W * 0.72);
    vignette.setColorAt(0.6, QColor(0, 0, 0, 0));
    vignette.setColorAt(1, QColor(0, 0, 0, 150));
    p.fillRect(img.rect(), vignette);
    p.end();
    // The .jpeg path is written at quality 90, without alpha; the wall fill has already covered
    // every pixel.
    saveImage(img, path, 90);
    qInfo().noquote() << "wrote" << path << W << "x" << H;
}

} // namespace

void paintPictures(const PainterFonts &fonts, const QString &assetsDir)
{
    // The two pictures share no state, so either can be painted on its own; their output paths are
    // fixed under images/pict.
    pianoPicture(fonts, assetsDir + "/images/pict/piano2.png");
    startPicture(fonts, assetsDir + "/images/pict/Tarvel.jpeg");
}

/*
 * Each picture is drawn by a function of its own in fractions of the side length s, so one set of
 * numbers serves all sizes and line widths grow with the picture. A caller asks picture() for one
 * pixmap, which clears a square, sets up the painter and hands it to the matching function. icon()
 * calls picture() once per size and bundles the results. The paint functions leave their pen,
 * brush and font on the painter, which does no harm as every pixmap gets a painter of its own.
 */
#include "ui/pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace ui {

namespace {

void paintNaptar(QPainter& p, qreal s) {
    const QRectF page(s * 0.08, s * 0.14, s * 0.84, s * 0.80);
    p.setPen(QPen(QColor(90, 90, 90), s / 32.0));
    p.setBrush(Qt::white);
    p.drawRoundedRect(page, s * 0.08, s * 0.08);
    QPainterPath band;
    band.addRoundedRect(QRectF(page.left(), page.top(), page.width(), s * 0.24), s * 0.08, s * 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 30, 30));
    p.drawPath(band);
    // Squares off the lower half of the band: the rounded shape ends at 0.38 s, and this rectangle
    // from 0.26 s to 0.38 s fills its two bottom corners, so that only the top ones stay round.
    p.drawRect(QRectF(page.left(), page.top() + s * 0.12, page.width(), s * 0.12));
    p.setBrush(QColor(60, 60, 60));
    // The two binding rings reach from 0.06 s to 0.24 s and so straddle the page's top edge at
    // 0.14 s; they are drawn after the band to lie over it.
    for (qreal x : {0.30, 0.70})
        p.drawRoundedRect(QRectF(s * x - s * 0.04, s * 0.06, s * 0.08, s * 0.18), s * 0.03, s * 0.03);
    // Day cells: four rows of five, one of them marked as a due day.
    const qreal top = page.top() + s * 0.30, cell = s * 0.13, left = page.left() + s * 0.08;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) {
            // The grid just fits the page: the last column ends at 0.16 + 4 * 0.1365 + 0.104 =
            // 0.81 s (page edge 0.92 s), the last row at 0.44 + 3 * 0.13 + 0.091 = 0.921 s (page
            // edge 0.94 s). A larger cell or another row would run over.
            const QRectF box(left + c * cell * 1.05, top + r * cell, cell * 0.8, cell * 0.7);
            p.setBrush(r == 2 && c == 3 ? QColor(200, 30, 30) : QColor(150, 170, 200));
            p.drawRect(box);
        }
}

void paintClose(QPainter& p, qreal s) {
    // An open door with an arrow leaving through it.
    p.setPen(QPen(QColor(80, 50, 20), s / 16.0));
    p.setBrush(QColor(170, 110, 50));
    p.drawRect(QRectF(s * 0.15, s * 0.10, s * 0.45, s * 0.80));
    p.setBrush(QColor(230, 230, 230));
    p.drawPolygon(QPolygonF({QPointF(s * 0.15, s * 0.10), QPointF(s * 0.40, s * 0.20),
                             QPointF(s * 0.40, s * 0.98), QPointF(s * 0.15, s * 0.90)}));
    // The arrow comes last to lie over the door. Its round cap adds half the pen width, about
    // 0.056 s, beyond the tip at 0.92 s, which still stays inside the pixmap.
    p.setPen(QPen(QColor(200, 20, 20), s / 9.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.50, s * 0.50), QPointF(s * 0.92, s * 0.50));
    p.drawLine(QPointF(s * 0.78, s * 0.36), QPointF(s * 0.92, s * 0.50));
    p.drawLine(QPointF(s * 0.78, s * 0.64), QPointF(s * 0.92, s * 0.50));
}

void paintSave(QPainter& p, qreal s) {
    // A diskette.
    p.setPen(QPen(QColor(20, 40, 90), s / 16.0));
    p.setBrush(QColor(50, 90, 170));
    p.drawRoundedRect(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8), s * 0.06, s * 0.06);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 220, 220));
    p.drawRect(QRectF(s * 0.28, s * 0.14, s * 0.44, s * 0.28));
    // Back to the body's blue, so that the small rectangle looks like a hole in the grey shutter.
    p.setBrush(QColor(50, 90, 170));
    p.drawRect(QRectF(s * 0.56, s * 0.18, s * 0.10, s * 0.20));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(s * 0.22, s * 0.56, s * 0.56, s * 0.30));
}

void paintUj(QPainter& p, qreal s) {
    // A blank sheet with a folded corner and a spark.
    p.setPen(QPen(QColor(90, 90, 90), s / 20.0));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(s * 0.2, s * 0.08), QPointF(s * 0.62, s * 0.08),
                             QPointF(s * 0.82, s * 0.28), QPointF(s * 0.82, s * 0.92),
                             QPointF(s * 0.2, s * 0.92)}));
    // The polygon has only the slanted cut; these two strokes add the inner sides of the fold,
    // turning the cut into a folded corner.
    p.drawPolyline(QPolygonF({QPointF(s * 0.62, s * 0.08), QPointF(s * 0.62, s * 0.28),
                              QPointF(s * 0.82, s * 0.28)}));
    p.setPen(QPen(QColor(230, 170, 0), s / 12.0, Qt::SolidLine, Qt::RoundCap));
    const QPointF c(s * 0.38, s * 0.36);
    p.drawLine(c - QPointF(s * 0.14, 0), c + QPointF(s * 0.14, 0));
    p.drawLine(c - QPointF(0, s * 0.14), c + QPointF(0, s * 0.14));
}

void paintDisc(QPainter& p, qreal s, const QColor& colour, const QString& sign) {
    p.setPen(QPen(colour.darker(140), s / 24.0));
    p.setBrush(colour);
    p.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
    QFont f = p.font();
    f.setBold(true);
    // Setting the size in pixels ties the sign to the picture and not to the screen's resolution.
    // At 16 it is int(9.92) = 9; the floor of 6 takes effect below a side of 10.
    f.setPixelSize(qMax(6, int(s * 0.62)));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, s, s * 0.98), Qt::AlignCenter, sign);
}

void paintHiba(QPainter& p, qreal s) {
    p.setPen(QPen(QColor(130, 0, 0), s / 24.0));
    p.setBrush(QColor(210, 30, 30));
    p.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
    // The cross is made of lines, not of a letter as in paintDisc, so it does not depend on a
    // font.
    p.setPen(QPen(Qt::white, s / 8.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.32, s * 0.32), QPointF(s * 0.68, s * 0.68));
    p.drawLine(QPointF(s * 0.68, s * 0.32), QPointF(s * 0.32, s * 0.68));
}

}  // namespace

QPixmap picture(Picture which, int size) {
    QPixmap pm(size, size);
    // A new pixmap's content is undefined; without this the area around the drawing would show
    // leftovers.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    switch (which) {
    case Picture::naptar: paintNaptar(p, s); break;
    case Picture::close: paintClose(p, s); break;
    case Picture::save: paintSave(p, s); break;
    case Picture::uj: paintUj(p, s); break;
    case Picture::misc02: paintDisc(p, s, QColor(40, 110, 200), QStringLiteral("i")); break;
    case Picture::kerd: paintDisc(p, s, QColor(30, 140, 70), QStringLiteral("?")); break;
    case Picture::hiba: paintHiba(p, s); break;
    }
    return pm;
}

QIcon icon(Picture which) {
    QIcon result;
    // Every size is painted afresh, so that small icons keep edges drawn for their size instead of
    // being shrunk from a large one.
    for (int size : {16, 24, 32, 48, 64})
        result.addPixmap(picture(which, size));
    return result;
}

}  // namespace ui

#pragma once

#include <QPainterPath>
#include <QRectF>

// A rounded rectangle whose corners ease into the straight sides (no sudden change of curvature), as the
// tiles, fields and capsules of the interface are drawn. The curve of each corner starts 1.528 × `radio`
// from the corner, or halfway along a side that is too short for that. Shared by the application icon and
// the update card.
QPainterPath esquinasContinuas(const QRectF& rect, qreal radio);

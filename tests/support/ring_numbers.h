#pragma once
// The ring numbers of a target face as a picture of it shows them: how much of each number stands
// out from what lies under it (the black or the paper), against the same number drawn whole.
#include "kavrodoc.h"

#include <QImage>
#include <QPointF>
#include <QString>

#include <vector>

namespace facecheck {

struct ShownNumber {
    int ring = 0;
    int spoke = 0; // 0..3, in the face's order
    int inkOnBlack = 0, inkOffBlack = 0; // pixels that stand out, on the black and beside it
    int inkWhole = 0; // pixels of the same number drawn whole on white paper
    double shown() const { return inkWhole > 0 ? double(inkOnBlack + inkOffBlack) / inkWhole : 0; }
    QString name() const { return QStringLiteral("ring %1 spoke %2").arg(ring).arg(spoke); }
};

// Every number the face draws, looked for in `image` (any format, read as grey) whose target
// centre is at `centre` with `pxPerMm` pixels a millimetre.
std::vector<ShownNumber> shownRingNumbers(const QImage& image, QPointF centre, double pxPerMm, ITargetParams* target);

// The middle of the image's dark pixels: the centre of a face alone on the page.
QPointF darkCentre(const QImage& image);

// Expects each number of the face to show whole (nearly all the ink of the number drawn whole),
// and the numbers of `ringAcrossTheEdge` below and above the centre (spokes 2 and 3), which lie
// across the black's edge, standing out on both sides of it.
void expectWholeRingNumbers(const QImage& image, QPointF centre, double pxPerMm, ITargetParams* target,
                            int ringAcrossTheEdge);

} // namespace facecheck

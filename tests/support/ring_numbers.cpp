#include "ring_numbers.h"

#include "gdi/painter_canvas.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <cmath>

namespace facecheck {

namespace {

// A pixel stands out when its grey is this far from what lies under it.
constexpr int kContrast = 100;

int greyOf(OLE_COLOR c)
{
    return qGray(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The number drawn whole, dark on white, centred in a square of `side` pixels.
int wholeInk(const QString& text, double emPx, int side)
{
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    {
        // Drawn as the face draws it: a font of 1000 units, scaled.
        QPainter p(&image);
        p.translate(side / 2.0, side / 2.0);
        p.scale(emPx / 1000, emPx / 1000);
        kavro::PainterCanvas canvas(&p);
        canvas.selectFont(kavro::GdiFont{-1000, 400, QStringLiteral("Times")});
        canvas.setTextColor(0);
        canvas.setBkMode(kavro::BkMode::Transparent);
        kavro::GdiRect r{0, 0, 0, 0};
        canvas.drawText(text, &r, kavro::DT_SINGLELINE | kavro::DT_CENTER | kavro::DT_VCENTER | kavro::DT_NOCLIP);
    }
    int ink = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            ink += qGray(image.pixel(x, y)) < 255 - kContrast;
    return ink;
}

} // namespace

std::vector<ShownNumber> shownRingNumbers(const QImage& image, QPointF centre, double pxPerMm, ITargetParams* t)
{
    float rings[11] = {};
    for (int32_t n = 1; n <= 10; ++n)
        t->get_Ring(n, &rings[n]);
    float black = 0, textHeight = 0, thickness = 0;
    int32_t last = 0, orientation = 0;
    OLE_COLOR blackColor = 0, paper = 0;
    t->get_Black(&black);
    t->get_TextHeight(&textHeight);
    t->get_RingThickness(&thickness);
    t->get_LastNumberedRing(&last);
    t->get_TextOrientation(&orientation);
    t->get_BlackColor(&blackColor);
    t->get_BackgroundColor(&paper);
    const int greyBlack = greyOf(blackColor), greyPaper = greyOf(paper);
    const double d = 0.7071;
    const QPointF spokes[2][4] = {{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}, {{d, d}, {-d, d}, {-d, -d}, {d, -d}}};
    const double emPx = textHeight * pxPerMm;
    const int half = int(std::ceil(emPx));
    const double blackR = black / 2 * pxPerMm;
    const double lineMargin = thickness * pxPerMm + 1.5;

    std::vector<ShownNumber> out;
    for (int n = 1; n <= std::min(last, 9); ++n) {
        if (!(rings[n] > 0 && rings[n + 1] > 0 && rings[n] > rings[n + 1]))
            continue;
        const double inner = rings[n + 1] / 2 * pxPerMm, outer = rings[n] / 2 * pxPerMm;
        const int whole = wholeInk(QString::number(n), emPx, 2 * half + 1);
        for (int s = 0; s < 4; ++s) {
            ShownNumber shown{n, s, 0, 0, whole};
            const QPointF at = centre + spokes[orientation == 1 ? 1 : 0][s] * ((inner + outer) / 2);
            // A number the picture does not hold whole is not looked at.
            if (!image.rect().contains(QRect(int(at.x()) - half, int(at.y()) - half, 2 * half + 1, 2 * half + 1)))
                continue;
            for (int y = int(at.y()) - half; y <= int(at.y()) + half; ++y)
                for (int x = int(at.x()) - half; x <= int(at.x()) + half; ++x) {
                    const double r = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
                    // The ring lines are no part of the number, and the black's edge is neither.
                    if (r < inner + lineMargin || r > outer - lineMargin || std::fabs(r - blackR) < 1.0)
                        continue;
                    const bool onBlack = r < blackR;
                    if (std::abs(qGray(image.pixel(x, y)) - (onBlack ? greyBlack : greyPaper)) > kContrast)
                        ++(onBlack ? shown.inkOnBlack : shown.inkOffBlack);
                }
            out.push_back(shown);
        }
    }
    return out;
}

QPointF darkCentre(const QImage& image)
{
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
    return n > 0 ? QPointF(sx / n, sy / n) : QPointF();
}

void expectWholeRingNumbers(const QImage& image, QPointF centre, double pxPerMm, ITargetParams* target,
                            int ringAcrossTheEdge)
{
    const std::vector<ShownNumber> shown = shownRingNumbers(image, centre, pxPerMm, target);
    EXPECT_FALSE(shown.empty());
    for (const ShownNumber& s : shown) {
        EXPECT_GT(s.inkWhole, 0) << s.name().toStdString();
        // Pixels of small type land a little differently from one drawing to another.
        EXPECT_GT(s.shown(), 0.8) << s.name().toStdString() << ": " << s.inkOnBlack << " on the black, "
                                  << s.inkOffBlack << " beside it, of " << s.inkWhole;
        if (s.ring == ringAcrossTheEdge && s.spoke >= 2) {
            EXPECT_GT(s.inkOnBlack, 0) << s.name().toStdString() << " across the edge";
            EXPECT_GT(s.inkOffBlack, 0) << s.name().toStdString() << " across the edge";
        }
    }
}

} // namespace facecheck

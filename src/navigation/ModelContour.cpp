/*
 * Copies one contour of a model, with its exits and holes, into plain vectors, converting every
 * outline point from the geometry format on the way.
 */
#include "navigation/ModelContour.h"

#include "render/CModel.h"

namespace
{
void ToPoints(const std::vector<GeometryFormat::SOutlinePoint>& aSource, std::vector<SPoint2D>& out)
{
    out.clear();
    out.reserve(aSource.size());
    for (const GeometryFormat::SOutlinePoint& p : aSource)
        out.push_back(SPoint2D{p.x, p.y});
}
} // namespace

bool ReadModelContour(const CModel& model, int n, SModelContour& out)
{
    // Emptied first, so a bad index cannot leave an earlier contour in out.
    out = SModelContour();
    if (n < 0 || n >= model.GetContourCount())
        return false;
    std::vector<GeometryFormat::SOutlinePoint> aPoints;
    model.GetContour(aPoints, n);
    ToPoints(aPoints, out.aOutline);
    std::vector<std::pair<int, int>> aExits;
    model.GetContourExits(aExits, n);
    for (const std::pair<int, int>& exit : aExits)
        out.aExits.emplace_back(exit.first, exit.second);
    const int nInner = model.GetInnerContourCount(n);
    out.aInner.resize(size_t(nInner));
    for (int k = 0; k < nInner; ++k)
    {
        model.GetInnerContour(aPoints, n, k);
        ToPoints(aPoints, out.aInner[size_t(k)]);
    }
    // Only the outline decides the result; a contour without exits or holes is valid.
    return !out.aOutline.empty();
}

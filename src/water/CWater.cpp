/*
 * Keeps one water body: its settings, the rectangles it covers and the ripples on it. The data
 * comes from a text node through ReadElement or from a saved game through SaveLoad, and both check
 * the texture name and the rectangle bounds. ContainsPoint then tells where the water lies, and
 * WaveHeightAt how far its surface stands off BaseLevel at a given time and camera. ComputeFactors
 * keeps reciprocals of the settings and must run again after they change; Update does so and also
 * drops ripples that have run out.
 */
#include "water/CWater.h"

#include "core/CBinaryFile.h"
#include "core/CTextTreeNode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

// A body's rectangles and the values behind them stay few: more would only make every point
// query and the disjoint insertion slow.
constexpr int MAX_RECT_VALUES = 4 * 1024;

// Applied to rectangles from the description and from a saved game alike; IsInView relies on this
// bound when it adds and subtracts edges.
constexpr SIntRect WATER_BOUNDS = {-WATER_COORD_LIMIT, -WATER_COORD_LIMIT, WATER_COORD_LIMIT,
                                   WATER_COORD_LIMIT};

// Paired by index with aFields in ReadElement, whose loop runs to the length of this list: a key
// added or moved here needs the same change there.
const char* const FLOAT_KEYS[] = {"BaseLevel",
                                  "WaveAmplitude",
                                  "WaveBaseStep",
                                  "ReflectionOpacity",
                                  "SurfaceTextureSize",
                                  "SurfaceTextureDistorsionSize",
                                  "SurfaceTextureDistorsion",
                                  "TransparencyDepth",
                                  "TransparencyViewDepth",
                                  "MinOpacity",
                                  "MaxOpacity"};

// Reads "Rect" or "ExcludeRect" four values at a time (leftover values ignored) and hands each
// rectangle to add.
template <typename F>
bool ReadRects(const CTextTreeNode& node, const char* pszKey, CStr& sError, F add)
{
    // Checked before any rectangle is added; 4096 values make at most 1024 rectangles.
    const int nValues = node.GetCount(pszKey);
    if (nValues > MAX_RECT_VALUES)
    {
        sError.Format("%s has %d values, more than %d", pszKey, nValues, MAX_RECT_VALUES);
        return false;
    }
    for (int i = 0; i + 4 <= nValues; i += 4)
    {
        const SIntRect r = {node.GetInt(pszKey, i, 0), node.GetInt(pszKey, i + 1, 0),
                            node.GetInt(pszKey, i + 2, 0), node.GetInt(pszKey, i + 3, 0)};
        // Rectangles before the bad one have already gone to add, so a false return leaves the
        // body partly filled.
        if (!r.IsInside(WATER_BOUNDS))
        {
            sError.Format("%s %d %d %d %d is inside out or beyond %d", pszKey, r.x0, r.y0, r.x1, r.y1,
                          WATER_COORD_LIMIT);
            return false;
        }
        add(r);
    }
    return true;
}

} // namespace

CWater::CWater() : SurfaceTexture("WaterSurface.tga"), m_aArea(5), m_aRipples(10)
{
    m_aArea.Resize(1);
    ComputeFactors();
}

CWater::~CWater()
{
    ReleaseSurfaceTexture();
}

bool CWater::IsBareFileName(const CStr& sName)
{
    // The colon is refused along with both slashes because it can name a drive. "WaterSurface.tga"
    // passes, "..\a.tga" does not.
    const std::string_view name = sName.GetView();
    return !name.empty() && name.find_first_of("/\\:") == std::string_view::npos && name != "." &&
           name != "..";
}

bool CWater::ReadElement(const CTextTreeNode& node, CStr& sError)
{
    float* const aFields[] = {&BaseLevel,
                              &WaveAmplitude,
                              &WaveBaseStep,
                              &ReflectionOpacity,
                              &SurfaceTextureSize,
                              &SurfaceTextureDistorsionSize,
                              &SurfaceTextureDistorsion,
                              &TransparencyDepth,
                              &TransparencyViewDepth,
                              &MinOpacity,
                              &MaxOpacity};
    // The present value serves as the default, so a missing key leaves its setting alone.
    for (size_t i = 0; i < std::size(FLOAT_KEYS); ++i)
        *aFields[i] = node.GetFloat(FLOAT_KEYS[i], 0, *aFields[i]);
    const char* pszTexture = node.GetString("SurfaceTexture", 0, nullptr);
    if (pszTexture != nullptr)
    {
        SurfaceTexture = pszTexture;
        if (!IsBareFileName(SurfaceTexture))
        {
            sError.Format("SurfaceTexture \"%s\" is not a file name", pszTexture);
            return false;
        }
    }
    if (node.GetCount("Rect") == 0)
        AddRect({-5000, -5000, 5000, 5000});
    else if (!ReadRects(node, "Rect", sError, [this](const SIntRect& r) { AddRect(r); }))
        return false;
    // Exclusions come after every Rect: they cut only what is already there, and a rectangle added
    // later could fill the hole again.
    if (!ReadRects(node, "ExcludeRect", sError, [this](const SIntRect& r) { ExcludeRect(r); }))
        return false;
    ComputeFactors();
    return true;
}

void CWater::AddRect(const SIntRect& r)
{
    m_aArea.AddDisjoint(r, 0);
}

void CWater::ExcludeRect(const SIntRect& r)
{
    m_aArea.SubtractRect(r);
}

bool CWater::ContainsPoint(float fX, float fY) const
{
    // An area without rectangles means water without bounds, not no water.
    if (m_aArea.GetCount() == 0)
        return true;
    // Truncation toward zero, as the rectangles' integer edges are meant; points beyond the int
    // range lie outside every rectangle anyway.
    if (!(std::fabs(fX) < 2.0e9f) || !(std::fabs(fY) < 2.0e9f))
        return false;
    // Huge values and NaN were turned away above, as converting them to int is undefined. A
    // coordinate of -0.7 becomes 0, so it lies inside a rectangle starting at 0 and outside one
    // ending at 0.
    const int32_t x = static_cast<int32_t>(fX);
    const int32_t y = static_cast<int32_t>(fY);
    // The lower edges belong to the rectangle and the upper ones do not, so a point on the border
    // of two neighbours is in just one.
    for (const SIntRect& r : m_aArea)
        if (r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1)
            return true;
    return false;
}

// Looks the height up in the ripple table, with rows for age and columns for squared distance,
// blending the four nearest entries. For radius 10, duration 4, a point 5 away and an age of 1, q
// is 0.25 and f is 0.25, which gives row 50 and column 25.
float CWater::RippleAt(const SWaterRipple& r, float dx, float dy, const SWaterView& view) const
{
    if (view.pRippleTable == nullptr)
        return 0.0f;
    const float fDist2 = dx * dx + dy * dy;
    const float fRadius2 = r.radius * r.radius;
    // Squared distances save the root; at or beyond the radius, and for a radius of 0, the last
    // column is used.
    float q = fDist2 < fRadius2 ? fDist2 / fRadius2 : 1.0f;
    if (!(q >= 0.0f))
        q = 1.0f;
    // A saved ripple may carry any duration: NaN and the infinities land on the table's edges.
    double f = (view.dTime - r.start) / r.duration;
    f = f > 0.0 ? (f < 1.0 ? f : 1.0) : 0.0;
    const float a = static_cast<float>(f) * 200.0f;
    const float s = q * 100.0f;
    // Held one short of the last row and column so that the neighbour read below exists; the
    // fraction then carries the rest of the way.
    const int ia = std::min(static_cast<int>(a), RIPPLE_ROWS - 2);
    const int is = std::min(static_cast<int>(s), RIPPLE_COLUMNS - 2);
    const float fa = a - static_cast<float>(ia);
    const float fs = s - static_cast<float>(is);
    const float* pRow = view.pRippleTable + ia * RIPPLE_COLUMNS + is;
    const float* pNext = pRow + RIPPLE_COLUMNS;
    const float fLow = pRow[0] + (pNext[0] - pRow[0]) * fa;
    const float fHigh = pRow[1] + (pNext[1] - pRow[1]) * fa;
    return fLow + (fHigh - fLow) * fs;
}

float CWater::WaveHeightAt(float fX, float fY, const SWaterView& view) const
{
    // A body with no amplitude is flat altogether: its ripples are left out too.
    if (std::fabs(WaveAmplitude) < 0.0001f)
        return 0.0f;
    const float t = static_cast<float>(view.dTime);
    const float x = fX / WaveBaseStep;
    const float y = fY / WaveBaseStep;
    // Each sine lies within -1 and 1, so these waves stay within the amplitude either way, the
    // range ComputeGridEdges uses to place the grid. The ripples come on top.
    float h = WaveAmplitude * std::sin(0.077f * y + 0.9f * t) * std::sin(0.049f * y + 0.49f * t) *
              std::sin(0.033f * x + 0.49f * t) * std::sin(0.04f * x + 0.9f * t);
    // A cheap square test spares the table lookup for ripples too far away.
    for (const SWaterRipple& r : m_aRipples)
        if (std::fabs(fX - r.x) <= r.radius && std::fabs(fY - r.y) <= r.radius)
            h += RippleAt(r, fX - r.x, fY - r.y, view);
    const float dx = fX - view.fCameraX;
    const float dy = fY - view.fCameraY;
    // Waves and ripples flatten with distance from the camera. With a far distance of 2000, a
    // point 500 away has a fade of 0.75 and keeps 0.5625 of its height.
    const float fFade = 1.0f - std::sqrt(dx * dx + dy * dy) * view.fInvFar;
    return h * fFade * fFade;
}

void CWater::ComputeFactors()
{
    m_fInvTextureSize = 1.0f / SurfaceTextureSize;
    m_fInvDistorsionSize = 1.0f / SurfaceTextureDistorsionSize;
    m_fInvWaveBaseStep = 1.0f / WaveBaseStep;
    // A depth near 0 would give a huge scale; DepthFactor treats that case as fully deep by
    // itself. A depth of 4 gives 0.25, so water 1 deep gets a factor of 0.25.
    m_fTransparencyScale = TransparencyDepth < 0.00001f ? 1.0f : 1.0f / TransparencyDepth;
}

void CWater::Update(double dTime)
{
    ComputeFactors();
    int nKept = 0;
    // Moves the kept ripples to the front in their old order, then cuts the tail. One started at
    // 10 with duration 3 goes at 13. The negated test keeps a ripple whose times are NaN, which
    // RippleAt can handle.
    for (int i = 0; i < m_aRipples.GetSize(); ++i)
        if (!(dTime - m_aRipples[i].start >= m_aRipples[i].duration))
            m_aRipples[nKept++] = m_aRipples[i];
    while (m_aRipples.GetSize() > nKept)
        m_aRipples.RemoveAt(m_aRipples.GetSize() - 1);
}

// One sequence serves both directions, so its order is the file format. A failed load stops midway
// and leaves the body partly overwritten.
bool CWater::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("CWaterStart", bSave) || !file.SaveLoadValue(BaseLevel, bSave) ||
        !file.SaveLoadValue(WaveAmplitude, bSave) || !file.SaveLoadValue(WaveBaseStep, bSave) ||
        !file.SaveLoadValue(ReflectionOpacity, bSave) || !file.SaveLoadString(SurfaceTexture, bSave))
        return false;
    // The name is joined to "Water\": a saved game must not reach other folders through it.
    if (!bSave && !IsBareFileName(SurfaceTexture))
        return false;
    if (!file.SaveLoadValue(SurfaceTextureSize, bSave) ||
        !file.SaveLoadValue(SurfaceTextureDistorsionSize, bSave) ||
        !file.SaveLoadValue(SurfaceTextureDistorsion, bSave) ||
        !file.SaveLoadValue(TransparencyDepth, bSave) || !file.SaveLoadValue(TransparencyViewDepth, bSave) ||
        !file.SaveLoadValue(MinOpacity, bSave) || !file.SaveLoadValue(MaxOpacity, bSave) ||
        !m_aArea.SaveLoad(file, bSave, WATER_BOUNDS))
        return false;
    if (!(bSave ? m_aRipples.Save(file) : m_aRipples.Load(file)))
        return false;
    // The factors and the texture are not stored, only what they derive from, so a load rebuilds
    // them. Should the end marker then fail, the destructor still releases the texture.
    if (!bSave)
    {
        ComputeFactors();
        LoadSurfaceTexture();
    }
    return file.SaveLoadMarker("CWaterEnd", bSave);
}

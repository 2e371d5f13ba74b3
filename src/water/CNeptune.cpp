/*
 * Keeps an area's water bodies, loads them from the area's water file or a saved game, and answers
 * how high the water stands at a point. Prepare builds the shared ripple table and drawing
 * resources, and Update passes time and camera to the view that the level queries read. Where
 * bodies overlap, the highest one counts. The queries differ in what they measure: the level at
 * the current view, the still base level, or the base level plus the wave amplitude.
 */
#include "water/CNeptune.h"

#include "core/AppHost.h"
#include "core/CBinaryFile.h"
#include "core/CTextTree.h"
#include "core/CWin32File.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace
{

// More bodies than this in one area is a broken file, not a lake district.
constexpr int MAX_BODIES = 256;

} // namespace

CNeptune::CNeptune()
    : m_aRippleTable{}, m_pGridVertices(nullptr), m_pGridIndices(nullptr), m_pReflection(nullptr),
      m_aBodies(10 | CDynArray<CWater*>::OWNS_ELEMENTS), m_pLandscape(nullptr), m_pLightManager(nullptr),
      m_nBodiesDrawn(0)
{
    // The view points into this object's own table, so it is valid only as long as the object
    // lives.
    m_View.pRippleTable = m_aRippleTable;
}

CNeptune::~CNeptune()
{
    ReleaseGridBuffers();
    LoadReflection(nullptr);
}

void CNeptune::Prepare()
{
    BuildRippleTable();
    CreateGridBuffers();
    LoadReflection("lobby");
}

void CNeptune::BuildRippleTable()
{
    constexpr double PI = std::numbers::pi;
    for (int i = 0; i < RIPPLE_ROWS; ++i)
        for (int j = 0; j < RIPPLE_COLUMNS; ++j)
        {
            // The age fraction reaches 1 at row 200 and the distance fraction at column 100; later
            // entries repeat the limit.
            const double b = std::min(1.0, i * 0.005); // age fraction
            const double c = std::min(1.0, j * 0.01);  // squared distance fraction
            const double e = std::sqrt(c);
            // The sine factor leaves a ring that is non-zero only for e between 2b - 1 and 2b. At
            // b = 0.25 it spans the centre to half the radius, and at b = 0.75 half the radius to
            // the rim. The two root factors fade it to nothing at full age and at the rim.
            const double v = (1.0 - std::sqrt(b)) * 2.0 * std::cos(25.0 * e - 25.0 * b) *
                             std::max(0.0, -std::sin(PI * e - 2.0 * PI * b)) * (1.0 - std::sqrt(e));
            m_aRippleTable[i * RIPPLE_COLUMNS + j] = static_cast<float>(v);
        }
}

bool CNeptune::AddBody(CWater* pWater)
{
    // Ownership passes here in either case: a body that cannot be stored is deleted, so after
    // false the caller must not touch it.
    if (m_aBodies.Add(pWater) >= 0)
        return true;
    delete pWater;
    return false;
}

void CNeptune::LoadWater(const char* pszLandFile)
{
    const CStr strPath = CStr(pszLandFile != nullptr ? pszLandFile : "").ChangeExtension("water");
    CStr sError;
    if (!LoadWaterFile(strPath.GetString(), sError))
        std::fprintf(stderr, "Water file \"%s\": %s; the area has no water.\n", strPath.GetString(),
                     sError.GetString());
}

bool CNeptune::LoadWaterFile(const char* pszPath, CStr& sError)
{
    // The old bodies go first, so a missing or unreadable file leaves no water from the previous
    // area.
    DeleteBodies();
    // A missing file is an area without water, not an error.
    if (pszPath == nullptr || !FileExists(pszPath))
        return true;
    CTextTree tree;
    if (!tree.Load(pszPath, CTextTree::ttREAD))
    {
        sError = tree.GetLastError().c_str();
        return false;
    }
    const int nBodies = tree.GetCount("Water");
    // Checked before a single body is created.
    if (nBodies > MAX_BODIES)
    {
        sError.Format("%d water bodies, more than %d", nBodies, MAX_BODIES);
        return false;
    }
    for (int i = 0; i < nBodies; ++i)
    {
        const CTextTreeNode* pNode = tree.GetChild("Water", i);
        if (pNode == nullptr)
            continue;
        CWater* pWater = new CWater;
        // One bad body rejects the whole file, including the bodies already read.
        if (!pWater->ReadElement(*pNode, sError))
        {
            delete pWater;
            DeleteBodies();
            return false;
        }
        pWater->LoadSurfaceTexture();
        if (!AddBody(pWater))
        {
            sError = "out of memory";
            DeleteBodies();
            return false;
        }
    }
    return true;
}

void CNeptune::SetView(double dTime, float fCameraX, float fCameraY, float fInvFar)
{
    m_View.dTime = dTime;
    m_View.fCameraX = fCameraX;
    m_View.fCameraY = fCameraY;
    m_View.fInvFar = fInvFar;
}

void CNeptune::Update(bool bDrawWater)
{
    // While water is not drawn, neither the view nor the bodies move on.
    if (!bDrawWater)
        return;
    const CStateClock* pState = GetRunningState();
    const D3DWrapper* pWrapper = g_pD3DWrapper;
    // Without a running state the last time is used again, so the water stands still.
    const double dTime = pState != nullptr ? pState->GetGameTime() : m_View.dTime;
    // A far plane of zero or less gives an inverse of 0 instead of a division by zero. Without a
    // wrapper the camera last set stays in use and only the time changes.
    if (pWrapper != nullptr)
        SetView(dTime, pWrapper->m_vCameraPos.x, pWrapper->m_vCameraPos.y,
                pWrapper->m_fFarPlane > 0.0f ? 1.0f / pWrapper->m_fFarPlane : 0.0f);
    else
        m_View.dTime = dTime;
    for (CWater* pWater : m_aBodies)
        pWater->Update(dTime);
}

float CNeptune::GetWaterLevel(float fX, float fY) const
{
    float fLevel = NO_WATER_LEVEL;
    for (const CWater* pWater : m_aBodies)
        if (pWater->ContainsPoint(fX, fY))
            fLevel = std::max(fLevel, pWater->LevelAt(fX, fY, m_View));
    return fLevel;
}

bool CNeptune::IsUnderWater(const CVector3& p, float* pLevel) const
{
    float fLevel = NO_WATER_LEVEL;
    // Uses the still base level, so waves passing over the point do not change the answer.
    for (const CWater* pWater : m_aBodies)
        if (pWater->ContainsPoint(p.x, p.y))
            fLevel = std::max(fLevel, pWater->BaseLevel);
    if (pLevel != nullptr)
        *pLevel = fLevel;
    return p.z < fLevel;
}

int CNeptune::IsUnderWaveTop(float fX, float fY, float fZ, float* pTop) const
{
    // Without bodies pTop is not written. With bodies but none over the point, it receives
    // NO_WAVE_TOP.
    if (m_aBodies.GetSize() == 0)
        return 0;
    float fTop = NO_WAVE_TOP;
    for (const CWater* pWater : m_aBodies)
        if (pWater->ContainsPoint(fX, fY))
            fTop = std::max(fTop, pWater->BaseLevel + pWater->WaveAmplitude);
    if (pTop != nullptr)
        *pTop = fTop;
    return fZ < fTop ? 1 : 0;
}

bool CNeptune::GetMaxWaveLevel(float fX, float fY, float* pTop) const
{
    float fTop = NO_WAVE_TOP;
    bool bFound = false;
    for (const CWater* pWater : m_aBodies)
        if (pWater->ContainsPoint(fX, fY))
        {
            // The first body's top is taken as it is, so a top below NO_WAVE_TOP is still
            // reported; later bodies can only raise it.
            fTop = bFound ? std::max(fTop, pWater->BaseLevel + pWater->WaveAmplitude)
                          : pWater->BaseLevel + pWater->WaveAmplitude;
            bFound = true;
        }
    if (bFound && pTop != nullptr)
        *pTop = fTop;
    return bFound;
}

bool CNeptune::SaveRecordArray32(CBinaryFile& file, const CDynArray<SWaterRipple>& aRecords)
{
    return aRecords.Save(file);
}

bool CNeptune::LoadRecordArray32(CBinaryFile& file, CDynArray<SWaterRipple>& aRecords)
{
    return aRecords.Load(file);
}

bool CNeptune::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("CNeptuneStart", bSave))
        return false;
    // When loading, this value is replaced by the count in the file.
    int32_t nBodies = m_aBodies.GetSize();
    if (!file.SaveLoadInt(nBodies, bSave))
        return false;
    if (bSave)
    {
        for (CWater* pWater : m_aBodies)
            if (!pWater->SaveLoad(file, true))
                return false;
        return file.WriteMarker("CNeptuneEnd");
    }
    // Done before the count is checked, so a bad count also leaves the area empty.
    DeleteBodies();
    if (nBodies < 0 || nBodies > MAX_BODIES)
        return false;
    for (int32_t i = 0; i < nBodies; ++i)
    {
        CWater* pWater = new CWater;
        if (!pWater->SaveLoad(file, false))
        {
            delete pWater;
            return false;
        }
        // AddBody has already deleted the body when it fails; deleting it here would free it
        // twice.
        if (!AddBody(pWater))
            return false;
    }
    return file.CheckMarker("CNeptuneEnd");
}

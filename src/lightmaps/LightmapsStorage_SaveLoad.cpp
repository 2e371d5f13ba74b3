// The saved-game section "LightmapsStorage": changed colour rectangles, the cross-fade, each
// stage's section, the changed base colour pixels.
//
// A load over the lightmap file the running game already uses ("same-file" mode) keeps the file's
// data and redraws everything the running game or the saved game changed. Any other load reads the
// current area's file afresh first; when that file is missing the saved pixels have no image to
// go into, and the section fails instead.

#include "lightmaps/LightmapsStorage.h"

#include "core/CBinaryFile.h"
#include "core/CIntRectArray.h"
#include "core/Raster.h"
#include "lightmaps/CLightmapProcessor.h"
#include "lightmaps/CLightmapStage.h"

namespace
{

bool CollectRects(const CRectSet& set, CIntRectArray& aRects)
{
    CRectSetIterator it(set);
    SIntRect r;
    while (it.Next(r))
        if (!aRects.Add(r))
            return false;
    return true;
}

} // namespace

bool LightmapsStorage::SaveLoad(CBinaryFile& file, bool bSave, const char* pszLandFile)
{
    bool bSameFile = false;
    CIntRectArray aSetAside;
    // A piece in progress goes back into its tree first: a load could not restore it anyway, and
    // saving the game it loads gives the same bytes again.
    if (bSave && m_pProcessor != nullptr)
        m_pProcessor->ReturnPiece();
    if (!bSave)
    {
        const CStr strName = GetLightFileName(pszLandFile);
        if (!m_strFileName.IsEmpty() && strName.EqualNoCase(m_strFileName) && m_pBaseImage != nullptr)
        {
            bSameFile = true;
            if (!CollectRects(m_ChangedColor, aSetAside))
                return false;
            ResetChangedColor();
        }
        else
            LoadForArea(pszLandFile); // a failure shows below, where pixels would have to go
    }
    const int32_t R = GetLightmapResolution();
    CIntRectArray aRects;
    if (bSave && !CollectRects(m_ChangedColor, aRects))
        return false;
    if (!aRects.SaveLoad(file, bSave, {0, 0, R, R}))
        return false;
    CIntRectArray aUnion;
    if (!bSave)
    {
        for (const SIntRect& r : aRects)
            m_ChangedColor.Add(r);
        if (bSameFile)
        {
            aUnion = aSetAside;
            for (const SIntRect& r : aRects)
                if (!aUnion.AddDisjoint(r))
                    return false;
        }
    }

    double dBlendRemaining = m_dBlendRemaining;
    int32_t nCurrent = m_nCurrentStage;
    int32_t nTarget = m_nBlendTarget;
    float fBlendTime = m_fBlendTime;
    int32_t nStages = GetStageCount();
    if (!file.SaveLoadValue(dBlendRemaining, bSave) || !file.SaveLoadInt(nCurrent, bSave) ||
        !file.SaveLoadInt(nTarget, bSave) || !file.SaveLoadValue(fBlendTime, bSave) ||
        !file.SaveLoadInt(nStages, bSave))
        return false;
    if (!bSave)
    {
        // The stages are those of the file now loaded; the saved stage numbers must name them.
        if (nCurrent < -1 || nCurrent >= GetStageCount() || nTarget < -1 || nTarget >= GetStageCount())
            return false;
        m_dBlendRemaining = dBlendRemaining;
        m_nCurrentStage = nCurrent;
        m_nBlendTarget = nTarget;
        m_fBlendTime = fBlendTime;
    }

    for (int s = 0; s < GetStageCount(); ++s)
    {
        CLightmapStage& stage = *m_apStages[s];
        if (!bSave && bSameFile)
        {
            stage.ClearPending();
            for (const SIntRect& r : aUnion)
                stage.AddPending(r);
        }
        if (!stage.SaveLoad(file, bSave, bSave ? false : bSameFile))
            return false;
    }

    if (aRects.GetCount() > 0 && (m_pBaseImage == nullptr || m_pBaseImage->GetPixels() == nullptr))
        return false;
    if (!bSave && bSameFile && !ReloadBaseImage())
        return false;
    for (const SIntRect& r : aRects)
    {
        void* pPixels = m_pBaseImage->GetPixels() + size_t(r.y0) * size_t(R) * 3 + size_t(r.x0) * 3;
        int nPitch = R * 3;
        if (!SaveLoadBitmap(file, bSave, r.GetWidth(), r.GetHeight(), 3, &pPixels, &nPitch))
            return false;
    }
    if (!bSave && !bSameFile)
        for (const SIntRect& r : aRects)
            SetRectPending(r, -1);
    if (!bSave && (bSameFile || m_pProcessor == nullptr))
        ReplaceProcessor();
    // A storage never initialised (a tool's) writes the section of an idle processor.
    CLightmapProcessor idle(this);
    if (!(m_pProcessor != nullptr ? *m_pProcessor : idle).SaveLoad(file, bSave))
        return false;
    return file.SaveLoadMarker("LightmapsStorage", bSave);
}

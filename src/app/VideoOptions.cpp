/*
 * Supplies the start-up chooser with its fixed resolutions and the refresh rates for one of them.
 * The display is asked through a short-lived Direct3D object, and BuildRefreshList filters the
 * resulting plain list without needing a device. The position in the table links the two ends:
 * FindVideoResolution returns it and BuildRefreshList takes it.
 */
#include "app/VideoOptions.h"

#include "core/CStr.h"
#include "render/D3DWrapper.h"

const SVideoResolution VIDEO_RESOLUTIONS[VIDEO_RESOLUTION_COUNT] = {
    {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};

int FindVideoResolution(int nWidth, int nHeight)
{
    for (int i = 0; i < VIDEO_RESOLUTION_COUNT; ++i)
        if (VIDEO_RESOLUTIONS[i].m_nWidth == nWidth && VIDEO_RESOLUTIONS[i].m_nHeight == nHeight)
            return i;
    return -1;
}

std::vector<SDisplayModeEntry> EnumerateDisplayModes()
{
    std::vector<SDisplayModeEntry> aModes;
    IDirect3D9* pD3D = D3DWrapper::CreateDirect3D();
    if (!pD3D)
        return aModes;
    // Adapter 0 is the primary display; a mode that cannot be read is left out and the walk goes
    // on.
    const uint32_t nCount = pD3D->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    for (uint32_t i = 0; i < nCount; ++i)
    {
        D3DDISPLAYMODE mode = {};
        if (SUCCEEDED(pD3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &mode)))
            aModes.push_back({mode.Width, mode.Height, mode.RefreshRate});
    }
    pD3D->Release();
    return aModes;
}

std::vector<SRefreshEntry> BuildRefreshList(int nResolution, const std::vector<SDisplayModeEntry>& aModes,
                                            int nCurrentRate, const std::string& sDefaultText)
{
    std::vector<SRefreshEntry> aList = {{sDefaultText, 0, true}};
    if (nResolution < 0 || nResolution >= VIDEO_RESOLUTION_COUNT)
        return aList;
    const SVideoResolution& res = VIDEO_RESOLUTIONS[nResolution];
    for (const SDisplayModeEntry& mode : aModes)
    {
        if (static_cast<int>(mode.m_nWidth) != res.m_nWidth ||
            static_cast<int>(mode.m_nHeight) != res.m_nHeight || mode.m_nRefreshRate <= 59)
            continue;
        const bool bSelected = static_cast<int>(mode.m_nRefreshRate) == nCurrentRate;
        // Clearing the earlier marks keeps one entry selected: with modes at 60 and 75 Hz and a
        // current rate of 75, the default loses its mark.
        if (bSelected)
            for (SRefreshEntry& entry : aList)
                entry.m_bSelected = false;
        aList.push_back({FormatString("%d", static_cast<int>(mode.m_nRefreshRate)),
                         static_cast<int>(mode.m_nRefreshRate), bSelected});
    }
    return aList;
}

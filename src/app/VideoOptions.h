#pragma once

// The start-up video options chooser's lists: the four offered resolutions and, for one of them,
// the refresh rates the display offers.

#include <cstdint>
#include <string>
#include <vector>

struct SVideoResolution
{
    int m_nWidth;
    int m_nHeight;
};

constexpr int VIDEO_RESOLUTION_COUNT = 4;
extern const SVideoResolution VIDEO_RESOLUTIONS[VIDEO_RESOLUTION_COUNT];

struct SDisplayModeEntry
{
    uint32_t m_nWidth;
    uint32_t m_nHeight;
    uint32_t m_nRefreshRate;
};

struct SRefreshEntry
{
    std::string m_sText;
    int m_nRate; // 0: the default rate
    bool m_bSelected;
};

// The list position of a resolution; -1 when it is not offered.
int FindVideoResolution(int nWidth, int nHeight);
// The display's modes of the 32-bit format.
std::vector<SDisplayModeEntry> EnumerateDisplayModes();
// The default entry (selected) and every rate above 59 Hz of the resolution at list position
// nResolution; the rate equal to nCurrentRate is selected instead of the default.
std::vector<SRefreshEntry> BuildRefreshList(int nResolution, const std::vector<SDisplayModeEntry>& aModes,
                                            int nCurrentRate, const std::string& sDefaultText);

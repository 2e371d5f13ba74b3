#include "datatool/GameLightmaps.h"

#include "app/CApp.h"
#include "core/CSettings.h"
#include "datatool/ToolFiles.h"
#include "landscape/TerrainParameters.h"
#include "lightmaps/CLightmapStage.h"
#include "lightmaps/JpegCodec.h"
#include "lightmaps/LightFileWriter.h"
#include "lightmaps/LightmapsStorage.h"
#include "lightmaps/ModelShadowTest.h"
#include "platform/FileSystem.h"
#include "platform/d3d9/D3D9.h"
#include "things/CThingGrid.h"
#include "world/CWorld.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <unistd.h>
#include <utility>

namespace DataTool
{

namespace
{

// The game's passes allowed for entering the area: it loads in the first pass of the game state.
constexpr int MAX_START_PASSES = 20;
// Rounds of the search for a unit's stored pixels, and of the mending of its coefficients after.
constexpr int MAX_SEARCH_ROUNDS = 60;
constexpr int MAX_MEND_ROUNDS = 400;
// Fresh starts of a unit both leave off.
constexpr int MAX_UNIT_ATTEMPTS = 6;
// The game's back buffer while it computes.
constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 240;

// Sets an environment variable (or removes it) for the life of the object.
class CScopedEnvironment
{
public:
    CScopedEnvironment(const char* pszName, const char* pszValue) : m_sName(pszName)
    {
        if (const char* pszOld = std::getenv(pszName))
            m_Old = std::string(pszOld);
        if (pszValue != nullptr)
            setenv(pszName, pszValue, 1);
        else
            unsetenv(pszName);
    }
    ~CScopedEnvironment()
    {
        if (m_Old)
            setenv(m_sName.c_str(), m_Old->c_str(), 1);
        else
            unsetenv(m_sName.c_str());
    }
    CScopedEnvironment(const CScopedEnvironment&) = delete;
    CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

private:
    std::string m_sName;
    std::optional<std::string> m_Old;
};

// The game running in this process: a private folder holds its settings and a link named "Data" to
// the folder being made, and is the working folder while the game runs (its data paths are relative).
// No window opens and no box waits for an answer; the user's settings are never touched.
class CGameSession
{
public:
    bool Start(const std::string& sDataFolder, const std::string& sArea, std::string& sError)
    {
        std::string sTemplate = (std::filesystem::temp_directory_path() / "castelon-light-XXXXXX").string();
        if (mkdtemp(sTemplate.data()) == nullptr)
        {
            sError = "no temporary folder for the game";
            return false;
        }
        m_Folder = sTemplate;
        std::error_code error;
        std::filesystem::create_directory_symlink(std::filesystem::absolute(sDataFolder, error),
                                                  m_Folder / "Data", error);
        if (error)
        {
            sError = "the Data folder cannot be linked for the game";
            return false;
        }
        m_aEnvironment.emplace_back(
            std::make_unique<CScopedEnvironment>("XDG_CONFIG_HOME", (m_Folder / "config").c_str()));
        m_aEnvironment.emplace_back(std::make_unique<CScopedEnvironment>("DISPLAY", nullptr));
        m_aEnvironment.emplace_back(std::make_unique<CScopedEnvironment>("WAYLAND_DISPLAY", nullptr));
        // The scenery's model shadows are rendered: OpenGL off screen (a software renderer does),
        // else the null device, whose files hold the terrain's shadows only.
        m_bOpenGL = CanUseOpenGL();
        if (!m_bOpenGL)
            std::fprintf(stderr,
                         "Light: no OpenGL context can be had here: %s is lit on the null device, "
                         "without the scenery's shadows\n",
                         sArea.c_str());
        m_aEnvironment.emplace_back(
            std::make_unique<CScopedEnvironment>("CASTELON_NULL_DEVICE", m_bOpenGL ? "0" : "1"));
        {
            CSettings settings;
            if (!settings.Open("Software\\Tarvel\\Castelon"))
            {
                sError = "the game's settings cannot be written";
                return false;
            }
            settings.SetString("Installation/Destination", m_Folder.c_str());
            // Lighting wants no sound device.
            settings.SetBool("Options/Audio/Sound", false);
            settings.SetString("Language", "English");
            settings.SetBool("Debug/SkipMenu", true);
            settings.SetString("Debug/StartArea", sArea.c_str());
            // An old file of the area is not wanted: the storage gets the new one's layout below.
            settings.SetBool("Debug/LoadLightmaps", false);
            settings.SetBool("Show/Video", false);
            // Nothing is looked at: the smallest back buffer will do.
            settings.SetInt("Graphics/ScreenWidth", SCREEN_WIDTH);
            settings.SetInt("Graphics/ScreenHeight", SCREEN_HEIGHT);
        }
        m_sOldFolder = Platform::GetWorkingFolder();
        if (!Platform::SetWorkingFolder(m_Folder.string()))
        {
            sError = "the game's folder cannot be entered";
            return false;
        }
        m_bFolderEntered = true;
        m_pApp = std::make_unique<CApp>();
        int nExitCode = 0;
        if (!m_pApp->Start("", nExitCode))
        {
            sError = "the game did not start";
            return false;
        }
        for (int i = 0; i < MAX_START_PASSES && !IsAreaLoaded(); ++i)
            if (!m_pApp->RunOnePass())
                break;
        if (!IsAreaLoaded())
        {
            sError = "the game did not load the area " + sArea;
            return false;
        }
        return true;
    }

    ~CGameSession()
    {
        m_pApp.reset();
        if (m_bFolderEntered)
            Platform::SetWorkingFolder(m_sOldFolder);
        m_aEnvironment.clear();
        // The link goes, not the folder it points at.
        std::error_code error;
        if (!m_Folder.empty())
            std::filesystem::remove_all(m_Folder, error);
    }

    bool IsOpenGL() const { return m_bOpenGL; }

private:
    // An OpenGL adapter can be made here (it makes a context of its own to find out).
    static bool CanUseOpenGL()
    {
        IDirect3D9* pD3D = Platform::Direct3DCreate9GL(D3D_SDK_VERSION);
        if (pD3D == nullptr)
            return false;
        pD3D->Release();
        return true;
    }

    bool IsAreaLoaded() const { return m_pApp->m_pWorld != nullptr && m_pApp->m_pWorld->IsLoaded(); }

    std::filesystem::path m_Folder;
    std::vector<std::unique_ptr<CScopedEnvironment>> m_aEnvironment;
    std::string m_sOldFolder;
    bool m_bFolderEntered = false;
    bool m_bOpenGL = false;
    std::unique_ptr<CApp> m_pApp;
};

// The stage's lighting exactly as the landscape's full relight computes it (shadow mask 7), so that
// "CheckLightmap" finds the file equal to a fresh computation: the terrain's shadows and the
// scenery's, which the things' model-shadow test renders on the OpenGL device (on the null device
// it finds none).
bool ComputeStage(double dHour, int32_t R, std::vector<uint8_t>& aLighting)
{
    std::vector<uint32_t> aPacked(size_t(R) * size_t(R));
    if (!g_LightmapsStorage.RelightRect(dHour, 7, false, {0, 0, R, R}, aPacked.data(), R * 4, true, true))
        return false;
    aLighting.resize(aPacked.size() * 3);
    for (size_t i = 0; i < aPacked.size(); ++i)
    {
        aLighting[i * 3] = uint8_t(aPacked[i]);
        aLighting[i * 3 + 1] = uint8_t(aPacked[i] >> 8);
        aLighting[i * 3 + 2] = uint8_t(aPacked[i] >> 16);
    }
    return true;
}

// The codec's colour conversions in fixed point (16 fraction bits), both ways, as the JPEG library
// does them: a stored pixel reaches the game as ToRgb(ToYcc(pixel)) but for the transform's rounding.
constexpr int32_t Fix(double d)
{
    return int32_t(d * 65536.0 + 0.5);
}

void ToYcc(int r, int g, int b, int& y, int& cb, int& cr)
{
    constexpr int32_t HALF = 1 << 15, OFFSET = 128 << 16;
    y = (Fix(0.299) * r + Fix(0.587) * g + Fix(0.114) * b + HALF) >> 16;
    cb = (-Fix(0.16874) * r - Fix(0.33126) * g + Fix(0.5) * b + OFFSET + HALF - 1) >> 16;
    cr = (Fix(0.5) * r - Fix(0.41869) * g - Fix(0.08131) * b + OFFSET + HALF - 1) >> 16;
}

void ToRgb(int y, int cb, int cr, int& r, int& g, int& b)
{
    constexpr int32_t HALF = 1 << 15;
    const int32_t x = cr - 128, z = cb - 128;
    r = std::clamp(y + ((Fix(1.402) * x + HALF) >> 16), 0, 255);
    g = std::clamp(y + ((-Fix(0.34414) * z + HALF - Fix(0.71414) * x) >> 16), 0, 255);
    b = std::clamp(y + ((Fix(1.772) * z + HALF) >> 16), 0, 255);
}

// The pixel near aim (blue, green, red) whose colour round trip lands nearest target: the integer
// luma and chroma reach only about one colour in four, so the pixel stored is rarely the target.
void ChooseStoredPixel(const int aim[3], const uint8_t target[3], uint8_t out[3])
{
    int nBest = 1 << 30;
    for (int db = -2; db <= 2; ++db)
        for (int dg = -2; dg <= 2; ++dg)
            for (int dr = -2; dr <= 2; ++dr)
            {
                const int b = std::clamp(aim[0] + db, 0, 255), g = std::clamp(aim[1] + dg, 0, 255),
                          r = std::clamp(aim[2] + dr, 0, 255);
                int y, cb, cr, rr, gg, bb;
                ToYcc(r, g, b, y, cb, cr);
                ToRgb(y, cb, cr, rr, gg, bb);
                const int nWorst =
                    std::max({std::abs(bb - target[0]), std::abs(gg - target[1]), std::abs(rr - target[2])});
                // Within 1 first, then the least change.
                const int nScore = nWorst * 64 + std::abs(db) + std::abs(dg) + std::abs(dr);
                if (nScore < nBest)
                {
                    nBest = nScore;
                    out[0] = uint8_t(b);
                    out[1] = uint8_t(g);
                    out[2] = uint8_t(r);
                }
            }
}

// How far a decoded 8 x 8 unit is off: pixels with a channel more than 1 from the computation
// first, then the sum of the excess over 1.
struct SUnitScore
{
    int m_nBad = 0;
    int m_nExcess = 0;
    bool operator<(const SUnitScore& other) const
    {
        return m_nBad != other.m_nBad ? m_nBad < other.m_nBad : m_nExcess < other.m_nExcess;
    }
};

SUnitScore ScoreUnit(const uint8_t* pDecoded, int32_t nDecodedPitch, const uint8_t* pComputed,
                     int32_t nComputedPitch, int32_t nWidth, int32_t nHeight)
{
    SUnitScore score;
    for (int32_t y = 0; y < nHeight; ++y)
        for (int32_t x = 0; x < nWidth * 3; x += 3)
        {
            int nWorst = 0;
            for (int c = 0; c < 3; ++c)
                nWorst = std::max(
                    nWorst, std::abs(int(pComputed[size_t(y) * size_t(nComputedPitch) + size_t(x + c)]) -
                                     int(pDecoded[size_t(y) * size_t(nDecodedPitch) + size_t(x + c)])));
            score.m_nBad += nWorst > 1;
            score.m_nExcess += std::max(0, nWorst - 1);
        }
    return score;
}

// How many of the six one-sample slips of the transform's rounding (luma, blue or red chroma one
// up or down) a stored pixel survives: still within 1 of the computed pixel after its round trip.
int CountSurvivedSlips(int y, int cb, int cr, const uint8_t* pComputed)
{
    static const int SLIPS[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    int nSurvived = 0;
    for (const int* pSlip : SLIPS)
    {
        int r, g, b;
        ToRgb(std::clamp(y + pSlip[0], 0, 255), std::clamp(cb + pSlip[1], 0, 255),
              std::clamp(cr + pSlip[2], 0, 255), r, g, b);
        nSurvived += std::abs(b - pComputed[0]) <= 1 && std::abs(g - pComputed[1]) <= 1 &&
                     std::abs(r - pComputed[2]) <= 1;
    }
    return nSurvived;
}

// The stored pixels (blue, green, red) near a computed one whose colour round trip lands within 1
// of it, those that survive the most slips of the rounding only, nearest first; never empty (the
// nearest at worst).
void ListStoredPixels(const uint8_t* pComputed, std::vector<std::array<uint8_t, 3>>& aList, bool bRobustOnly)
{
    aList.clear();
    int nMost = -1;
    for (int nRadius = 0; nRadius <= 2; ++nRadius)
        for (int db = -nRadius; db <= nRadius; ++db)
            for (int dg = -nRadius; dg <= nRadius; ++dg)
                for (int dr = -nRadius; dr <= nRadius; ++dr)
                {
                    if (std::max({std::abs(db), std::abs(dg), std::abs(dr)}) != nRadius)
                        continue;
                    const int b = pComputed[0] + db, g = pComputed[1] + dg, r = pComputed[2] + dr;
                    if (b < 0 || b > 255 || g < 0 || g > 255 || r < 0 || r > 255)
                        continue;
                    int y, cb, cr, rr, gg, bb;
                    ToYcc(r, g, b, y, cb, cr);
                    ToRgb(y, cb, cr, rr, gg, bb);
                    if (std::abs(bb - pComputed[0]) > 1 || std::abs(gg - pComputed[1]) > 1 ||
                        std::abs(rr - pComputed[2]) > 1)
                        continue;
                    const int nSurvived = bRobustOnly ? CountSurvivedSlips(y, cb, cr, pComputed) : 0;
                    if (nSurvived > nMost)
                    {
                        nMost = nSurvived;
                        aList.clear();
                    }
                    if (nSurvived == nMost)
                        aList.push_back({uint8_t(b), uint8_t(g), uint8_t(r)});
                }
    if (aList.empty())
    {
        const int aim[3] = {pComputed[0], pComputed[1], pComputed[2]};
        std::array<uint8_t, 3> pixel;
        ChooseStoredPixel(aim, pComputed, pixel.data());
        aList.push_back(pixel);
    }
}

class CRandom
{
public:
    uint32_t Next(uint32_t nBelow)
    {
        m_nState = m_nState * 1103515245u + 12345u;
        return (m_nState >> 8) % nBelow;
    }

private:
    uint32_t m_nState = 12345;
};

// One 8 x 8 unit of stored pixels (pitch nPitch) changed until it decodes to within 1 of the computed
// ones. Which samples the transform's rounding moves depends on the whole unit, so each round makes
// variants of the unit, the pixels off (and some others) replaced by other choices of theirs, codes
// them all at once side by side in one strip (units are coded each on its own, so each decodes
// exactly as in its block) and keeps the best while it is no worse; a unit stuck for long starts
// again from one of its variants.
bool FitUnit(uint8_t* pStored, int32_t nPitch, const uint8_t* pComputed, int32_t nWidth, int32_t nHeight,
             const std::vector<std::vector<std::array<uint8_t, 3>>>& aaChoices, int32_t nSubsampling,
             int32_t nQuality, CRandom& random)
{
    constexpr int VARIANTS = 255;
    constexpr int32_t STRIP = (VARIANTS + 1) * 8;
    std::vector<uint8_t> aStrip(size_t(STRIP) * 8 * 3);
    std::vector<uint8_t> aStream(size_t(STRIP) * 8 * 4 + 4096);
    std::vector<uint8_t> aDecoded(size_t(STRIP) * 8 * 3);
    std::vector<bool> abOff(size_t(nWidth) * size_t(nHeight));
    int nStale = 0;
    for (int nRound = 0; nRound < MAX_SEARCH_ROUNDS; ++nRound)
    {
        // Variant 0 is the unit as it is; the rows and columns past a partial unit repeat its edge.
        for (int m = 0; m <= VARIANTS; ++m)
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 8; ++x)
                {
                    const int32_t sx = std::min(x, nWidth - 1), sy = std::min(y, nHeight - 1);
                    uint8_t* pTo = &aStrip[(size_t(y) * size_t(STRIP) + size_t(m * 8 + x)) * 3];
                    std::memcpy(pTo, pStored + size_t(sy) * size_t(nPitch) + size_t(sx) * 3, 3);
                    if (m == 0 || x >= nWidth || y >= nHeight)
                        continue;
                    const size_t n = size_t(y * nWidth + x);
                    if (abOff[n] ? random.Next(2) == 0 : random.Next(uint32_t(2 + m % 12)) == 0)
                    {
                        const std::vector<std::array<uint8_t, 3>>& aChoices =
                            aaChoices[size_t(y) * 8 + size_t(x)];
                        std::memcpy(pTo, aChoices[random.Next(uint32_t(aChoices.size()))].data(), 3);
                    }
                }
        size_t nWritten = 0;
        if (!JpegEncode(STRIP, 8, aStrip.data(), STRIP * 3, nullptr, aStream.data(), aStream.size(),
                        &nWritten, true, nSubsampling, nQuality) ||
            !JpegDecode(nullptr, aStream.data(), nWritten, STRIP, 8, aDecoded.data(), STRIP * 3,
                        JPEG_LAYOUT_3BYTE, true, false, nSubsampling, nQuality))
            return false;
        int nBest = 0;
        SUnitScore best = ScoreUnit(aDecoded.data(), STRIP * 3, pComputed, nPitch, nWidth, nHeight);
        if (best.m_nBad == 0)
            return true;
        const SUnitScore kept = best;
        for (int m = 1; m <= VARIANTS && best.m_nBad > 0; ++m)
        {
            const SUnitScore score =
                ScoreUnit(&aDecoded[size_t(m) * 24], STRIP * 3, pComputed, nPitch, nWidth, nHeight);
            if (!(best < score))
            {
                best = score;
                nBest = m;
            }
        }
        nStale = best < kept ? 0 : nStale + 1;
        if (nStale > 30)
        {
            nBest = 1 + int(random.Next(VARIANTS));
            nStale = 0;
        }
        for (int32_t y = 0; y < nHeight; ++y)
            for (int32_t x = 0; x < nWidth; ++x)
            {
                const size_t i = (size_t(y) * size_t(STRIP) + size_t(nBest * 8 + x)) * 3;
                const uint8_t* pPixel = pComputed + size_t(y) * size_t(nPitch) + size_t(x) * 3;
                std::memcpy(pStored + size_t(y) * size_t(nPitch) + size_t(x) * 3, &aStrip[i], 3);
                abOff[size_t(y * nWidth + x)] =
                    ScoreUnit(&aDecoded[i], STRIP * 3, pPixel, nPitch, 1, 1).m_nBad != 0;
            }
    }
    return false;
}

// How much coefficient u + 8 v of a unit adds to its sample x + 8 y: the transform's basis.
struct SBasisTable
{
    float m_af[64][64];
    SBasisTable()
    {
        constexpr double PI = 3.14159265358979323846;
        for (int k = 0; k < 64; ++k)
            for (int n = 0; n < 64; ++n)
            {
                const int u = k % 8, v = k / 8, x = n % 8, y = n / 8;
                const double a = (u == 0 ? std::sqrt(0.5) : 1.0) * (v == 0 ? std::sqrt(0.5) : 1.0) / 4.0;
                m_af[k][n] =
                    float(a * std::cos((2 * x + 1) * u * PI / 16.0) * std::cos((2 * y + 1) * v * PI / 16.0));
            }
    }
};

// The luma and chroma samples nearest s (a pixel's exact samples) that convert to within 1 of the
// computed pixel (blue, green, red); s itself when none within 2 does.
void ChooseTargetSamples(const float s[3], const uint8_t* pComputed, float aTarget[3])
{
    float fBest = 1e30f;
    for (int q = 0; q < 3; ++q)
        aTarget[q] = s[q];
    const int y0 = int(std::lround(s[0])), cb0 = int(std::lround(s[1])), cr0 = int(std::lround(s[2]));
    for (int dy = -2; dy <= 2; ++dy)
        for (int dcb = -2; dcb <= 2; ++dcb)
            for (int dcr = -2; dcr <= 2; ++dcr)
            {
                const int y = std::clamp(y0 + dy, 0, 255), cb = std::clamp(cb0 + dcb, 0, 255),
                          cr = std::clamp(cr0 + dcr, 0, 255);
                int r, g, b;
                ToRgb(y, cb, cr, r, g, b);
                if (std::abs(b - pComputed[0]) > 1 || std::abs(g - pComputed[1]) > 1 ||
                    std::abs(r - pComputed[2]) > 1)
                    continue;
                const float f =
                    std::abs(s[0] - float(y)) + std::abs(s[1] - float(cb)) + std::abs(s[2] - float(cr));
                if (f < fBest)
                {
                    fBest = f;
                    aTarget[0] = float(y);
                    aTarget[1] = float(cb);
                    aTarget[2] = float(cr);
                }
            }
}

// The last pixels of a unit the pixel search left off, mended in its coefficients (three planes of
// 64, natural order): a coefficient step moves every sample by at most a quarter, so it can move
// one sample across its rounding edge without upsetting the others much. Each round codes every
// single step up and down side by side in one strip, takes the best, or when none is better a
// random one no worse (to walk the plateaus), until the unit is within 1 everywhere.
bool MendUnitCoefficients(int16_t aaUnit[3][64], const uint8_t* pComputed, int32_t nPitch, int32_t nWidth,
                          int32_t nHeight, int32_t nQuality, CRandom& random)
{
    constexpr int MOVES = 3 * 64 * 2;
    constexpr int32_t STRIP = (MOVES + 1) * 8;
    std::vector<int16_t> aPlanes(size_t(STRIP) * 8 * 3);
    int16_t* apPlanes[3] = {aPlanes.data(), aPlanes.data() + size_t(STRIP) * 8,
                            aPlanes.data() + size_t(STRIP) * 16};
    std::vector<uint8_t> aStream(size_t(STRIP) * 8 * 4 + 4096);
    std::vector<uint8_t> aDecoded(size_t(STRIP) * 8 * 3);
    static const SBasisTable basis;
    int nUndo = 0;
    for (int nRound = 0; nRound < MAX_MEND_ROUNDS; ++nRound)
    {
        // Candidate m (0 the unit as it is) at strip columns 8 m .. 8 m + 7; move m - 1 steps
        // coefficient (m - 1) / 2 % 64 of plane (m - 1) / 128 up when even, down when odd.
        for (int m = 0; m <= MOVES; ++m)
            for (int p = 0; p < 3; ++p)
                for (int k = 0; k < 64; ++k)
                {
                    int nValue = aaUnit[p][k];
                    if (m > 0 && (m - 1) / 128 == p && (m - 1) / 2 % 64 == k)
                        nValue += (m - 1) % 2 == 0 ? 1 : -1;
                    apPlanes[p][size_t(k / 8) * size_t(STRIP) + size_t(m * 8 + k % 8)] =
                        int16_t(std::clamp(nValue, -1023, 1023));
                }
        size_t nWritten = 0;
        if (!JpegEncodeRaw(STRIP, 8, apPlanes, STRIP, nQuality, aStream.data(), aStream.size(), &nWritten) ||
            !JpegDecode(nullptr, aStream.data(), nWritten, STRIP, 8, aDecoded.data(), STRIP * 3,
                        JPEG_LAYOUT_3BYTE, true, false, JPEG_SUBSAMPLING_NONE, nQuality))
            return false;
        const SUnitScore current = ScoreUnit(aDecoded.data(), STRIP * 3, pComputed, nPitch, nWidth, nHeight);
        if (current.m_nBad == 0)
            return true;
        // The exact samples of the unit, and for the pixels off the nearest samples that would
        // convert right: a step that leaves the count off alone is chosen for bringing those nearer.
        float aafSamples[3][64], aafTarget[3][64];
        bool abOff[64] = {};
        for (int n = 0; n < 64; ++n)
            for (int p = 0; p < 3; ++p)
            {
                float f = 128.0f;
                for (int k = 0; k < 64; ++k)
                    f += float(aaUnit[p][k]) * basis.m_af[k][n];
                aafSamples[p][n] = f;
            }
        for (int32_t y = 0; y < nHeight; ++y)
            for (int32_t x = 0; x < nWidth; ++x)
            {
                const int n = y * 8 + x;
                const uint8_t* pPixel = pComputed + size_t(y) * size_t(nPitch) + size_t(x) * 3;
                abOff[n] = ScoreUnit(&aDecoded[size_t(y) * size_t(STRIP) * 3 + size_t(x) * 3], STRIP * 3,
                                     pPixel, nPitch, 1, 1)
                               .m_nBad != 0;
                if (!abOff[n])
                    continue;
                const float s[3] = {aafSamples[0][n], aafSamples[1][n], aafSamples[2][n]};
                float t[3];
                ChooseTargetSamples(s, pPixel, t);
                for (int p = 0; p < 3; ++p)
                    aafTarget[p][n] = t[p];
            }
        auto distance = [&](int p, int k, int nStep)
        {
            float f = 0.0f;
            for (int n = 0; n < 64; ++n)
                if (abOff[n])
                    f += std::abs(aafSamples[p][n] + float(nStep) * basis.m_af[k][n] - aafTarget[p][n]) -
                         std::abs(aafSamples[p][n] - aafTarget[p][n]);
            return f;
        };
        int nBest = 0;
        SUnitScore best = current;
        float fBest = 1e30f;
        for (int m = 1; m <= MOVES; ++m)
        {
            const SUnitScore score =
                ScoreUnit(&aDecoded[size_t(m) * 24], STRIP * 3, pComputed, nPitch, nWidth, nHeight);
            if (current < score || m == nUndo)
                continue;
            const float f = distance((m - 1) / 128, (m - 1) / 2 % 64, (m - 1) % 2 == 0 ? 1 : -1) +
                            0.001f * float(random.Next(100));
            if (score < best || (!(best < score) && f < fBest))
            {
                best = score;
                fBest = f;
                nBest = m;
            }
        }
        if (nBest == 0)
            return false;
        // Its opposite is not tried next round.
        nUndo = (nBest - 1) % 2 == 0 ? nBest + 1 : nBest - 1;
        const int p = (nBest - 1) / 128, k = (nBest - 1) / 2 % 64;
        aaUnit[p][k] = int16_t(std::clamp(aaUnit[p][k] + ((nBest - 1) % 2 == 0 ? 1 : -1), -1023, 1023));
    }
    return false;
}

// Block streams of a stage that decode to within 1 of the computed lighting, what "CheckLightmap"
// allows. Encoded as computed, coloured light comes back up to 4 off: the integer luma and chroma
// reach only about one colour in four, and even at quality 100 the transform rounds its
// coefficients, which moves a chroma sample by 1 and so a channel by 2. So each pixel is stored as a
// choice that comes back right, every 8 x 8 unit still off is searched for other choices
// (FitUnit), and the last few pixels off are mended in the coefficients
// (MendUnitCoefficients); nUnfitted counts the units that stay off. The units of a block are
// coded each on its own (blocks without subsampling start on whole units), so a unit mended alone
// stays mended in its block.
bool FitBlockStreams(const SLightFileContent& content, const std::vector<uint8_t>& aComputed,
                     std::vector<std::vector<uint8_t>>& aaStreams, int& nUnfitted)
{
    nUnfitted = 0;
    const int32_t R = content.GetResolution();
    const int32_t BW = content.m_nBlockWidth > 0 ? content.m_nBlockWidth : R;
    const int32_t BH = content.m_nBlockHeight > 0 ? content.m_nBlockHeight : R;
    const int32_t nSubsampling = content.m_nBlockSubsampling, nQuality = content.m_nBlockQuality;
    if (nSubsampling != JPEG_SUBSAMPLING_NONE || BW % 8 != 0 || BH % 8 != 0)
        return false;
    std::vector<uint8_t> aStored(aComputed.size());
    std::vector<std::array<uint8_t, 3>> aChoices;
    for (size_t i = 0; i < aComputed.size(); i += 3)
    {
        ListStoredPixels(&aComputed[i], aChoices, true);
        std::memcpy(&aStored[i], aChoices[0].data(), 3);
    }
    const int32_t nPitch = BW;
    std::vector<int16_t> aPlanes(size_t(BW) * size_t(BH) * 3);
    int16_t* apPlanes[3] = {aPlanes.data(), aPlanes.data() + aPlanes.size() / 3,
                            aPlanes.data() + aPlanes.size() / 3 * 2};
    std::vector<uint8_t> aStream(size_t(BW) * size_t(BH) * 4 + 4096);
    std::vector<uint8_t> aDecoded(size_t(BW) * size_t(BH) * 3);
    std::vector<std::vector<std::array<uint8_t, 3>>> aaChoices(64);
    std::vector<bool> abOff;
    CRandom random;
    aaStreams.clear();
    for (int32_t y0 = 0; y0 < R; y0 += BH)
        for (int32_t x0 = 0; x0 < R; x0 += BW)
        {
            const int32_t w = std::min(BW, R - x0), h = std::min(BH, R - y0);
            const size_t nFirst = (size_t(y0) * size_t(R) + size_t(x0)) * 3;
            size_t nWritten = 0;
            if (!JpegEncode(w, h, &aStored[nFirst], R * 3, nullptr, aStream.data(), aStream.size(), &nWritten,
                            true, nSubsampling, nQuality) ||
                !JpegDecode(nullptr, aStream.data(), nWritten, w, h, aDecoded.data(), w * 3,
                            JPEG_LAYOUT_3BYTE, true, false, nSubsampling, nQuality))
                return false;
            const int32_t nUnitsX = (w + 7) / 8;
            abOff.assign(size_t(nUnitsX) * size_t((h + 7) / 8), false);
            for (int32_t uy = 0; uy < h; uy += 8)
                for (int32_t ux = 0; ux < w; ux += 8)
                {
                    const int32_t nWidth = std::min(8, w - ux), nHeight = std::min(8, h - uy);
                    const size_t nUnit = nFirst + (size_t(uy) * size_t(R) + size_t(ux)) * 3;
                    if (ScoreUnit(&aDecoded[(size_t(uy) * size_t(w) + size_t(ux)) * 3], w * 3,
                                  &aComputed[nUnit], R * 3, nWidth, nHeight)
                            .m_nBad == 0)
                        continue;
                    for (int32_t y = 0; y < nHeight; ++y)
                        for (int32_t x = 0; x < nWidth; ++x)
                            ListStoredPixels(&aComputed[nUnit + (size_t(y) * size_t(R) + size_t(x)) * 3],
                                             aaChoices[size_t(y) * 8 + size_t(x)], false);
                    abOff[size_t(uy / 8) * size_t(nUnitsX) + size_t(ux / 8)] =
                        !FitUnit(&aStored[nUnit], R * 3, &aComputed[nUnit], nWidth, nHeight, aaChoices,
                                 nSubsampling, nQuality, random);
                }
            // The block as searched, then its units still off mended in their coefficients.
            if (!JpegEncode(w, h, &aStored[nFirst], R * 3, nullptr, aStream.data(), aStream.size(), &nWritten,
                            true, nSubsampling, nQuality))
                return false;
            if (std::find(abOff.begin(), abOff.end(), true) != abOff.end())
            {
                if (w % 8 != 0 || h % 8 != 0 ||
                    !JpegDecodeRaw(aStream.data(), nWritten, w, h, nQuality, apPlanes, nPitch))
                    return false;
                for (int32_t uy = 0; uy < h; uy += 8)
                    for (int32_t ux = 0; ux < w; ux += 8)
                    {
                        if (!abOff[size_t(uy / 8) * size_t(nUnitsX) + size_t(ux / 8)])
                            continue;
                        int16_t aaUnit[3][64];
                        for (int p = 0; p < 3; ++p)
                            for (int k = 0; k < 64; ++k)
                                aaUnit[p][k] =
                                    apPlanes[p][size_t(uy + k / 8) * size_t(nPitch) + size_t(ux + k % 8)];
                        const size_t nUnit = nFirst + (size_t(uy) * size_t(R) + size_t(ux)) * 3;
                        bool bMended =
                            MendUnitCoefficients(aaUnit, &aComputed[nUnit], R * 3, 8, 8, nQuality, random);
                        // Still off: the search again from other pixels, then mending again.
                        for (int nAttempt = 0; nAttempt < MAX_UNIT_ATTEMPTS && !bMended; ++nAttempt)
                        {
                            for (int32_t y = 0; y < 8; ++y)
                                for (int32_t x = 0; x < 8; ++x)
                                {
                                    std::vector<std::array<uint8_t, 3>>& aPixel =
                                        aaChoices[size_t(y) * 8 + size_t(x)];
                                    ListStoredPixels(
                                        &aComputed[nUnit + (size_t(y) * size_t(R) + size_t(x)) * 3], aPixel,
                                        false);
                                    std::memcpy(&aStored[nUnit + (size_t(y) * size_t(R) + size_t(x)) * 3],
                                                aPixel[random.Next(uint32_t(aPixel.size()))].data(), 3);
                                }
                            bMended = FitUnit(&aStored[nUnit], R * 3, &aComputed[nUnit], 8, 8, aaChoices,
                                              nSubsampling, nQuality, random);
                            int16_t aaAlone[3][64];
                            int16_t* apAlone[3] = {aaAlone[0], aaAlone[1], aaAlone[2]};
                            size_t nAlone = 0;
                            std::vector<uint8_t> aUnitStream(8 * 8 * 4 + 4096);
                            if (!JpegEncode(8, 8, &aStored[nUnit], R * 3, nullptr, aUnitStream.data(),
                                            aUnitStream.size(), &nAlone, true, nSubsampling, nQuality) ||
                                !JpegDecodeRaw(aUnitStream.data(), nAlone, 8, 8, nQuality, apAlone, 8))
                                return false;
                            std::memcpy(aaUnit, aaAlone, sizeof(aaAlone));
                            if (!bMended)
                                bMended = MendUnitCoefficients(aaUnit, &aComputed[nUnit], R * 3, 8, 8,
                                                               nQuality, random);
                        }
                        if (!bMended)
                            ++nUnfitted;
                        for (int p = 0; p < 3; ++p)
                            for (int k = 0; k < 64; ++k)
                                apPlanes[p][size_t(uy + k / 8) * size_t(nPitch) + size_t(ux + k % 8)] =
                                    aaUnit[p][k];
                    }
                if (!JpegEncodeRaw(w, h, apPlanes, nPitch, nQuality, aStream.data(), aStream.size(),
                                   &nWritten))
                    return false;
            }
            aaStreams.emplace_back(aStream.begin(), aStream.begin() + ptrdiff_t(nWritten));
        }
    return true;
}

// The stage as the game reads it back from the file, against the lighting it was made from: the
// compression may move a channel by 1, as "CheckLightmap" allows.
bool ReadsBackAsComputed(int nStage, int32_t R, const std::vector<uint8_t>& aLighting)
{
    uint8_t* pStored = nullptr;
    int32_t nPitch = 0;
    bool bOwned = false;
    if (!g_LightmapsStorage.GetStage(nStage)->GetRaster().ReadRect({0, 0, R, R}, &pStored, &nPitch, &bOwned))
        return false;
    bool bSame = true;
    for (int32_t y = 0; y < R && bSame; ++y)
        for (int32_t x = 0; x < R * 3 && bSame; ++x)
            bSame = std::abs(int(pStored[size_t(y) * size_t(nPitch) + size_t(x)]) -
                             int(aLighting[size_t(y) * size_t(R) * 3 + size_t(x)])) <= 1;
    if (bOwned)
        std::free(pStored);
    return bSame;
}

} // namespace

void ChooseLightmapSize(int32_t nCells, SLightFileContent& content)
{
    const int32_t R = nCells <= 128 ? 2 * nCells : std::min(nCells, 4096);
    content.m_nTiles = std::max(1, nCells / 256);
    content.m_nTileSide = R / content.m_nTiles + 2;
}

bool WriteGameLightmaps(const std::string& sDataFolder, const std::string& sArea, const std::string& sTarget,
                        SLightFileContent& content, std::vector<uint8_t>& file, std::string& sError)
{
    const auto start = std::chrono::steady_clock::now();
    CGameSession game;
    if (!game.Start(sDataFolder, sArea, sError))
        return false;
    if (g_nGridCells <= 0)
    {
        sError = "the area " + sArea + " has no terrain";
        return false;
    }
    ChooseLightmapSize(g_nGridCells, content);
    const int32_t R = content.GetResolution();
    // A first file of the new layout, read by the storage, gives the computation its resolution.
    content.m_aBase.assign(size_t(R) * size_t(R) * 3, 128);
    content.m_aaLighting.assign(content.m_aStages.size(), std::vector<uint8_t>(size_t(R) * size_t(R) * 3, 0));
    if (!EncodeLightFile(content, file, sError) || !WriteWholeFile(sTarget, file.data(), file.size(), sError))
        return false;
    if (!g_LightmapsStorage.LoadFile(sTarget.c_str()) || g_LightmapsStorage.GetLightmapResolution() != R)
    {
        sError = "the game does not read " + sTarget;
        return false;
    }
    std::vector<std::vector<uint8_t>> aaComputed(content.m_aStages.size());
    content.m_aaBlockStreams.clear();
    int nUnfittedUnits = 0;
    int nModelShadows = 0;
    for (size_t s = 0; s < content.m_aStages.size(); ++s)
    {
        if (!ComputeStage(content.m_aStages[s].m_dLightingTime, R, aaComputed[s]))
        {
            sError = "the game's computation refused the lightmap of " + sArea;
            return false;
        }
        nModelShadows += ModelShadows::GetState().m_nShadows;
        int nUnfitted = 0;
        content.m_aaLighting[s] = aaComputed[s];
        content.m_aaBlockStreams.emplace_back();
        if (!FitBlockStreams(content, aaComputed[s], content.m_aaBlockStreams.back(), nUnfitted))
        {
            sError = "stage " + std::to_string(s) + " of " + sTarget + " cannot be encoded";
            return false;
        }
        nUnfittedUnits += nUnfitted;
    }
    if (!EncodeLightFile(content, file, sError) || !WriteWholeFile(sTarget, file.data(), file.size(), sError))
        return false;
    if (!g_LightmapsStorage.LoadFile(sTarget.c_str()))
    {
        sError = "the game does not read " + sTarget;
        return false;
    }
    int nStagesOff = 0;
    for (size_t s = 0; s < content.m_aStages.size(); ++s)
        nStagesOff += ReadsBackAsComputed(int(s), R, aaComputed[s]) ? 0 : 1;
    // The game reads such a file all the same; only "CheckLightmap" then finds the stage off.
    if (nStagesOff > 0)
        std::printf("Light: %s: %d stages keep %d units of 8 x 8 lumels more than 1 off their computation\n",
                    sArea.c_str(), nStagesOff, nUnfittedUnits);
    g_LightmapsStorage.Reset(true);
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("Light: %s: %zu stages of %d x %d lumels, %d model shadows rendered, on %s in %.1f s\n",
                sArea.c_str(), content.m_aStages.size(), int(R), int(R), nModelShadows,
                game.IsOpenGL() ? "OpenGL" : "the null device", dSeconds);
    return true;
}

} // namespace DataTool

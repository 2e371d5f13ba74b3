// The minimap: transforms, reveal, the area's pictures, the window's place, the click and the
// drawing of the map with its dots and the view's frame.

#include "control/CAIInputManager.h"
#include "control/CCamera.h"
#include "control/CCursor.h"
#include "control/ControlServices.h"
#include "core/AppHost.h"
#include "core/GameSession.h"
#include "core/PlainName.h"
#include "hud/CGameOverhead.h"
#include "hud/COverhead.h"
#include "landscape/CLandscape.h"
#include "navigation/CAIMap.h"
#include "platform/d3d9/D3D9.h"
#include "players/CAIRivalManager.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "script/ScriptServices.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIPanelWindow.h"
#include "ui/UIServices.h"
#include "units/CEntity.h"
#include "units/CEntityDataVector.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

namespace
{
// Two pictures of the area, one black-and-white and one in colour, are kept with their alpha bytes
// as the reveal, and bit arrays mirror that alpha for quick questions. LoadAreaMaps must succeed
// first: it sets the world extent and the shown part of the pictures that the later conversions
// use. World points go to minimap pixels and from there to the window's rectangle; a click takes
// the way back and moves the camera. DrawMinimap runs from a hook on the map window, renews the
// reveal when more than a game second has passed, then draws pictures, dots, cursor, camera and
// view frame in that order.
constexpr double REFRESH_SECONDS = 1.0;
// The highlight pulse runs twice a second (4 pi radians a second).
constexpr double PULSE_RATE = 12.566371;
constexpr float DEGREES_TO_RADIANS = 0.017453292f;
constexpr int32_t UNIT_CLASSES = 37;
constexpr uint32_t STONE_COLOUR = 0xFFC8C8C8u;
constexpr uint32_t IRON_COLOUR = 0xFFFFFFFFu;
// The top byte is alpha, so this is black at about half strength.
constexpr uint32_t SHADOW_COLOUR = 0x80000000u;
constexpr uint32_t WHITE = 0xFFFFFFFFu;
// The view's frame on the minimap: white, a little see-through.
constexpr uint32_t VIEW_FRAME_COLOUR = 0xC0FFFFFFu;
// Screens beyond this side are not real (the wrapper's size is all ones before the device exists),
// and a side of the frame is never drawn longer than the minimap window could show.
constexpr uint32_t MAX_SCREEN_SIDE = 16384;
constexpr float MAX_FRAME_SIDE = 4096.0f;
// These values index m_asprMapIcons, so their order must match the order in which that array is
// filled.
enum EMapIcon
{
    miMOBILE,
    miSTANDING,
    // This picture also serves, shrunk, as the dot that the view's frame is made of.
    miIRON,
    miSTONE,
    miCURSOR,
    miCAMERA,
};

// Level 0 of a map picture locked for writing while the object lives; unlocking hands the pixels
// to the device. Only a 32-bit picture of at least the minimap's size is locked.
class CLockedMap
{
public:
    // Any failed check leaves m_pTexture null, which makes IsLocked false and the destructor do
    // nothing. No reference is added, so the texture must be held elsewhere for as long as this
    // object lives.
    explicit CLockedMap(IDirect3DTexture9* pTexture)
    {
        D3DSURFACE_DESC desc{};
        D3DLOCKED_RECT locked{};
        if (pTexture == nullptr || FAILED(pTexture->GetLevelDesc(0, &desc)) ||
            desc.Format != D3DFMT_A8R8G8B8 || desc.Width < Minimap::SIZE || desc.Height < Minimap::SIZE ||
            FAILED(pTexture->LockRect(0, &locked, nullptr, 0)))
            return;
        // The lock has already succeeded here, yet the destructor would not undo it because
        // m_pTexture is still null, so it is released by hand.
        if (locked.pBits == nullptr || locked.Pitch < Minimap::SIZE * 4)
        {
            pTexture->UnlockRect(0);
            return;
        }
        m_pTexture = pTexture;
        m_Pixels.m_nPitch = locked.Pitch;
        m_Pixels.m_pBits = static_cast<uint8_t*>(locked.pBits);
    }
    ~CLockedMap()
    {
        if (m_pTexture != nullptr)
            m_pTexture->UnlockRect(0);
    }
    // A copy would unlock the same texture a second time.
    CLockedMap(const CLockedMap&) = delete;
    CLockedMap& operator=(const CLockedMap&) = delete;

    bool IsLocked() const { return m_pTexture != nullptr; }
    // Without a lock this is a default-made SPixels, so callers that need real pixels ask IsLocked
    // first.
    const Minimap::SPixels& GetPixels() const { return m_Pixels; }
    // Neither coordinate is checked: both must lie in 0 to SIZE - 1, and the lock must be held.
    uint8_t& Alpha(int32_t nX, int32_t nY) const { return AlphaRow(nY)[nX * 4]; }
    // Row nY's first alpha byte; the next pixel's is four bytes on.
    uint8_t* AlphaRow(int32_t nY) const
    {
        // Rows are m_nPitch bytes apart, which may be more than SIZE * 4. A pixel of this format
        // lies in memory as blue, green, red, alpha, hence the 3.
        return m_Pixels.m_pBits + static_cast<int64_t>(nY) * m_Pixels.m_nPitch + 3;
    }
    // The colour bytes stay as loaded, so a picture can be hidden and shown again without reading
    // it anew.
    void FillAlpha(uint8_t byAlpha) const
    {
        for (int32_t nY = 0; nY < Minimap::SIZE; ++nY)
        {
            uint8_t* pAlpha = AlphaRow(nY);
            for (int32_t nX = 0; nX < Minimap::SIZE; ++nX)
                pAlpha[nX * 4] = byAlpha;
        }
    }

private:
    IDirect3DTexture9* m_pTexture = nullptr;
    Minimap::SPixels m_Pixels;
};

// A picture of the data folder for the minimap: the wrapper's cached texture, never its fallback.
bool LoadMapPicture(const std::string& strName, CSprite& sprite)
{
    // Releasing first means that every failure below leaves the caller with an empty sprite.
    sprite.Release();
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pWrapper == nullptr || strName.empty() || !IsPlainRelativeName(strName))
        return false;
    IDirect3DTexture9* pTexture = pWrapper->LoadTexture(strName.c_str(), true);
    if (pTexture == nullptr)
        return false;
    // A trial lock: the temporary locks, tells whether format and size will do, and unlocks again
    // at the end of this statement. A picture that could not carry a reveal is thus turned down at
    // loading.
    const bool bUsable = CLockedMap(pTexture).IsLocked();
    // The whole square is taken for now; LoadAreaMaps cuts it to the playable part later.
    if (bUsable)
        sprite.Load(pTexture, 0, 0, Minimap::SIZE, Minimap::SIZE);
    // The reference from LoadTexture is given back whether or not the picture was usable; a loaded
    // sprite has to hold its own by now.
    pTexture->Release();
    return bUsable && !sprite.IsEmpty();
}

// Scales all four bytes, alpha included, each on its own so that nothing carries into its
// neighbour. With a factor of 0.5, 0xFF804020 becomes 0x7F402010, as 127.5 is cut to 127.
uint32_t Pulsed(uint32_t dwColour, float fFactor)
{
    uint32_t dwOut = 0;
    for (int nShift = 0; nShift < 32; nShift += 8)
    {
        const float fByte = static_cast<float>((dwColour >> nShift) & 0xFF) * fFactor;
        dwOut |= static_cast<uint32_t>(std::min(fByte, 255.0f)) << nShift;
    }
    return dwOut;
}

int32_t Truncate(float fValue)
{
    // Converting a float beyond the range of int32_t is undefined, so far-off points are pulled in
    // first. The cut is towards zero: both 0.7 and -0.7 give 0.
    return static_cast<int32_t>(std::clamp(fValue, -1e6f, 1e6f));
}

// Where the ray from the eye along vDir meets the level fGround, no farther than fFar along it (a
// ray that runs level or upward stops there too).
CVector3 GroundPoint(const CVector3& vEye, const CVector3& vDir, float fGround, float fFar)
{
    float t = fFar;
    // The division is reached just for a falling ray. From height 50 with vDir.z = -0.5 to ground
    // at 10, t is (10 - 50) / -0.5 = 80.
    if (vDir.z < 0.0f)
        t = std::min(fFar, (fGround - vEye.z) / vDir.z);
    // An eye below the ground level gives a negative t, which becomes 0, so the result is the eye
    // itself and not a point behind it.
    return vEye + vDir * std::max(0.0f, t);
}

// The entities met in one frame's dots: open addressing over a table at least twice the count, so
// that thousands of dots a frame allocate nothing each. Only membership is asked, never an order.
class CSeenEntities
{
public:
    explicit CSeenEntities(size_t nCount)
    {
        // The size is a power of two so that the mask can stand in for a modulo: 100 entities need
        // 200 slots and get 256. At least half the slots stay free, which is what ends the search
        // in Insert.
        size_t nSize = 16;
        while (nSize < nCount * 2)
            nSize <<= 1;
        m_apSlots.assign(nSize, nullptr);
        m_nMask = nSize - 1;
    }
    // False when the entity was met before; never called with more entities than the count.
    bool Insert(const CEntity* pEntity)
    {
        // Linear probing: from the hashed slot on, step by step with wrap-around, until the entity
        // or a free slot turns up. Null marks a free slot, so a null entity must not be passed in.
        size_t i = Hash(pEntity) & m_nMask;
        while (m_apSlots[i] != nullptr)
        {
            if (m_apSlots[i] == pEntity)
                return false;
            i = (i + 1) & m_nMask;
        }
        m_apSlots[i] = pEntity;
        return true;
    }

private:
    static size_t Hash(const CEntity* pEntity)
    {
        // The lowest address bits hardly differ between aligned objects and are dropped. The
        // multiplication spreads the rest upwards, and the last shift brings those well-mixed bits
        // down to where the mask looks.
        const uint64_t nKey = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pEntity) >> 4);
        return static_cast<size_t>((nKey * 0x9E3779B97F4A7C15ull) >> 24);
    }

    std::vector<const CEntity*> m_apSlots;
    size_t m_nMask = 0;
};
} // namespace

bool COverhead::WorldToMinimap(const CVector3& vPoint, float& fX, float& fY) const
{
    // The point's height plays no part; x and y alone decide the pixel.
    return Minimap::WorldToMinimap(m_MapExtent, vPoint.x, vPoint.y, fX, fY);
}

bool COverhead::MinimapToWorld(float fX, float fY, float& fWorldX, float& fWorldY) const
{
    return Minimap::MinimapToWorld(m_MapExtent, fX, fY, fWorldX, fWorldY);
}

bool COverhead::MinimapWindowToWorld(int32_t nX, int32_t nY, float& fWorldX, float& fWorldY)
{
    if (!m_bMapLoaded || m_pMapWindow == nullptr)
        return false;
    const SRect rc = m_pMapWindow->GetScreenRect();
    // The right and bottom edges are outside. Passing this test also proves that the rectangle is
    // neither zero wide nor zero high, which the divisions below need.
    if (nX < rc.m_nLeft || nX >= rc.m_nRight || nY < rc.m_nTop || nY >= rc.m_nBottom)
        return false;
    // The window shows just the part from m_nMapLeft to m_nMapRight. With that part at 32 to 224
    // and a window 200 wide starting at 800, a click at 900 gives 100 * 192 / 200 + 32 = 128.
    const float fX = static_cast<float>((nX - rc.m_nLeft) * (m_nMapRight - m_nMapLeft)) /
                         static_cast<float>(rc.GetWidth()) +
                     static_cast<float>(m_nMapLeft);
    const float fY = static_cast<float>((nY - rc.m_nTop) * (m_nMapBottom - m_nMapTop)) /
                         static_cast<float>(rc.GetHeight()) +
                     static_cast<float>(m_nMapTop);
    return MinimapToWorld(fX, fY, fWorldX, fWorldY);
}

bool COverhead::WorldToMinimapWindow(const CVector3& vPoint, float& fX, float& fY)
{
    fX = 0.0f;
    fY = 0.0f;
    if (!m_bMapLoaded || m_pMapWindow == nullptr)
        return false;
    return WorldToMinimapRect(vPoint, m_pMapWindow->GetScreenRect(), fX, fY);
}

bool COverhead::WorldToMinimapRect(const CVector3& vPoint, const SRect& rc, float& fX, float& fY) const
{
    fX = 0.0f;
    fY = 0.0f;
    float fMapX = 0.0f, fMapY = 0.0f;
    return WorldToMinimap(vPoint, fMapX, fMapY) && MinimapToRect(fMapX, fMapY, rc, fX, fY);
}

bool COverhead::MinimapToRect(float fMapX, float fMapY, const SRect& rc, float& fX, float& fY) const
{
    fX = 0.0f;
    fY = 0.0f;
    // An empty shown part would mean dividing by zero below.
    if (m_nMapRight <= m_nMapLeft || m_nMapBottom <= m_nMapTop)
        return false;
    // The reverse of the sum in MinimapWindowToWorld: with the part 32 to 224 and a rectangle 200
    // wide from 800, pixel 128 gives 96 * 200 / 192 + 800 = 900.
    fX = (fMapX - static_cast<float>(m_nMapLeft)) * static_cast<float>(rc.GetWidth()) /
             static_cast<float>(m_nMapRight - m_nMapLeft) +
         static_cast<float>(rc.m_nLeft);
    fY = (fMapY - static_cast<float>(m_nMapTop)) * static_cast<float>(rc.GetHeight()) /
             static_cast<float>(m_nMapBottom - m_nMapTop) +
         static_cast<float>(rc.m_nTop);
    // Points on the border count as outside. fX and fY are already written when this is false, and
    // DrawMinimapViewFrame relies on that for corners beyond the shown part.
    return static_cast<float>(m_nMapLeft) < fMapX && fMapX < static_cast<float>(m_nMapRight) &&
           static_cast<float>(m_nMapTop) < fMapY && fMapY < static_cast<float>(m_nMapBottom);
}

// Answers from the colour bits, which RefreshMinimap rebuilds, so this tells what is in sight as
// of the last refresh or OpenMap and not what was seen earlier.
bool COverhead::IsRevealed(const CVector3& vPoint) const
{
    float fX = 0.0f, fY = 0.0f;
    int32_t nX = 0, nY = 0;
    return WorldToMinimap(vPoint, fX, fY) && Minimap::PixelOf(fX, fY, nX, nY) &&
           Minimap::IsBitSet(m_abyRevealedColor, nX, nY);
}

bool COverhead::IsRevealedPixel(int32_t nX, int32_t nY) const
{
    // The range is tested before the bit is looked up, so callers may pass pixels off the map.
    return nX >= 0 && nX < Minimap::SIZE && nY >= 0 && nY < Minimap::SIZE &&
           Minimap::IsBitSet(m_abyRevealedColor, nX, nY);
}

// Answers from the black-and-white bits, which add up over the refreshes and are cleared when an
// area is loaded without keeping its reveal.
bool COverhead::IsRevealedBW(const CVector3& vPoint) const
{
    float fX = 0.0f, fY = 0.0f;
    int32_t nX = 0, nY = 0;
    return WorldToMinimap(vPoint, fX, fY) && Minimap::PixelOf(fX, fY, nX, nY) &&
           Minimap::IsBitSet(m_abyRevealedBW, nX, nY);
}

void COverhead::RevealMap(const CVector3& vPoint, float fRadius, const Minimap::SPixels& bw,
                          const Minimap::SPixels& colour)
{
    Minimap::Reveal(m_MapExtent, vPoint.x, vPoint.y, fRadius, bw, m_abyRevealedBW, colour,
                    m_abyRevealedColor);
    NoteColourReveal();
}

namespace
{
// The black-and-white picture's alpha is part of a saved game: the copy follows every reveal.
void KeepBWAlpha(const CLockedMap& bw, std::vector<uint8_t>& aAlpha)
{
    // When the picture cannot be read, the copy keeps its last state. The vector is not resized
    // here and must already hold SIZE * SIZE bytes.
    if (!bw.IsLocked() || aAlpha.size() < static_cast<size_t>(Minimap::SIZE * Minimap::SIZE))
        return;
    for (int32_t nY = 0; nY < Minimap::SIZE; ++nY)
    {
        const uint8_t* pAlpha = bw.AlphaRow(nY);
        // The copy is packed, with no pitch: pixel (x, y) sits at y * SIZE + x, the layout
        // LoadAreaMaps reads back.
        uint8_t* pKept = aAlpha.data() + static_cast<size_t>(nY) * Minimap::SIZE;
        for (int32_t nX = 0; nX < Minimap::SIZE; ++nX)
            pKept[nX] = pAlpha[nX * 4];
    }
}
} // namespace

// The black-and-white part of the opened circle lasts, while the colour part goes at the next
// RefreshMinimap, which starts from an empty colour map.
void COverhead::OpenMap(const CVector3& vPoint, float fRadius)
{
    if (!m_bMapLoaded)
        return;
    const CLockedMap bw(m_sprBWMap.GetTexture());
    const CLockedMap colour(m_sprColorMap.GetTexture());
    RevealMap(vPoint, fRadius, bw.GetPixels(), colour.GetPixels());
    // This reads the locked pixels, so it has to come before bw goes out of scope.
    KeepBWAlpha(bw, m_abyRevealedPicture);
}

void COverhead::LoadAreaMaps(const CArea* pArea, bool bKeepReveal)
{
    // Cleared first so that each early return leaves the minimap switched off. A null area is
    // therefore a way to unload the map.
    m_bMapLoaded = false;
    m_sprColorMap.Release();
    m_sprBWMap.Release();
    const CWorld* pWorld = g_pWorld;
    const CLandscape* pLandscape = pWorld != nullptr ? pWorld->m_pLandscape : nullptr;
    // Both names must lead to pictures inside the data folder before anything else is looked at.
    if (pArea == nullptr || pArea->m_strMapColor.empty() || pArea->m_strMapBW.empty() ||
        !IsPlainRelativeName(pArea->m_strMapColor) || !IsPlainRelativeName(pArea->m_strMapBW) ||
        pLandscape == nullptr)
        return;
    m_MapExtent.m_fWidth = pLandscape->m_fWidth;
    m_MapExtent.m_fHeight = pLandscape->m_fHeight;
    m_MapExtent.m_nRotation = pArea->m_nMapRotated;
    // The map needs both pictures; if the second fails, the first is let go as well.
    if (m_MapExtent.IsEmpty() || !LoadMapPicture(pArea->m_strMapBW, m_sprBWMap) ||
        !LoadMapPicture(pArea->m_strMapColor, m_sprColorMap))
    {
        m_sprColorMap.Release();
        m_sprBWMap.Release();
        return;
    }

    // The part of the pictures that shows the playable map.
    SRect2D rcMap{m_MapExtent.m_fHeight, 0.0f, 0.0f, m_MapExtent.m_fWidth};
    // The landscape's full size is the fallback; a world with an AI map gives its own rectangle.
    if (CAIMap* pAIMap = GetWorldAIMap(const_cast<CWorld*>(pWorld)))
        rcMap = pAIMap->GetMapRect();
    // All four corners are converted because a turned map can make any of them the leftmost or
    // topmost; the smallest and largest results then bound the part whatever the rotation.
    const float afCornersX[4] = {rcMap.left, rcMap.right, rcMap.left, rcMap.right};
    const float afCornersY[4] = {rcMap.top, rcMap.top, rcMap.bottom, rcMap.bottom};
    int32_t anMin[2] = {Minimap::SIZE, Minimap::SIZE}, anMax[2] = {0, 0};
    for (int i = 0; i < 4; ++i)
    {
        float fX = 0.0f, fY = 0.0f;
        WorldToMinimap(CVector3(afCornersX[i], afCornersY[i], 0.0f), fX, fY);
        // SIZE itself is allowed, since the right and bottom edges lie one past the last pixel.
        const int32_t anPoint[2] = {std::clamp(Truncate(fX), 0, Minimap::SIZE),
                                    std::clamp(Truncate(fY), 0, Minimap::SIZE)};
        for (int k = 0; k < 2; ++k)
        {
            anMin[k] = std::min(anMin[k], anPoint[k]);
            anMax[k] = std::max(anMax[k], anPoint[k]);
        }
    }
    m_nMapLeft = anMin[0];
    m_nMapTop = anMin[1];
    m_nMapRight = anMax[0];
    m_nMapBottom = anMax[1];
    // Cut again to the shown part; the texture is held through the cut, which lets the old one go.
    for (CSprite* pSprite : {&m_sprBWMap, &m_sprColorMap})
    {
        IDirect3DTexture9* pTexture = pSprite->GetTexture();
        pTexture->AddRef();
        pSprite->Load(pTexture, m_nMapLeft, m_nMapTop, m_nMapRight, m_nMapBottom);
        pTexture->Release();
    }

    {
        // The block ends the lock before the map is declared loaded.
        const CLockedMap bw(m_sprBWMap.GetTexture());
        // The saved alpha goes back into the picture. m_abyRevealedBW is left as it is here, so it
        // must already agree with that alpha.
        if (bKeepReveal)
        {
            for (int32_t nY = 0; bw.IsLocked() && nY < Minimap::SIZE; ++nY)
                for (int32_t nX = 0; nX < Minimap::SIZE; ++nX)
                    bw.Alpha(nX, nY) = m_abyRevealedPicture[static_cast<size_t>(nY * Minimap::SIZE + nX)];
        }
        else
        {
            // The texture comes from a cache and may still carry the alpha of an earlier reveal.
            // Picture, saved copy and bits are emptied together so that they agree.
            bw.FillAlpha(0);
            std::fill(m_abyRevealedPicture.begin(), m_abyRevealedPicture.end(), 0);
            std::memset(m_abyRevealedBW, 0, sizeof(m_abyRevealedBW));
        }
    }
    // Must be set before PlaceMapWindow, which returns at once while it is false.
    m_bMapLoaded = true;
    PlaceMapWindow();
    // Puts the last reveal far enough back for the next draw to refresh at once: at game time 0
    // the difference is 10, above REFRESH_SECONDS.
    m_dLastRevealTime = -10.0;
}

void COverhead::LoadAreaMapsByName(const std::string& strArea)
{
    // Without a global world a null area is passed, which unloads the present map.
    LoadAreaMaps(g_pGlobalWorld != nullptr ? g_pGlobalWorld->FindAreaByName(strArea) : nullptr);
}

// Called both when an area is loaded and when the window is attached, as either can come first;
// the call that comes too early does nothing.
void COverhead::PlaceMapWindow()
{
    // The cast gives null for a missing window as well as for one of another kind, so one test
    // below covers both.
    auto* pPanel = dynamic_cast<CGUIPanelWindow*>(m_pMapWindow);
    if (!m_bMapLoaded || pPanel == nullptr)
        return;
    const SAnchoredPoint ptLT = GetLayoutPoint("MapWindowLT", SAnchoredPoint::apRIGHT_BOTTOM);
    const SAnchoredPoint ptRB = GetLayoutPoint("MapWindowRB", SAnchoredPoint::apRIGHT_BOTTOM);
    const int32_t anLT[2] = {ptLT.m_nX, ptLT.m_nY}, anRB[2] = {ptRB.m_nX, ptRB.m_nY};
    int32_t anRect[4] = {};
    // The window is fitted to the size of the shown part between the two layout points. If no
    // placing is found, the window keeps its old position.
    if (!Minimap::PlaceWindow(anLT, anRB, m_nMapRight - m_nMapLeft, m_nMapBottom - m_nMapTop, anRect))
        return;
    pPanel->m_ptPos = SAnchoredPoint{anRect[0], anRect[1], SAnchoredPoint::apRIGHT_BOTTOM};
    pPanel->m_ptBottomRight = SAnchoredPoint{anRect[2], anRect[3], SAnchoredPoint::apRIGHT_BOTTOM};
}

bool COverhead::OnMinimapMessage(int32_t nKind, const SGUIMessage& msg)
{
    // Button releases and other kinds of message are left alone.
    if (nKind != GM_BUTTON || msg.m_bDown == 0)
        return false;
    float fX = 0.0f, fY = 0.0f;
    if (!MinimapWindowToWorld(msg.m_nX, msg.m_nY, fX, fY))
        return false;
    if (g_pCamera != nullptr)
        g_pCamera->MoveToMapPoint(fX, fY);
    // A press on the map gives true even when there is no camera to move.
    return true;
}

bool COverhead::IsMapShown() const
{
    return m_bMapLoaded && m_pMainWindow != nullptr && !m_pMainWindow->IsHidden();
}

namespace
{
// Lets a window call back into COverhead after its own drawing. Just a reference is kept, so the
// COverhead must outlive the hook.
class CMinimapDrawHook : public CGUIDrawHook
{
public:
    explicit CMinimapDrawHook(COverhead& overhead) : m_Overhead(overhead) {}
    void operator()(CGUIWindow&) override { m_Overhead.DrawMinimap(); }

private:
    COverhead& m_Overhead;
};

// Hands the window's messages to OnMinimapMessage and returns its answer; the same lifetime rule
// holds as for the drawing hook.
class CMinimapMessageHook : public CGUIMessageHook
{
public:
    explicit CMinimapMessageHook(COverhead& overhead) : m_Overhead(overhead) {}
    bool operator()(int32_t nKind, SGUIMessage& msg) override
    {
        return m_Overhead.OnMinimapMessage(nKind, msg);
    }

private:
    COverhead& m_Overhead;
};
} // namespace

void COverhead::AttachMinimap(CGUIWindow* pMapWindow)
{
    if (pMapWindow == nullptr)
        return;
    pMapWindow->AddPostDrawHook(new CMinimapDrawHook(*this));
    pMapWindow->AddMessageHook(new CMinimapMessageHook(*this));
    // This works on m_pMapWindow, not on the parameter, so that member must be set beforehand for
    // the window to be placed here.
    PlaceMapWindow();
}

// Both pictures stay locked until this returns, so the caller must draw them afterwards, as
// DrawMinimap does.
void COverhead::RefreshMinimap()
{
    const CLockedMap colour(m_sprColorMap.GetTexture());
    const CLockedMap bw(m_sprBWMap.GetTexture());
    // The colour map shows only what is in sight now.
    colour.FillAlpha(0);
    // Bits and alpha change side by side: drawing goes by the alpha, while IsRevealed and the dots
    // go by the bits.
    std::memset(m_abyRevealedColor, 0, sizeof(m_abyRevealedColor));
    if (m_bOpenColorMap)
    {
        colour.FillAlpha(0xFF);
        std::memset(m_abyRevealedColor, 0xFF, sizeof(m_abyRevealedColor));
    }
    // Unlike the colour map, this one is not emptied at a refresh, so what is opened here stays
    // open after the flag is switched off.
    if (m_bOpenBWMap)
    {
        bw.FillAlpha(0xFF);
        std::memset(m_abyRevealedBW, 0xFF, sizeof(m_abyRevealedBW));
    }
    CWorld* pWorld = g_pWorld;
    if (pWorld != nullptr && pWorld->m_pAIRivalManager != nullptr)
    {
        CAIRivalManager& rivals = *pWorld->m_pAIRivalManager;
        std::vector<SPositionSnapshot> aCircles, aAmmunition;
        rivals.GetGeneralProxy().GetVisionSources(GetInputManager(&rivals)->GetLocalPlayer(), aCircles,
                                                  aAmmunition, -1);
        std::vector<SHeroSpells> aHeroes;
        GetInputManager(&rivals)->GetHeroSpells(aHeroes);
        // The spell buttons are brought up to date along with the reveal and so share its pace.
        RefreshSpellButtons(aHeroes, *GetInputManager(&rivals));
        // Whether anything is revealed is noted once, after every circle.
        for (const SPositionSnapshot& circle : aCircles)
            Minimap::Reveal(m_MapExtent, circle.m_fX, circle.m_fY, circle.m_fRadius, bw.GetPixels(),
                            m_abyRevealedBW, colour.GetPixels(), m_abyRevealedColor);
    }
    // Comes after all circles and while bw is still locked, so the saved copy includes this
    // refresh.
    KeepBWAlpha(bw, m_abyRevealedPicture);
    NoteColourReveal();
}

void COverhead::NoteColourReveal()
{
    // Goes over the whole array, which is why RefreshMinimap calls Minimap::Reveal directly for
    // its circles instead of RevealMap.
    m_bAnyRevealed = std::any_of(std::begin(m_abyRevealedColor), std::end(m_abyRevealedColor),
                                 [](uint8_t by) { return by != 0; });
}

void COverhead::DrawMinimap()
{
    // A restored reveal waits here until there is a current area. The flag is cleared before
    // loading, so a failed load is not tried again every frame.
    if (m_bRestoreMapReveal && g_pGlobalWorld != nullptr && g_pGlobalWorld->m_pCurrentArea != nullptr)
    {
        m_bRestoreMapReveal = false;
        LoadAreaMaps(g_pGlobalWorld->m_pCurrentArea, true);
    }
    CGUIManager* pGUI = g_pGUIManager;
    if (!IsMapShown() || pGUI == nullptr || m_pMapWindow == nullptr)
        return;
    const CStateClock* pState = GetRunningState();
    const double dGameTime = pState != nullptr ? pState->GetGameTime() : 0.0;
    // A clock that went back (a new game) refreshes at once too.
    if (dGameTime - m_dLastRevealTime > REFRESH_SECONDS || dGameTime < m_dLastRevealTime)
    {
        RefreshMinimap();
        m_dLastRevealTime = dGameTime;
    }
    const SRect rc = m_pMapWindow->GetScreenClientRect();
    // The colour picture lies on top: where its alpha is 0 the black-and-white one shows through,
    // and where both are 0 neither does.
    pGUI->DrawSpriteStretched(rc, m_sprBWMap, WHITE);
    pGUI->DrawSpriteStretched(rc, m_sprColorMap, WHITE);
    DrawMinimapDots(rc, dGameTime);

    // The cursor's point on the ground, with two shadows below it.
    CVector3 vPoint;
    float fX = 0.0f, fY = 0.0f;
    const CSprite& cursor = m_asprMapIcons[miCURSOR];
    // The order matters: Pick fills vPoint, which the conversion then reads.
    if (g_pCursor != nullptr && !cursor.IsEmpty() &&
        g_pCursor->Pick(&vPoint, nullptr, nullptr, false, true, nullptr) &&
        WorldToMinimapWindow(vPoint, fX, fY))
    {
        const int32_t nHalfW = cursor.m_nWidth / 2, nHalfH = cursor.m_nHeight / 2;
        // The first two are the shadows and the last is the cursor itself, drawn on top. The 0.5
        // in each is for rounding: at fY 100.2 with a half height of 8 the rows are 94, 93 and 92.
        const float afDrop[3] = {2.5f, 1.5f, 0.5f};
        for (int i = 0; i < 3; ++i)
            pGUI->DrawSprite(Truncate(fX - static_cast<float>(nHalfW) + 0.5f),
                             Truncate(fY - static_cast<float>(nHalfH) + afDrop[i]), cursor,
                             i < 2 ? SHADOW_COLOUR : WHITE);
    }

    // The camera, turned as the view is.
    const D3DWrapper* pWrapper = g_pD3DWrapper;
    const CSprite& camera = m_asprMapIcons[miCAMERA];
    if (pWrapper != nullptr && !camera.IsEmpty() && WorldToMinimapWindow(pWrapper->m_vCameraPos, fX, fY))
    {
        // Just the horizontal direction counts. Looking along +y is a heading of 90 degrees, so on
        // a map turned by 90 the picture's angle comes to -90 + 90 = 0.
        const float fHeading = std::atan2(pWrapper->m_vForward.y, pWrapper->m_vForward.x);
        const float fAngle = -fHeading + static_cast<float>(static_cast<uint32_t>(m_MapExtent.m_nRotation)) *
                                             DEGREES_TO_RADIANS;
        for (int nDrop = 3; nDrop >= 1; --nDrop)
            pGUI->DrawSpriteRotated(fX, fY + static_cast<float>(nDrop), fAngle, camera, SHADOW_COLOUR);
        pGUI->DrawSpriteRotated(fX, fY, fAngle, camera, WHITE);
    }

    DrawMinimapViewFrame(rc);

    if (m_pGameOverhead != nullptr)
    {
        // The map marks are drawn outside the 2D mode, which is opened again afterwards only if it
        // was open, so the caller finds it unchanged.
        const bool bOpen = pGUI->Is2DMode();
        if (bOpen)
            pGUI->End2D();
        m_pGameOverhead->DrawMapMarks(IsMapShown());
        if (bOpen)
            pGUI->Begin2D();
    }
}

// Sends a ray through each screen corner to a flat ground level, converts the four points to the
// window and joins them with dots.
void COverhead::DrawMinimapViewFrame(const SRect& rc)
{
    const D3DWrapper* pWrapper = g_pD3DWrapper;
    const CWorld* pWorld = g_pWorld;
    const CSprite& dot = m_asprMapIcons[miIRON];
    if (pWrapper == nullptr || pWorld == nullptr || pWorld->m_pLandscape == nullptr || dot.IsEmpty() ||
        dot.m_nWidth <= 0 || pWrapper->m_nWidth == 0 || pWrapper->m_nHeight == 0 ||
        pWrapper->m_nWidth > MAX_SCREEN_SIDE || pWrapper->m_nHeight > MAX_SCREEN_SIDE ||
        m_pMapWindow == nullptr)
        return;
    const CVector3& vEye = pWrapper->m_vCameraPos;
    const float fFar = std::max(1.0f, pWrapper->GetFarPlane());
    // The ground's level: under the middle of the view, found from the level under the eye.
    const float fWidth = static_cast<float>(pWrapper->m_nWidth),
                fHeight = static_cast<float>(pWrapper->m_nHeight);
    // Taking one level for all corners needs two steps: with the eye over a hill of 40 and the
    // middle of the view in a valley of 10, the corners are cut at 10. Heights below zero count as
    // zero.
    float fGround = std::max(0.0f, pWorld->m_pLandscape->GetHeight(vEye));
    const CVector3 vMiddle =
        GroundPoint(vEye, pWrapper->ScreenToWorldDir(fWidth * 0.5f, fHeight * 0.5f), fGround, fFar);
    fGround = std::max(0.0f, pWorld->m_pLandscape->GetHeight(vMiddle));
    const float afCornersX[4] = {0.0f, fWidth, fWidth, 0.0f}, afCornersY[4] = {0.0f, 0.0f, fHeight, fHeight};
    float afX[4] = {}, afY[4] = {};
    const SRect rcWindow = m_pMapWindow->GetScreenRect();
    for (int i = 0; i < 4; ++i)
    {
        const CVector3 vPoint =
            GroundPoint(vEye, pWrapper->ScreenToWorldDir(afCornersX[i], afCornersY[i]), fGround, fFar);
        // A corner off the shown map still places its line, which the window's rectangle clips.
        WorldToMinimapRect(vPoint, rcWindow, afX[i], afY[i]);
        // Truncate cannot catch a NaN, since std::clamp lets it through, so one bad corner drops
        // the whole frame.
        if (!std::isfinite(afX[i]) || !std::isfinite(afY[i]))
            return;
    }
    // Dots a pixel apart along the four sides, each the white dot's picture shrunk to one pixel.
    std::vector<CGUIManager::SSpriteDraw> aDots;
    const float fScale = 1.0f / static_cast<float>(dot.m_nWidth);
    for (int i = 0; i < 4; ++i)
    {
        const float fX0 = afX[i], fY0 = afY[i], fX1 = afX[(i + 1) % 4], fY1 = afY[(i + 1) % 4];
        // The cap bounds the number of dots, not the reach of the line: a side of 10000 pixels
        // still runs its full length, with 4097 dots about 2.4 pixels apart.
        const float fLength = std::min(std::hypot(fX1 - fX0, fY1 - fY0), MAX_FRAME_SIDE);
        // At least one step keeps the division below valid for a side of no length. A side of
        // 100.7 pixels gets 100 steps and 101 dots, both ends included.
        const int nSteps = std::max(1, static_cast<int>(fLength));
        for (int k = 0; k <= nSteps; ++k)
        {
            const float t = static_cast<float>(k) / static_cast<float>(nSteps);
            CGUIManager::SSpriteDraw draw;
            draw.m_nX = Truncate(fX0 + (fX1 - fX0) * t);
            draw.m_nY = Truncate(fY0 + (fY1 - fY0) * t);
            draw.m_pSprite = &dot;
            draw.m_dwColor = VIEW_FRAME_COLOUR;
            draw.m_fScale = fScale;
            aDots.push_back(draw);
        }
    }
    g_pGUIManager->DrawSprites(aDots.data(), aDots.size(), &rc);
}

// Gathers the entities, finds which ones should blink, then filters and sizes a dot for each.
// DrawMinimap has already checked the GUI manager and the map window, which are used here without
// a test.
void COverhead::DrawMinimapDots(const SRect& rc, double dGameTime)
{
    CGUIManager* pGUI = g_pGUIManager;
    CWorld* pWorld = g_pWorld;
    if (pWorld == nullptr || pWorld->m_pAIRivalManager == nullptr)
        return;
    CAIRivalManager& rivals = *pWorld->m_pAIRivalManager;
    const CGeneralProxy& proxy = rivals.GetGeneralProxy();
    CAIInputManager& input = *GetInputManager(&rivals);
    const int nLocal = input.GetLocalPlayer();
    const bool bClient = IsNetworkGame() && !IsSessionHost();

    // The entities: every player's of every class and the local player's stone and iron sources,
    // each once, in the order met; a client takes the world's entities.
    std::vector<CEntity*> aEntities;
    if (bClient)
        proxy.GetAllEntities(aEntities);
    else
    {
        for (int nPlayer = 0; nPlayer < proxy.GetPlayerCount(); ++nPlayer)
            proxy.GetEntitiesByClass(nPlayer, UNIT_CLASSES, aEntities);
        for (int nKind = 2; nKind <= 3; ++nKind)
            if (const CEntityDataVector* pGroup = proxy.GetGroup(nLocal, nKind))
                for (int i = 0; i < pGroup->GetSize(); ++i)
                    if (CEntity* pSource = pGroup->GetAt(i))
                        aEntities.push_back(pSource);
    }

    // The units that blink: those the hovered resource, people or group window stands for, else the
    // selection.
    std::vector<CEntity*> aHighlighted;
    CGUIWindow* pHovered = g_pCursor != nullptr
                               ? pGUI->GetWindowAt(static_cast<int32_t>(g_pCursor->GetX()),
                                                   static_cast<int32_t>(g_pCursor->GetY()), true)
                               : nullptr;
    bool bChosen = false;
    // The first three windows stand for resource kinds 1 to 3, hence k + 1, and the fourth for the
    // idle workers.
    for (int k = 0; pHovered != nullptr && k < 4 && !bChosen; ++k)
        if (pHovered == m_apResourceFrames[k] || pHovered == m_apResourceButtons[k])
        {
            bChosen = true;
            if (k < 3)
                proxy.GetWorkersGathering(nLocal, k + 1, aHighlighted);
            else
                proxy.GetIdleWorkers(nLocal, aHighlighted);
        }
    for (size_t g = 0; pHovered != nullptr && !bChosen && g < m_aGroupButtons.size(); ++g)
        if (pHovered == m_aGroupButtons[g] || (g < m_aGroupNumbers.size() && pHovered == m_aGroupNumbers[g]))
        {
            bChosen = true;
            const int nGroup = static_cast<int>(g);
            // A button past the last group makes nothing blink, and the selection does not step in
            // for it because bChosen is already set.
            if (nGroup < CAIInputManager::GROUP_COUNT)
                for (int i = 0; i < input.m_aGroups[nGroup].GetSize(); ++i)
                    aHighlighted.push_back(input.m_aGroups[nGroup].GetAt(i));
        }
    // Decided by the hovered window and not by an empty list: hovering a resource that nobody
    // gathers blinks nothing.
    if (!bChosen)
        for (int i = 0; i < input.m_Selection.GetSize(); ++i)
            aHighlighted.push_back(input.m_Selection.GetAt(i));
    // Asked of every own dot: kept by thing id, sorted, so that the frame's lookups need no hash
    // table of their own.
    std::vector<uint32_t> aHighlightedIds;
    aHighlightedIds.reserve(aHighlighted.size());
    for (const CEntity* pEntity : aHighlighted)
        if (pEntity != nullptr)
            aHighlightedIds.push_back(pEntity->m_dwId);
    std::sort(aHighlightedIds.begin(), aHighlightedIds.end());
    // Swings between 1 and 0 with game time: 1 at 0 seconds, 0.5 at 0.125 and 0 at 0.25.
    const float fPulse = static_cast<float>((std::cos(dGameTime * PULSE_RATE) + 1.0) * 0.5);

    // Half the world distance between two neighbouring minimap pixels: the dots' unit.
    float fX0 = 0.0f, fY0 = 0.0f, fX1 = 0.0f, fY1 = 0.0f;
    // Pixels (10, 10) and (10, 11) serve as a sample pair. If they lie 4 world units apart, fUnit
    // is 2; if the conversion yields nothing, it stays 0 and the dots keep scale 1.
    MinimapToWorld(10.0f, 10.0f, fX0, fY0);
    MinimapToWorld(10.0f, 11.0f, fX1, fY1);
    const float fUnit = std::hypot(fX1 - fX0, fY1 - fY0) * 0.5f;

    // The dots in the order met, the highlighted ones after all others; each list is drawn as one
    // batch.
    std::vector<CGUIManager::SSpriteDraw> aNow, aLater;
    aNow.reserve(aEntities.size());
    // The window's place, found once for all the dots.
    const SRect rcWindow = m_pMapWindow->GetScreenRect();
    CSeenEntities seen(aEntities.size());
    for (CEntity* pEntity : aEntities)
    {
        // The null test must come before Insert, for which null means a free slot. Entities with a
        // parent get no dot of their own.
        if (pEntity == nullptr || !seen.Insert(pEntity) || pEntity->IsRemoved() ||
            pEntity->m_pParent != nullptr)
            continue;
        const SUnitDescription* pType = pEntity->GetDescription();
        // A source with nothing left counts as kind 0 and from here on follows the rules for
        // ordinary entities.
        const int32_t nKind =
            pType != nullptr && pEntity->m_wResourceQuantity != 0 ? pType->m_nResourcesIssue : 0;
        // A client's list holds everything in the world, so things that are neither a resource nor
        // owned by a player are dropped here.
        if (bClient && nKind == 0 && pEntity->m_nOwner < 0)
            continue;
        if (pEntity->IsHiddenFromLocalPlayer())
            continue;
        if (nKind == 1)
            continue; // trees are the map's own picture
        // The minimap point once, for both the window's point and the revealed pixel.
        float fMapX = 0.0f, fMapY = 0.0f, fX = 0.0f, fY = 0.0f;
        int32_t nPixelX = 0, nPixelY = 0;
        const bool bOnMap = WorldToMinimap(pEntity->m_vOrigin, fMapX, fMapY);
        const bool bInside = bOnMap && MinimapToRect(fMapX, fMapY, rcWindow, fX, fY);
        // Iron goes by the black-and-white bits and so stays marked once its place has been seen;
        // stone and units need the colour bits, that is, present sight.
        const bool bRevealed =
            bOnMap && Minimap::PixelOf(fMapX, fMapY, nPixelX, nPixelY) &&
            Minimap::IsBitSet(nKind == 3 ? m_abyRevealedBW : m_abyRevealedColor, nPixelX, nPixelY);
        // This sets the alpha of the entity itself, not of its dot. It has to stand before the
        // test below, or entities out of sight would never be given 0.
        if (m_bHideDistantEnemies)
            pEntity->SetAlpha(pEntity->m_nOwner == nLocal || (bInside && bRevealed) ? 1.0f : 0.0f);
        if (!bInside || !bRevealed)
            continue;
        const bool bMobile = pEntity->CanMove();
        const CSprite& sprite = m_asprMapIcons[nKind == 2   ? miSTONE
                                               : nKind == 3 ? miIRON
                                               : bMobile    ? miMOBILE
                                                            : miSTANDING];
        if (sprite.IsEmpty() || sprite.m_nWidth <= 0)
            continue;
        uint32_t dwColour = nKind == 2   ? STONE_COLOUR
                            : nKind == 3 ? IRON_COLOUR
                                         : GetPlayerColor(pEntity->GetPlayerSlot());
        // Radius over the picture's width in units: a radius of 16, a width of 4 and a unit of 2
        // give 16 / 8 = 2. A mobile entity would reach 6 and is held to 3 below.
        float fScale =
            fUnit > 0.0f ? pEntity->GetRadius() / (static_cast<float>(sprite.m_nWidth) * fUnit) : 1.0f;
        if (bMobile)
            fScale *= 3.0f;
        // Finiteness is tested first because std::clamp would pass a NaN on.
        fScale = std::isfinite(fScale) ? std::clamp(fScale, 1.0f, 3.0f) : 1.0f;
        CGUIManager::SSpriteDraw dot;
        // Centres the scaled picture on the point: at fX 100, a width of 4 and scale 2, the left
        // edge is 100 - 4 + 0.5, cut to 96.
        dot.m_nX = Truncate(fX - static_cast<float>(sprite.m_nWidth) * fScale * 0.5f + 0.5f);
        dot.m_nY = Truncate(fY - static_cast<float>(sprite.m_nHeight) * fScale * 0.5f + 0.5f);
        dot.m_pSprite = &sprite;
        dot.m_dwColor = dwColour;
        dot.m_fScale = fScale;
        if (nKind == 0 && pEntity->m_nOwner == nLocal &&
            std::binary_search(aHighlightedIds.begin(), aHighlightedIds.end(), pEntity->m_dwId))
        {
            // The pulse of 0 to 1 is mapped to a factor of 0.5 to 1, so a blinking dot dims to
            // half and never vanishes.
            dot.m_dwColor = Pulsed(dwColour, (fPulse + 1.0f) * 0.5f);
            aLater.push_back(dot);
            continue;
        }
        aNow.push_back(dot);
    }
    // Both batches are clipped to rc, so a dot near the border does not spill out of the window.
    pGUI->DrawSprites(aNow.data(), aNow.size(), &rc);
    pGUI->DrawSprites(aLater.data(), aLater.size(), &rc);
}

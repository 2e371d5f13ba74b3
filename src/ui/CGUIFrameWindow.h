#pragma once

#include "ui/CGUIWindow.h"
#include "ui/CSprite.h"

// A resizable frame of nine pictures: four corners, four edges and a centre, the edges and the
// centre repeated in whole tiles. Its client area is centred inside it; FitToSize chooses the tile
// counts for a content of a given size. Edge tiles are expected to be as long as the centre tile in
// their direction.
class CGUIFrameWindow : public CGUIWindow
{
public:
    enum EPiece : int32_t
    {
        fpTOP_LEFT,
        fpTOP,
        fpTOP_RIGHT,
        fpLEFT,
        fpCENTER,
        fpRIGHT,
        fpBOTTOM_LEFT,
        fpBOTTOM,
        fpBOTTOM_RIGHT,
        PIECES,
    };

    // The nine pieces of "Overhead\tooltip.tga", the frame of the tooltips and the message box; or
    // cut from that picture already loaded.
    static constexpr const char* TOOLTIP_PICTURE = "Overhead\\tooltip.tga";
    static void LoadTooltipPieces(CSprite aSprites[PIECES]);
    static void CutTooltipPieces(IDirect3DTexture9* pTexture, CSprite aSprites[PIECES]);

    // The nine pictures in the order of EPiece.
    void Create(CGUIWindow* pParent, const SAnchoredPoint& ptPos, const CSprite aSprites[PIECES]);
    // Space between the content and the border tiles; negative margins let the content reach into
    // the border.
    void SetMargins(int32_t nLeft, int32_t nRight, int32_t nTop, int32_t nBottom);
    // Tile counts and client offsets for a content of that size, centred. A centre tile of size 0
    // gives no tiles in that direction.
    void FitToSize(int32_t nWidth, int32_t nHeight);
    // The frame's size: corners plus whole tiles.
    int32_t GetFrameWidth() const;
    int32_t GetFrameHeight() const;

    void Draw() override;
    void GetRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight) override;
    void GetClientRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight) override;
    int32_t GetType() const override { return GWT_FRAME; }

    CSprite m_aSprites[PIECES];
    int32_t m_nColumns = 0;
    int32_t m_nRows = 0;
    int32_t m_nInsetLeft = 0; // the margins negated
    int32_t m_nInsetTop = 0;
    int32_t m_nInsetRight = 0;
    int32_t m_nInsetBottom = 0;
    int32_t m_nClientX = 0; // from the frame's edges to its client area
    int32_t m_nClientY = 0;
    bool m_bStayVisible = false; // a scroll window never hides this frame
};

/*
 * Builds a frame around a content of given size from nine sprites, repeating the centre and the
 * edges in whole tiles. Create copies in the pieces and SetMargins stores the margins negated;
 * FitToSize then turns a content size into tile counts and client offsets. The rectangle methods
 * and Draw work from those stored values, so margins have to be set before FitToSize, and changing
 * them or the sprites calls for another FitToSize.
 */
#include "ui/CGUIFrameWindow.h"

#include "ui/CGUIManager.h"
#include "ui/UIServices.h"

namespace
{
// Whole tiles of nTile pixels that cover nLength; none for a length of 0 or less or a tile of 0.
int32_t CountTiles(int32_t nLength, int32_t nTile)
{
    if (nLength <= 0 || nTile <= 0)
        return 0;
    // Rounds up so that the tiles never fall short of the length: 120 pixels with tiles of 54 give
    // 173 / 54 = 3 tiles.
    return (nLength + nTile - 1) / nTile;
}

// The nine pieces of the tooltip picture, in the order of EPiece.
constexpr int32_t TOOLTIP_PIECES[CGUIFrameWindow::PIECES][4] = {
    {0, 0, 37, 29},    {37, 0, 91, 29}, {91, 0, 128, 29}, {0, 29, 37, 35},   {37, 29, 91, 35},
    {91, 29, 128, 35}, {0, 35, 37, 64}, {37, 35, 91, 64}, {91, 35, 128, 64},
};
} // namespace

void CGUIFrameWindow::LoadTooltipPieces(CSprite aSprites[PIECES])
{
    // The picture is loaded once and the nine pieces are all cut from its one texture, which lets
    // neighbouring pieces share it.
    CSprite picture;
    picture.Load(TOOLTIP_PICTURE, 0, 0, 0, 0);
    CutTooltipPieces(picture.GetTexture(), aSprites);
}

void CGUIFrameWindow::CutTooltipPieces(IDirect3DTexture9* pTexture, CSprite aSprites[PIECES])
{
    for (int32_t i = 0; i < PIECES; ++i)
        aSprites[i].Load(pTexture, TOOLTIP_PIECES[i][0], TOOLTIP_PIECES[i][1], TOOLTIP_PIECES[i][2],
                         TOOLTIP_PIECES[i][3]);
}

void CGUIFrameWindow::Create(CGUIWindow* pParent, const SAnchoredPoint& ptPos, const CSprite aSprites[PIECES])
{
    Attach(pParent, ptPos);
    for (int i = 0; i < PIECES; ++i)
        m_aSprites[i].Assign(aSprites[i]);
}

void CGUIFrameWindow::SetMargins(int32_t nLeft, int32_t nRight, int32_t nTop, int32_t nBottom)
{
    // Kept negated, so subtracting an inset in FitToSize adds the margin to the length to be
    // covered.
    m_nInsetLeft = -nLeft;
    m_nInsetRight = -nRight;
    m_nInsetTop = -nTop;
    m_nInsetBottom = -nBottom;
}

void CGUIFrameWindow::FitToSize(int32_t nWidth, int32_t nHeight)
{
    const CSprite& center = m_aSprites[fpCENTER];
    m_nColumns = CountTiles(nWidth - m_nInsetRight - m_nInsetLeft, center.m_nWidth);
    m_nRows = CountTiles(nHeight - m_nInsetBottom - m_nInsetTop, center.m_nHeight);
    // The offset is the corner plus the margin plus half of what the rounding up left over. With
    // corners of 37, a centre of 54, margins of 10 and a content of 100: 3 columns, 37 + 10 + (162
    // - 20 - 100) / 2 = 68. The frame is 236 wide, and 236 - 2 * 68 gives back 100.
    m_nClientX = m_aSprites[fpTOP_LEFT].m_nWidth - m_nInsetLeft +
                 (m_nColumns * center.m_nWidth + m_nInsetLeft + m_nInsetRight - nWidth) / 2;
    m_nClientY = m_aSprites[fpTOP_LEFT].m_nHeight - m_nInsetTop +
                 (m_nRows * center.m_nHeight + m_nInsetTop + m_nInsetBottom - nHeight) / 2;
}

int32_t CGUIFrameWindow::GetFrameWidth() const
{
    // Before the first FitToSize the tile counts are 0 and this is just the two corners.
    return m_aSprites[fpTOP_LEFT].m_nWidth + m_nColumns * m_aSprites[fpCENTER].m_nWidth +
           m_aSprites[fpTOP_RIGHT].m_nWidth;
}

int32_t CGUIFrameWindow::GetFrameHeight() const
{
    return m_aSprites[fpTOP_LEFT].m_nHeight + m_nRows * m_aSprites[fpCENTER].m_nHeight +
           m_aSprites[fpBOTTOM_LEFT].m_nHeight;
}

void CGUIFrameWindow::GetRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight)
{
    ptTopLeft = m_ptPos;
    // Both corners keep the window's anchor, so the two points can be subtracted without resolving
    // the anchor first.
    ptBottomRight =
        SAnchoredPoint{m_ptPos.m_nX + GetFrameWidth(), m_ptPos.m_nY + GetFrameHeight(), m_ptPos.m_nAnchor};
}

void CGUIFrameWindow::GetClientRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight)
{
    GetRect(ptTopLeft, ptBottomRight);
    ptTopLeft.m_nX += m_nClientX;
    ptTopLeft.m_nY += m_nClientY;
    // The same offset is taken off the right and bottom as off the left and top.
    ptBottomRight.m_nX -= m_nClientX;
    ptBottomRight.m_nY -= m_nClientY;
}

void CGUIFrameWindow::Draw()
{
    CGUIManager* pManager = g_pGUIManager;
    if (pManager == nullptr)
        return;
    // Only the position is taken from the screen rectangle; the extent follows from the tile
    // counts.
    const SRect rc = GetScreenRect();
    const int32_t x = rc.m_nLeft;
    const int32_t y = rc.m_nTop;
    const int32_t nTileW = m_aSprites[fpCENTER].m_nWidth;
    const int32_t nTileH = m_aSprites[fpCENTER].m_nHeight;
    const int32_t nLeftW = m_aSprites[fpTOP_LEFT].m_nWidth;
    const int32_t nTopH = m_aSprites[fpTOP_LEFT].m_nHeight;
    // The right pieces and the bottom pieces start where the last whole tile ends. The left and
    // top corners thus set the border thickness for their whole side.
    const int32_t nRightX = x + nLeftW + m_nColumns * nTileW;
    const int32_t nBottomY = y + nTopH + m_nRows * nTileH;
    pManager->DrawSprite(x, y, m_aSprites[fpTOP_LEFT], m_dwColor);
    pManager->DrawSprite(nRightX, y, m_aSprites[fpTOP_RIGHT], m_dwColor);
    pManager->DrawSprite(x, nBottomY, m_aSprites[fpBOTTOM_LEFT], m_dwColor);
    pManager->DrawSprite(nRightX, nBottomY, m_aSprites[fpBOTTOM_RIGHT], m_dwColor);
    for (int32_t i = 0; i < m_nColumns; ++i)
    {
        const int32_t nTileX = x + nLeftW + i * nTileW;
        pManager->DrawSprite(nTileX, y, m_aSprites[fpTOP], m_dwColor);
        pManager->DrawSprite(nTileX, nBottomY, m_aSprites[fpBOTTOM], m_dwColor);
        for (int32_t j = 0; j < m_nRows; ++j)
            pManager->DrawSprite(nTileX, y + nTopH + j * nTileH, m_aSprites[fpCENTER], m_dwColor);
    }
    // The side edges depend on the row alone, hence a loop of their own: inside the column loop
    // they would be drawn once per column, and translucent ones would blend over themselves.
    for (int32_t j = 0; j < m_nRows; ++j)
    {
        pManager->DrawSprite(x, y + nTopH + j * nTileH, m_aSprites[fpLEFT], m_dwColor);
        pManager->DrawSprite(nRightX, y + nTopH + j * nTileH, m_aSprites[fpRIGHT], m_dwColor);
    }
}

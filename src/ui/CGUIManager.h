#pragma once

// The interface toolkit: the interface manager and its two-dimensional drawing, sprites, fonts and
// text layout, the window tree, and the menus. It may use the folders below it.

#include "render/DeviceListeners.h"
#include "ui/CGUIFont.h"
#include "ui/CSprite.h"
#include "ui/MessageBoxFlags.h"
#include "ui/SRect.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CGUIDesktopWindow;
class CGUIMessageBox;
class CGUIWindow;
struct SGUIMessage;
class IDirect3DDevice9;
class IDirect3DIndexBuffer9;
class IDirect3DTexture9;
class IDirect3DVertexBuffer9;

// The pre-transformed vertex of all two-dimensional drawing (GUI_VERTEX_FVF, 28 bytes).
struct SGUIVertex
{
    float m_fX; // screen pixels
    float m_fY;
    float m_fZ;   // always 0
    float m_fRhw; // always 1
    uint32_t m_dwColor;
    float m_fU;
    float m_fV;
};
static_assert(sizeof(SGUIVertex) == 28, "the vertex buffer's stride");

// D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1.
constexpr uint32_t GUI_VERTEX_FVF = 0x144;

// Alignment modes of a text block.
enum EGUITextMode : int32_t
{
    gtmLEFT = 0,
    gtmRIGHT = 1,
    gtmCENTER = 2,
    gtmJUSTIFY = 3, // every wrapped line but a paragraph's last is justified; first lines indented
};

// Sees every vertex lock and every draw of the interface manager (tests and benchmarks count them).
class IGUIDrawObserver
{
public:
    virtual void OnLock(uint32_t nFirst, uint32_t nCount, uint32_t dwFlags) = 0;
    // The quads as written (four vertices each), just before they are drawn from vertex nFirst.
    virtual void OnDraw(IDirect3DTexture9* pTexture, uint32_t nFirst, const SGUIVertex* pVertices,
                        uint32_t nQuads) = 0;

protected:
    ~IGUIDrawObserver() = default;
};

// The one object that draws everything two-dimensional: sprites, text and the window tree. Drawing
// goes straight to the wrapper's device between Begin2D and End2D; every sprite, every run of a
// sprite batch and every text line is one locked range of a shared dynamic vertex buffer (a ring:
// no-overwrite locks, a discard when a lock would run past its end) and one indexed draw of a
// static buffer of quads. Both buffers live in the default pool: the wrapper releases them before a
// device reset and has them made again after it, and counts them in m_nDeviceBuffers. Without a
// wrapper or its device nothing is drawn.
//
// Main thread only.
class CGUIManager
{
public:
    static constexpr uint32_t MAX_VERTICES = 4096;
    static constexpr uint32_t MAX_QUADS = MAX_VERTICES / 4;
    // One text run draws at most this many glyphs a batch; longer runs take several batches.
    static constexpr uint32_t MAX_GLYPHS_PER_DRAW = MAX_QUADS;
    // The line buffer of a text block; text beyond it on one line is cut.
    static constexpr uint32_t MAX_WRAP_LINE = 10000;

    // The six interface fonts, in the order of m_aFonts.
    enum EFont : int32_t
    {
        gfUI = 0,
        gfUI_SMALL = 1,
        gfUI_SMALL_NUMBERS = 2,
        gfMENU_HIGHLIGHTED = 3,
        gfMENU = 4,
        gfUI_MEDIUM_NUMBERS = 5,
        FONT_COUNT = 6,
    };
    // The fonts' names, by EFont.
    static const char* const s_apszFontNames[FONT_COUNT];

    CGUIManager();
    ~CGUIManager();
    CGUIManager(const CGUIManager&) = delete;
    CGUIManager& operator=(const CGUIManager&) = delete;

    // Makes the buffers and loads the six fonts from "Data\Misc\Fonts.dat", then
    // "Data\Misc\Fonts_Unicode.dat", in the language of GetLanguage.
    void Init();
    // Loads the six fonts from documents already open, searched in order (tests and benchmarks).
    void LoadFonts(const CTextTreeNode* const* apDocuments, int32_t nDocuments, std::string_view strLanguage);
    // One font (EFont) by its name; a font not found is left empty.
    void LoadFont(int32_t nFont, const CTextTreeNode* const* apDocuments, int32_t nDocuments,
                  std::string_view strLanguage);
    // Make or release the two default-pool buffers; each counts in the wrapper's m_nDeviceBuffers.
    void CreateBuffers();
    void ReleaseBuffers();
    bool HasBuffers() const { return m_pVertexBuffer != nullptr && m_pIndexBuffer != nullptr; }

    // Enter and leave two-dimensional drawing: alpha blending and testing (off in wireframe), no
    // depth, no fog, point filtering, the vertex format and both buffers bound.
    void Begin2D();
    void End2D();
    bool Is2DMode() const { return m_b2DMode; }

    // Locks nCount (1 to MAX_VERTICES) vertices of the ring: behind the ones used with a
    // no-overwrite lock when they fit, else from vertex 0 with a discard. *pnFirst receives the first
    // vertex's index. Null (nothing locked) for a bad count or without buffers.
    SGUIVertex* LockVertices(uint32_t nCount, uint32_t* pnFirst);
    // Vertices written since the last discard.
    uint32_t GetVerticesUsed() const { return m_nVerticesUsed; }

    // The sprite's top-left at the point, at its pixel size times fScale (each side truncated). With
    // a clip rectangle the quad is cut to it and its texture rectangle in proportion.
    void DrawSprite(int32_t nX, int32_t nY, const CSprite& sprite, uint32_t dwColor,
                    const SRect* pClip = nullptr, float fScale = 1.0f);
    // One sprite of DrawSprites: DrawSprite's point, sprite, colour and scale.
    struct SSpriteDraw
    {
        int32_t m_nX = 0, m_nY = 0;
        const CSprite* m_pSprite = nullptr;
        uint32_t m_dwColor = 0;
        float m_fScale = 1.0f;
    };
    // Each sprite in order as DrawSprite draws it with the clip rectangle; a run of sprites of one
    // texture goes out as one locked range and one draw, so that thousands of small pictures (the
    // minimap's dots) cost a draw a run instead of one each.
    void DrawSprites(const SSpriteDraw* pDraws, size_t nCount, const SRect* pClip);
    // At its pixel size at a sub-pixel position, filtered.
    void DrawSpriteSmooth(float fX, float fY, const CSprite& sprite, uint32_t dwColor);
    // Stretched over the rectangle, filtered.
    void DrawSpriteStretched(const SRect& rcScreen, const CSprite& sprite, uint32_t dwColor);
    // The pixel rectangle (fX0, fY0)-(fX1, fY1) of the sprite at (fX + fX0, fY + fY0), filtered; corner
    // colours bottom-left, bottom-right, top-right, top-left.
    void DrawSpritePart(float fX, float fY, float fX0, float fY0, float fX1, float fY1, const CSprite& sprite,
                        const uint32_t adwColors[4]);
    // At its pixel size centred on the point, rotated by fAngle radians.
    void DrawSpriteRotated(float fX, float fY, float fAngle, const CSprite& sprite, uint32_t dwColor);

    // One run of text from the point, glyphs hanging from the pen's y (which starts half a line
    // distance down). With nJustifyWidth the spare width is spread over the spaces and the other
    // glyphs. Colour blocks change the colour unless bIgnoreColors; pdwColor (when given) is the
    // colour to start with and receives the colour at the end. Runs longer than
    // MAX_GLYPHS_PER_DRAW glyphs are drawn in several batches.
    void DrawTextLine(int32_t nX, int32_t nY, std::u16string_view strText, const CGUIFont& font,
                      uint32_t dwColor, int32_t nJustifyWidth = 0, bool bIgnoreColors = false,
                      uint32_t* pdwColor = nullptr);
    // Breaks the text into lines no wider than the rectangle and draws them in the mode (EGUITextMode;
    // control codes switch it). With pnHeight nothing is drawn and the block's height is written;
    // pLines (when given) receives each line's span of the text. A line is cut at its last space or
    // after its last hyphen; only a word wider than the whole line (or, in the languages written
    // without spaces, a short tail of the line) is cut between two of its characters.
    void DrawWrappedText(const SRect& rcScreen, std::u16string_view strText, const CGUIFont& font,
                         uint32_t dwColor, int32_t nMode, int32_t* pnHeight = nullptr,
                         bool bIgnoreColors = false, std::vector<SGUITextSpan>* pLines = nullptr);
    // A justified block; with bOutline eight black copies around it first (colour codes ignored),
    // else with bShadow one black copy one pixel down and right.
    void DrawText(const SRect& rcScreen, std::u16string_view strText, const CGUIFont& font, uint32_t dwColor,
                  bool bShadow = false, bool bOutline = false, bool bIgnoreColors = false);
    // The unwrapped text centred both ways in the rectangle; a text wider than the rectangle is
    // broken into centred lines within it (DrawWideTextCentered).
    void DrawTextCentered(const SRect& rcScreen, std::u16string_view strText, const CGUIFont& font,
                          uint32_t dwColor, bool bShadow = false, bool bOutline = false,
                          bool bIgnoreColors = false);
    // Centred vertically; horizontally too unless the text starts with code 7 (gtcCENTER): such a text
    // centres its own lines within the whole width.
    void DrawTextCenteredOrLeft(const SRect& rcScreen, std::u16string_view strText, const CGUIFont& font,
                                uint32_t dwColor, bool bShadow = false, bool bOutline = false,
                                bool bIgnoreColors = false);

    // When the text is wider than the rectangle: broken into lines within it, each centred, the
    // block centred vertically, and true; else nothing drawn and false.
    bool DrawWideTextCentered(const SRect& rcScreen, std::u16string_view strText, const CGUIFont& font,
                              uint32_t dwColor, bool bShadow, bool bOutline, bool bIgnoreColors);

    // "Default.tga" with an empty rectangle.
    void GetDefaultSprite(CSprite& sprite);
    // The setting "Language" (default "Russian").
    static std::string GetLanguage();
    // The line-breaking tolerance of the text table's language: the share of a line that may move to
    // the next one to cut it at a space. 0.05 for "Japanese" and "Chinese", whose text has few spaces
    // and may break between any two characters; else 1, so that words are never cut while the line
    // holds a space or a hyphen.
    static float GetBreakTolerance(std::string_view strLanguage);

    CGUIFont& GetFont(int32_t nFont) { return m_aFonts[nFont]; }
    const CGUIFont& GetFont(int32_t nFont) const { return m_aFonts[nFont]; }
    // The font of that name (any letter case), or null.
    CGUIFont* FindFont(std::string_view strName);

    // Null to stop observing.
    void SetDrawObserver(IGUIDrawObserver* pObserver) { m_pObserver = pObserver; }

    // Window tree
    // Makes the root window and registers the test scene's console command (Init); destroys the
    // scene and the tree and lets go of the deferred windows (the destructor).
    void InitWindows();
    void ReleaseWindows();
    // Per frame: the cursor's position to the tree as a mouse move and every window's update with
    // the running state's frame time; then, between Begin2D and End2D, the tree and the deferred
    // windows drawn (RenderTree alone draws without the bracket).
    void Update();
    void Render();
    void RenderTree();
    // Holds a reference to the window and draws it with its children after the tree, in the order
    // of deferral; windows deferred while these draw follow in the same frame.
    void DeferRender(CGUIWindow* pWindow);
    // Hands the message to the root's dispatch; true when a window handled it.
    bool SendMessage(int32_t nKind, SGUIMessage& msg);
    // The topmost window that claims the point in a hit test, or null (an exact test over no
    // window finds nothing: the root claims only tests that are not exact).
    CGUIWindow* GetWindowAt(int32_t nX, int32_t nY, bool bExact);

    CGUIDesktopWindow* m_pDesktop = nullptr; // one reference
    std::vector<CGUIWindow*> m_vecDeferred;  // one reference each
    // End of Window tree

    // Message box (CGUIManager_MessageBox.cpp)
    // Opens the one message box over the root (texts already localized; the title may be empty),
    // with the buttons and placement of the flags (EMessageBoxFlags). While a box is open another
    // request is dropped and nothing changes.
    void ShowMessageBox(std::u16string_view strTitle, std::u16string_view strText, uint32_t dwFlags,
                        PFNMessageBoxCallback pfnCallback = nullptr, intptr_t nUser = 0);
    // Destroys the open box and lets its reference go, then has the mission scripts raise
    // "MessageBoxClosedImmediate" and "MessageBoxClosed". Nothing, and no event, without a box.
    void CloseMessageBox();
    CGUIMessageBox* m_pMessageBox = nullptr; // one reference
    // The message box's pictures (EMessageBoxPicture): loaded with the first box and kept until the
    // tree goes, so that a box opens without looking for files. Its texture only; no cut.
    enum EMessageBoxPicture : int32_t
    {
        mbpFRAME = 0,
        mbpYES = 1,
        mbpNO = 2,
        MESSAGE_BOX_PICTURES = 3,
    };
    const CSprite& GetMessageBoxPicture(int32_t nPicture);
    // End of Message box

private:
    // Unlocks the vertices locked at nFirst (nLocked of them), gives the unused ones back to the
    // ring, and draws the nQuads quads written with the texture.
    void UnlockAndDraw(IDirect3DTexture9* pTexture, SGUIVertex* pVertices, uint32_t nFirst, uint32_t nLocked,
                       uint32_t nQuads);
    // One quad of an axis-aligned picture: locked, written and drawn.
    void DrawQuad(IDirect3DTexture9* pTexture, float fX0, float fY0, float fX1, float fY1, float fU1,
                  float fV1, float fU2, float fV2, uint32_t dwColor);
    void SetFilter(uint32_t dwFilter);
    IDirect3DDevice9* GetDevice() const;
    // DrawSprite's quad: its corners and texture rectangle; false when it draws nothing.
    struct SSpriteQuad
    {
        float m_fX0, m_fY0, m_fX1, m_fY1, m_fU1, m_fV1, m_fU2, m_fV2;
    };
    static bool MakeSpriteQuad(int32_t nX, int32_t nY, const CSprite& sprite, const SRect* pClip,
                               float fScale, SSpriteQuad& quad);
    // One quad's four vertices: bottom-left, bottom-right, top-right, top-left.
    static void WriteQuad(SGUIVertex* p, float fX0, float fY0, float fX1, float fY1, float fU1, float fV1,
                          float fU2, float fV2, uint32_t dwColor);
    // The shadow and outline rules of DrawText around one DrawWrappedText in the mode.
    void DrawTextBlock(const SRect& rcScreen, std::u16string_view strText, const CGUIFont& font,
                       uint32_t dwColor, int32_t nMode, bool bShadow, bool bOutline, bool bIgnoreColors);
    // Whether the text laid out left in the rectangle's width breaks nowhere but where it breaks
    // itself: a justified block that does is drawn left.
    bool FitsWithoutBreaks(const SRect& rcScreen, std::u16string_view strText, const CGUIFont& font,
                           bool bIgnoreColors);

    CSprite m_aMessageBoxPictures[MESSAGE_BOX_PICTURES];
    bool m_b2DMode = false;
    IDirect3DIndexBuffer9* m_pIndexBuffer = nullptr;
    IDirect3DVertexBuffer9* m_pVertexBuffer = nullptr;
    uint32_t m_nVerticesUsed = 0;
    CGUIFont m_aFonts[FONT_COUNT];
    IGUIDrawObserver* m_pObserver = nullptr;
    CDeviceListener m_DeviceListener{
        dlrINTERFACE, "CGUIManager",
        ReleaseAndRecreate(this, &CGUIManager::ReleaseBuffers, &CGUIManager::CreateBuffers)};
};

#pragma once

#include "ui/CGUIWindow.h"

#include <string>

class CGUIFont;

// A window showing a text in one of the manager's fonts, as a justified block (a text that fits
// on its lines is drawn left-aligned). Its size is the text's: measured as it is, or, with a wrap
// width, that width by the wrapped block's height; a shadow or an outline adds 2 pixels each way.
class CGUIStaticTextWindow : public CGUIWindow
{
public:
    // SetTextFormat's results are cut to this many characters.
    static constexpr size_t MAX_FORMATTED = 10000;

    void Create(CGUIWindow* pParent, const SAnchoredPoint& ptPos, const std::u16string& strText,
                const CGUIFont* pFont);

    virtual void SetText(const std::u16string& strText);
    virtual std::u16string GetText() const { return m_strText; }
    // The text held, without a copy.
    const std::u16string& GetTextRef() const { return m_strText; }
    // printf-style with the wide formatter of platform/TextCodePage.h ("%ls" for const char16_t*);
    // the result is cut at MAX_FORMATTED characters.
    void SetTextFormat(const char16_t* pszFormat, ...);
    // 0: no wrapping.
    void SetWrapWidth(int32_t nWidth);
    int32_t GetWrapWidth() const { return m_nWrapWidth; }
    void SetFont(const CGUIFont* pFont);
    const CGUIFont* GetFont() const { return m_pFont; }

    void Draw() override;
    void GetRect(SAnchoredPoint& ptTopLeft, SAnchoredPoint& ptBottomRight) override;
    int32_t GetType() const override { return GWT_STATIC_TEXT; }

    bool m_bShadow = false;
    bool m_bOutline = false;

private:
    // The text's own size, measured again only after the text, the font or the wrap width changed.
    void GetTextSize(int32_t& nWidth, int32_t& nHeight);

    std::u16string m_strText;
    const CGUIFont* m_pFont = nullptr;
    int32_t m_nWrapWidth = 0;
    bool m_bSizeKnown = false;
    int32_t m_nTextWidth = 0;
    int32_t m_nTextHeight = 0;
};

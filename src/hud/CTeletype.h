#pragma once

#include "ui/CGUIStaticTextWindow.h"

#include <string>
#include <vector>

// The ticker of the mission scripts: lines of news ("Speaker: text") in the top-left corner of the
// screen, the newest last, each gone after its time on the interface's clock; at most MAX_LINES
// stand, the oldest giving way. Main thread only.
class CTeletype : public CGUIStaticTextWindow
{
public:
    static constexpr size_t MAX_LINES = 6;

    void Create(CGUIWindow* pParent, const CGUIFont* pFont);
    void AddLine(const std::u16string& strText, const std::string& strSpeaker, float fSeconds);
    size_t GetLineCount() const { return m_aLines.size(); }

    void Update(float fSeconds) override;

private:
    struct SLine
    {
        std::u16string m_strText;
        float m_fLeft;
    };
    void Compose();

    std::vector<SLine> m_aLines;
};

/*
 * Creation calls go through Add, which allocates a record, and Handle, which passes its address
 * off as a CGUIWindow pointer; later calls turn that pointer back into the record with Of. No real
 * window exists behind a handle, so nothing may dereference it as one. The methods never erase a
 * record, so a test can still read a window's state after it was destroyed or released. Boxes and
 * ticker lines are appended in call order to public vectors.
 */
#pragma once

// An interface for the scripts' screens that records what it is asked: windows by kind, boxes and
// ticker lines. The script and campaign tests put it in the door's place.

#include "script/ScriptScreens.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// What the recording interface keeps of a window.
struct SFakeWindow
{
    int32_t m_nType = 0; // 4 picture, 5 text, 10 bar
    std::string m_strTexture;
    std::u16string m_strText;
    int32_t m_nX = 0, m_nY = 0;
    bool m_bStretch = false;
    // Negative means that no fade was asked for, which keeps a fade of 0 seconds distinguishable.
    double m_dFadeIn = -1.0, m_dFadeOut = -1.0;
    float m_fProgress = 0.0f;
    bool m_bDestroyed = false;
    // Starts with one reference for the creator: one release gives 0, and a second would show as
    // -1.
    int32_t m_nRefs = 1;
};

class CRecordingScreens : public IScriptScreens
{
public:
    // Accepts only handles made by this class and still owned by it; the pointer is not checked,
    // so null must not be passed.
    static SFakeWindow& Of(CGUIWindow* pWindow) { return *reinterpret_cast<SFakeWindow*>(pWindow); }

    void GetScreenSize(int32_t& nWidth, int32_t& nHeight) override
    {
        nWidth = 1024;
        nHeight = 768;
    }
    CGUIWindow* CreateStaticSprite(int32_t x, int32_t y, const char* pszTexture, int32_t, int32_t, int32_t,
                                   int32_t, bool bStretch) override
    {
        SFakeWindow& window = Add(4);
        window.m_nX = x;
        window.m_nY = y;
        // Copied into a std::string, so the name must not be null.
        window.m_strTexture = pszTexture;
        window.m_bStretch = bStretch;
        return Handle(window);
    }
    CGUIWindow* CreateStaticText(int32_t x, int32_t y, const std::u16string& strText, int32_t, bool,
                                 bool) override
    {
        SFakeWindow& window = Add(5);
        window.m_nX = x;
        window.m_nY = y;
        window.m_strText = strText;
        return Handle(window);
    }
    void MeasureText(const std::u16string& strText, int32_t, int32_t& nWidth, int32_t& nHeight) override
    {
        // Fixed metrics make layouts predictable without a font: "Hello" measures 50 by 21, an
        // empty text 0 by 21. Size counts UTF-16 units, so a surrogate pair adds 20.
        nWidth = static_cast<int32_t>(strText.size()) * 10;
        nHeight = 21;
    }
    CGUIWindow* CreateProgressBar(int32_t x, int32_t y, const char* pszTexture, int32_t, int32_t) override
    {
        SFakeWindow& window = Add(10);
        window.m_nX = x;
        window.m_nY = y;
        window.m_strTexture = pszTexture;
        return Handle(window);
    }
    float GetProgress(CGUIWindow* pWindow) override { return Of(pWindow).m_fProgress; }
    void SetProgress(CGUIWindow* pWindow, float fValue) override { Of(pWindow).m_fProgress = fValue; }
    void FadeIn(CGUIWindow* pWindow, double dSeconds) override { Of(pWindow).m_dFadeIn = dSeconds; }
    void FadeOut(CGUIWindow* pWindow, double dSeconds) override { Of(pWindow).m_dFadeOut = dSeconds; }
    int32_t GetWindowType(CGUIWindow* pWindow) override { return Of(pWindow).m_nType; }
    void DestroyWindow(CGUIWindow* pWindow) override { Of(pWindow).m_bDestroyed = true; }
    // Only counts; the record stays allocated even at 0.
    void ReleaseWindow(CGUIWindow* pWindow) override { --Of(pWindow).m_nRefs; }
    void DrawLoadingFrame() override { ++m_nFrames; }
    void ShowWaitCursor() override {}
    void ShowMessageBox(const std::u16string& strTitle, const std::u16string&, uint32_t dwFlags,
                        bool bLoadLastSave) override
    {
        // The body text is not kept, and CloseMessageBox leaves the entry in place.
        m_aBoxes.push_back({strTitle, dwFlags, bLoadLastSave});
    }
    void CloseMessageBox() override {}
    bool HasGameInterface() override { return true; }
    void AddTeletypeLine(const std::u16string& strText, const std::string& strSpeaker,
                         float fSeconds) override
    {
        // Both vectors grow together, so one index finds a line's speaker, duration and text.
        m_aLines.push_back({strSpeaker, fSeconds});
        m_aLineTexts.push_back(strText);
    }
    void SetMissionDescription(const std::u16string&) override {}
    void SetTutorialReminder(const std::u16string&) override {}
    void ClearCounters() override {}
    void SetUnitsCounter(const std::vector<int32_t>&, int32_t, const char*) override {}
    void SetGroupCounter(const std::vector<uint32_t>&, const char*) override {}

    struct SBox
    {
        std::u16string m_strTitle;
        uint32_t m_dwFlags;
        bool m_bLoadLastSave;
    };
    // Held by pointer because handles are record addresses: growing the vector moves the pointers,
    // not the records.
    std::vector<std::unique_ptr<SFakeWindow>> m_aWindows; // in creation order
    std::vector<SBox> m_aBoxes;
    std::vector<std::pair<std::string, float>> m_aLines; // speaker, seconds
    std::vector<std::u16string> m_aLineTexts;
    int m_nFrames = 0;

private:
    SFakeWindow& Add(int32_t nType)
    {
        m_aWindows.push_back(std::make_unique<SFakeWindow>());
        m_aWindows.back()->m_nType = nType;
        return *m_aWindows.back();
    }
    static CGUIWindow* Handle(SFakeWindow& window) { return reinterpret_cast<CGUIWindow*>(&window); }
};

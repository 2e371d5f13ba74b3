/*
 * Stands in for the interfaces through which the controls reach the interface, the application,
 * the input recorder, the camera's host and the minimap. Each override forwards its arguments
 * unchanged to a std::function member and hands back any result. With the member empty, requests
 * do nothing and questions get false or null, except that the minimap calls pixels revealed. The
 * classes share no state, so a test installs just the ones its path reaches and may set or replace
 * a function between calls.
 */
#pragma once

// The controls' doors as a test answers them: each answer is the test's function when it set one,
// else the answer of a null door. Put one in with CDoorScope (support/DoorScope.h).

#include "control/CCamera.h"
#include "control/ControlServices.h"

#include <cstdint>
#include <functional>

// With no functions set, every question here is answered false: no window under the point, no
// button box or front menu open, no pointer position, and false for buttons and message box keys.
class CFakeInterfaceRouter : public IInterfaceRouter
{
public:
    virtual ~CFakeInterfaceRouter() = default;

    bool Button(int32_t nX, int32_t nY, bool bDown) override
    {
        return m_fnButton ? m_fnButton(nX, nY, bDown) : false;
    }
    bool IsWindowAt(int32_t nX, int32_t nY) override
    {
        return m_fnIsWindowAt ? m_fnIsWindowAt(nX, nY) : false;
    }
    void Wheel(float fDelta) override
    {
        if (m_fnWheel)
            m_fnWheel(fDelta);
    }
    bool MessageBoxKey(int32_t nKey, bool bDown) override
    {
        return m_fnMessageBoxKey ? m_fnMessageBoxKey(nKey, bDown) : false;
    }
    void MenuEscape() override
    {
        if (m_fnMenuEscape)
            m_fnMenuEscape();
    }
    bool IsButtonBoxOpen() override { return m_fnIsButtonBoxOpen ? m_fnIsButtonBoxOpen() : false; }
    void DrawCursorPicture(IDirect3DTexture9* pTexture, int32_t nX, int32_t nY) override
    {
        if (m_fnDrawCursorPicture)
            m_fnDrawCursorPicture(pTexture, nX, nY);
    }
    // On the default false, nX and nY keep whatever the caller put in them, so they are not a
    // position. A test's function has to write both and return true.
    bool GetPointer(int32_t& nX, int32_t& nY) override
    {
        return m_fnGetPointer ? m_fnGetPointer(nX, nY) : false;
    }
    // Setting the pointer does not feed GetPointer. After SetPointer(40, 30) with nothing set,
    // GetPointer still answers false; a test that needs the two to agree lets both functions share
    // one variable.
    void SetPointer(int32_t nX, int32_t nY) override
    {
        if (m_fnSetPointer)
            m_fnSetPointer(nX, nY);
    }
    bool IsFrontMenuOpen() override { return m_fnIsFrontMenuOpen ? m_fnIsFrontMenuOpen() : false; }

    // The members start empty, and assigning nullptr to one later brings its default answer back.
    std::function<bool(int32_t, int32_t, bool)> m_fnButton;
    std::function<bool(int32_t, int32_t)> m_fnIsWindowAt;
    std::function<void(float)> m_fnWheel;
    std::function<bool(int32_t, bool)> m_fnMessageBoxKey;
    std::function<void()> m_fnMenuEscape;
    std::function<bool()> m_fnIsButtonBoxOpen;
    std::function<void(IDirect3DTexture9*, int32_t, int32_t)> m_fnDrawCursorPicture;
    // A lambda for this member must take its parameters by reference. One taking int32_t by value
    // would still convert to this type, but its writes would be lost.
    std::function<bool(int32_t&, int32_t&)> m_fnGetPointer;
    std::function<void(int32_t, int32_t)> m_fnSetPointer;
    std::function<bool()> m_fnIsFrontMenuOpen;
};

// Only IsVideoPlaying and OnAnyKey answer anything, false by default. The other methods are
// requests that vanish when their member is empty.
class CFakeAppActions : public IAppActions
{
public:
    virtual ~CFakeAppActions() = default;

    bool IsVideoPlaying() override { return m_fnIsVideoPlaying ? m_fnIsVideoPlaying() : false; }
    // Ending the video does not change what IsVideoPlaying answers. If the code under test asks
    // again afterwards, the test's own functions must flip that answer.
    void EndVideo() override
    {
        if (m_fnEndVideo)
            m_fnEndVideo();
    }
    bool OnAnyKey() override { return m_fnOnAnyKey ? m_fnOnAnyKey() : false; }
    void RequestScreenshot() override
    {
        if (m_fnRequestScreenshot)
            m_fnRequestScreenshot();
    }
    void ToggleVideoCapture() override
    {
        if (m_fnToggleVideoCapture)
            m_fnToggleVideoCapture();
    }
    void QuickSave() override
    {
        if (m_fnQuickSave)
            m_fnQuickSave();
    }
    void QuickLoad() override
    {
        if (m_fnQuickLoad)
            m_fnQuickLoad();
    }
    void AskQuit(const char* pszTextKey) override
    {
        if (m_fnAskQuit)
            m_fnAskQuit(pszTextKey);
    }
    void ExitToMainMenu() override
    {
        if (m_fnExitToMainMenu)
            m_fnExitToMainMenu();
    }
    // No pause state is kept: two calls simply reach the function twice, so a test that needs on
    // and off holds its own flag.
    void TogglePause() override
    {
        if (m_fnTogglePause)
            m_fnTogglePause();
    }
    void IncreaseSpeed() override
    {
        if (m_fnIncreaseSpeed)
            m_fnIncreaseSpeed();
    }
    void DecreaseSpeed() override
    {
        if (m_fnDecreaseSpeed)
            m_fnDecreaseSpeed();
    }
    void OpenBuildPanel() override
    {
        if (m_fnOpenBuildPanel)
            m_fnOpenBuildPanel();
    }
    void ShowUnitMarkers(bool bShow) override
    {
        if (m_fnShowUnitMarkers)
            m_fnShowUnitMarkers(bShow);
    }
    void RebuildInterface() override
    {
        if (m_fnRebuildInterface)
            m_fnRebuildInterface();
    }
    void OpenSaveScreen() override
    {
        if (m_fnOpenSaveScreen)
            m_fnOpenSaveScreen();
    }
    void OpenLoadScreen() override
    {
        if (m_fnOpenLoadScreen)
            m_fnOpenLoadScreen();
    }

    std::function<bool()> m_fnIsVideoPlaying;
    std::function<void()> m_fnEndVideo;
    std::function<bool()> m_fnOnAnyKey;
    std::function<void()> m_fnRequestScreenshot;
    std::function<void()> m_fnToggleVideoCapture;
    std::function<void()> m_fnQuickSave;
    std::function<void()> m_fnQuickLoad;
    std::function<void(const char*)> m_fnAskQuit;
    std::function<void()> m_fnExitToMainMenu;
    std::function<void()> m_fnTogglePause;
    std::function<void()> m_fnIncreaseSpeed;
    std::function<void()> m_fnDecreaseSpeed;
    std::function<void()> m_fnOpenBuildPanel;
    std::function<void(bool)> m_fnShowUnitMarkers;
    std::function<void()> m_fnRebuildInterface;
    std::function<void()> m_fnOpenSaveScreen;
    std::function<void()> m_fnOpenLoadScreen;
};

// Left unset, it is never playing back, has no items and drops what it is given. Record does not
// feed NextItem; a round trip needs both functions to work on one queue owned by the test.
class CFakeInputRecorder : public IInputRecorder
{
public:
    virtual ~CFakeInputRecorder() = default;

    bool IsPlayingBack() override { return m_fnIsPlayingBack ? m_fnIsPlayingBack() : false; }
    // A false answer leaves the three outputs untouched. A function that supplies items should
    // return false once they run out, or a caller that reads until then would not stop.
    bool NextItem(uint8_t& nDevice, int32_t& nOffset, int32_t& nData) override
    {
        return m_fnNextItem ? m_fnNextItem(nDevice, nOffset, nData) : false;
    }
    void Record(uint8_t nDevice, int32_t nOffset, int32_t nData) override
    {
        if (m_fnRecord)
            m_fnRecord(nDevice, nOffset, nData);
    }

    std::function<bool()> m_fnIsPlayingBack;
    std::function<bool(uint8_t&, int32_t&, int32_t&)> m_fnNextItem;
    std::function<void(uint8_t, int32_t, int32_t)> m_fnRecord;
};

// The three notices carry no arguments, so a function that wants the new position or angle must
// get it from the camera itself.
class CFakeCameraHost : public ICameraHost
{
public:
    virtual ~CFakeCameraHost() = default;

    void OnCameraRotated() override
    {
        if (m_fnOnCameraRotated)
            m_fnOnCameraRotated();
    }
    void OnCameraShifted() override
    {
        if (m_fnOnCameraShifted)
            m_fnOnCameraShifted();
    }
    void OnCameraZoomed() override
    {
        if (m_fnOnCameraZoomed)
            m_fnOnCameraZoomed();
    }
    // The default false leaves the three outputs as the caller set them. A function that returns
    // true should fill all three, since nothing here supplies a missing one.
    bool GetAreaLimits(float& fMapRotation, float& fMinHeight, float& fMaxHeight) override
    {
        return m_fnGetAreaLimits ? m_fnGetAreaLimits(fMapRotation, fMinHeight, fMaxHeight) : false;
    }

    std::function<void()> m_fnOnCameraRotated;
    std::function<void()> m_fnOnCameraShifted;
    std::function<void()> m_fnOnCameraZoomed;
    std::function<bool(float&, float&, float&)> m_fnGetAreaLimits;
};

// A null minimap door answers every pixel as revealed.
class CFakeCameraMinimap : public ICameraMinimap
{
public:
    virtual ~CFakeCameraMinimap() = default;

    // The two conversions are separate functions, and setting one does not give the inverse. A
    // test that goes there and back sets a matching pair: dividing by 4 here and multiplying by 4
    // in MinimapToWorld takes 200 to 50 and back to 200.
    bool WorldToMinimap(float fX, float fY, float& fMapX, float& fMapY) override
    {
        return m_fnWorldToMinimap ? m_fnWorldToMinimap(fX, fY, fMapX, fMapY) : false;
    }
    bool MinimapToWorld(float fMapX, float fMapY, float& fX, float& fY) override
    {
        return m_fnMinimapToWorld ? m_fnMinimapToWorld(fMapX, fMapY, fX, fY) : false;
    }
    // Coordinates are not range-checked, so with no function set even negative ones are answered
    // true.
    bool IsRevealed(int32_t nX, int32_t nY) override
    {
        return m_fnIsRevealed ? m_fnIsRevealed(nX, nY) : true;
    }
    // The mask and IsRevealed are answered independently, so a test that supplies a mask must also
    // set IsRevealed if the two are to agree. The mask's memory stays the test's and must last as
    // long as the caller reads it.
    const uint8_t* GetRevealMask() override { return m_fnGetRevealMask ? m_fnGetRevealMask() : nullptr; }

    std::function<bool(float, float, float&, float&)> m_fnWorldToMinimap;
    std::function<bool(float, float, float&, float&)> m_fnMinimapToWorld;
    std::function<bool(int32_t, int32_t)> m_fnIsRevealed;
    std::function<const uint8_t*()> m_fnGetRevealMask;
};

#pragma once

// A command input host for a test, a benchmark or a fuzz target (control/CommandInputHost.h): each
// answer given replaces the one of the host that was in before, and the rest stay that host's. It
// is put in when made and the host before is put back when it goes, so a fixture that holds one
// as a member gives back what it found.

#include "control/CommandInputHost.h"

#include <functional>

class CCommandInputTestHost final : public ICommandInputHost
{
public:
    CCommandInputTestHost() : m_Before(GetCommandInputHost()), m_pPutBefore(SetCommandInputHost(this)) {}
    ~CCommandInputTestHost() override { SetCommandInputHost(m_pPutBefore); }
    CCommandInputTestHost(const CCommandInputTestHost&) = delete;
    CCommandInputTestHost& operator=(const CCommandInputTestHost&) = delete;

    // No cursor: the command input then never sees a drag or a hover.
    void SetNoCursor()
    {
        m_Cursor = [](float&, float&) { return false; };
    }

    std::function<bool(float, float, CVector3&, CEntity*&, int32_t&)> m_Pick;
    std::function<bool(float&, float&)> m_Cursor;
    std::function<void(const CVector3&, bool)> m_MoveCamera;
    std::function<bool()> m_HasGamePanel;
    std::function<void(float, float, const char*)> m_AddMapMark;
    std::function<void()> m_OpenBuildPanel;

    bool Pick(float fX, float fY, CVector3& vPoint, CEntity*& pEntity, int32_t& nPart) override
    {
        return m_Pick ? m_Pick(fX, fY, vPoint, pEntity, nPart)
                      : m_Before.Pick(fX, fY, vPoint, pEntity, nPart);
    }
    bool GetCursor(float& fX, float& fY) override
    {
        return m_Cursor ? m_Cursor(fX, fY) : m_Before.GetCursor(fX, fY);
    }
    void MoveCameraToPoint(const CVector3& vPoint, bool bAtOnce) override
    {
        if (m_MoveCamera)
            m_MoveCamera(vPoint, bAtOnce);
        else
            m_Before.MoveCameraToPoint(vPoint, bAtOnce);
    }
    bool HasGamePanel() override { return m_HasGamePanel ? m_HasGamePanel() : m_Before.HasGamePanel(); }
    void AddMapMark(float fX, float fY, const char* pszMark) override
    {
        if (m_AddMapMark)
            m_AddMapMark(fX, fY, pszMark);
        else
            m_Before.AddMapMark(fX, fY, pszMark);
    }
    void OpenBuildPanel() override
    {
        if (m_OpenBuildPanel)
            m_OpenBuildPanel();
        else
            m_Before.OpenBuildPanel();
    }
    bool MinimapPointAt(float fX, float fY, CVector3& vPoint) override
    {
        return m_Before.MinimapPointAt(fX, fY, vPoint);
    }
    CSprite* CreateSprite(const char* pszTexture, int32_t nLeft, int32_t nTop, int32_t nRight,
                          int32_t nBottom) override
    {
        return m_Before.CreateSprite(pszTexture, nLeft, nTop, nRight, nBottom);
    }
    void ReleaseSprite(CSprite* pSprite) override { m_Before.ReleaseSprite(pSprite); }
    void DrawSprite(CSprite* pSprite, float fX0, float fY0, float fX1, float fY1, uint32_t dwColor) override
    {
        m_Before.DrawSprite(pSprite, fX0, fY0, fX1, fY1, dwColor);
    }

private:
    ICommandInputHost& m_Before;
    ICommandInputHost* m_pPutBefore;
};

#include "net/TickerLines.h"

#include "hud/CGameOverhead.h"
#include "hud/COverhead.h"
#include "hud/CTeletype.h"
#include "hud/HudServices.h"

namespace
{
CGameOverhead* GamePart()
{
    return g_pOverhead != nullptr ? g_pOverhead->m_pGameOverhead : nullptr;
}
} // namespace

bool AddTickerChatLine(int nSlot, const std::u16string& strText)
{
    CGameOverhead* pGamePart = GamePart();
    if (pGamePart == nullptr || pGamePart->GetTeletype() == nullptr)
        return false;
    pGamePart->AddChatMessage(nSlot, strText);
    return true;
}

bool AddTickerNotice(const std::u16string& strText)
{
    CGameOverhead* pGamePart = GamePart();
    if (pGamePart == nullptr || pGamePart->GetTeletype() == nullptr)
        return false;
    // A notice may carry a player's name: no code of it may act as a colour block or a break.
    std::u16string strLine;
    for (char16_t c : strText)
        if (c >= 32)
            strLine += c;
    pGamePart->GetTeletype()->AddLine(strLine, std::string(), 20.0);
    return true;
}

void RebuildTickerAlliancePanel()
{
    if (g_pOverhead != nullptr)
        g_pOverhead->RebuildAlliancePanel();
}

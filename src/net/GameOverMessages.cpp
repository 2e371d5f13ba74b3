#include "net/GameOverMessages.h"

#include "core/LocalizedText.h"
#include "net/NetCatalogue.h"
#include "net/NetMessages.h"
#include "net/WireBytes.h"
#include "platform/TextCodePage.h"
#include "ui/CGUIFont.h"
#include "ui/CGUIManager.h"
#include "ui/TextTable.h"
#include "ui/UIServices.h"

#include <cstring>

namespace
{
// The tab stops a name may take, less the spaces that keep a cut name's ellipsis clear of the
// next column.
constexpr int32_t NAME_COLUMN_STOPS = 3;
constexpr int32_t NAME_COLUMN_GAP_SPACES = 2;
} // namespace

static_assert(sizeof(CMPPlayerStatistics) == GAME_OVER_RECORD_SIZE, "a statistics record is 28 bytes");
static_assert(GAME_OVER_SIZE == NET_MESSAGE_HEADER_SIZE + GAME_OVER_RECORDS_SIZE,
              "GameOver carries ten records");

void WriteGameOverStats(const SGameOverStats& stats, uint8_t* pBytes)
{
    std::memset(pBytes, 0, GAME_OVER_RECORDS_SIZE);
    for (int i = 0; i < GAME_OVER_SLOTS; ++i)
    {
        const CMPPlayerStatistics& record = stats.m_aSlots[i];
        uint8_t* p = pBytes + i * GAME_OVER_RECORD_SIZE;
        p[0] = record.m_nResult;
        PutWireI32(p + 4, record.m_nUnitsTaken);
        PutWireI32(p + 8, record.m_nBuildingsTaken);
        PutWireI32(p + 12, record.m_nWallPiecesTaken);
        PutWireI32(p + 16, record.m_nWoodGathered);
        PutWireI32(p + 20, record.m_nStoneGathered);
        PutWireI32(p + 24, record.m_nIronGathered);
    }
}

SGameOverStats ReadGameOverStats(const uint8_t* pBytes)
{
    SGameOverStats stats;
    for (int i = 0; i < GAME_OVER_SLOTS; ++i)
    {
        CMPPlayerStatistics& record = stats.m_aSlots[i];
        const uint8_t* p = pBytes + i * GAME_OVER_RECORD_SIZE;
        record.m_nResult = p[0];
        record.m_nUnitsTaken = GetWireI32(p + 4);
        record.m_nBuildingsTaken = GetWireI32(p + 8);
        record.m_nWallPiecesTaken = GetWireI32(p + 12);
        record.m_nWoodGathered = GetWireI32(p + 16);
        record.m_nStoneGathered = GetWireI32(p + 20);
        record.m_nIronGathered = GetWireI32(p + 24);
    }
    return stats;
}

std::u16string FormatGameOverStatistics(const SServerInfo& info, const SGameOverStats& stats)
{
    // The box shows the table in the interface's font: its columns are lined up for it, and a name
    // keeps to its column, so that ten rows of the longest names and counts in the millions stay
    // whole lines in the box on an 800-pixel screen.
    const CGUIFont* pFont = g_pGUIManager != nullptr ? g_pGUIManager->FindFont("UI") : nullptr;
    std::u16string strText = GetLocalizedText("Multiplayer_GameOverStatistics_TableHeader");
    const uint32_t dwPlayers = info.m_dwPlayers < NET_SLOTS ? info.m_dwPlayers : NET_SLOTS;
    for (uint32_t i = 0; i < dwPlayers; ++i)
    {
        const SPlayerInfo& slot = info.m_aSlots[i];
        if (slot.m_nPlayerId == -1)
            continue;
        // A received record's name may fill its field: it is read only up to its last byte.
        char szName[PLAYER_NAME_SIZE + 1] = {};
        std::memcpy(szName, slot.m_szName, PLAYER_NAME_SIZE);
        std::u16string strName = Platform::NarrowToWide(szName);
        if (pFont != nullptr)
            strName = CutToWidth(strName, *pFont,
                                 (NAME_COLUMN_STOPS * CGUIFont::TAB_SPACES - NAME_COLUMN_GAP_SPACES) *
                                     pFont->GetSpaceWidth());
        const CMPPlayerStatistics& record = stats.m_aSlots[i];
        const std::u16string strResult =
            GetLocalizedText(record.m_nResult != 0 ? "Multiplayer_GameOverStatistics_Lost"
                                                   : "Multiplayer_GameOverStatistics_Win");
        std::u16string strLine;
        TextFormat(strLine, "Multiplayer_GameOverStatistics_Line", "@NAME@", "%ls", strName.c_str(),
                   "@RESULT@", "%ls", strResult.c_str(), "@UNITS@", "%d", record.m_nUnitsTaken, "@BUILDINGS@",
                   "%d", record.m_nBuildingsTaken, "@WOOD@", "%d", record.m_nWoodGathered, "@STONE@", "%d",
                   record.m_nStoneGathered, "@IRON@", "%d", record.m_nIronGathered, nullptr);
        strText += strLine;
    }
    return pFont != nullptr ? AlignTabColumns(strText, *pFont) : strText;
}

// The host's checks of the placing commands BuildBuilding (208) and BuildWall (218) on any bytes:
// the first input byte picks the command and the answers of the player's general, the rest is the
// message. An accepted command must write back to the same bytes it was read from.

#include "FuzzSupport.h"
#include "net/BuildCommandCheck.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

std::vector<uint8_t> Seed(bool bWall)
{
    std::vector<uint8_t> aSeed{uint8_t(bWall ? 0xCF : 0x4F)};
    std::vector<uint8_t> aMessage;
    if (bWall)
    {
        SBuildWallCommand command;
        command.m_nWallClass = 32;
        command.m_vStart = CVector3(10.0f, 20.0f, 0.0f);
        command.m_vEnd = CVector3(55.0f, 20.0f, 0.0f);
        aMessage = BuildBuildWallMessage(command);
    }
    else
    {
        SBuildBuildingCommand command;
        command.m_nType = 3;
        command.m_fX = 100.0f;
        command.m_fY = 200.0f;
        aMessage = BuildBuildBuildingMessage(command);
    }
    aSeed.insert(aSeed.end(), aMessage.begin(), aMessage.end());
    return aSeed;
}

SBuildCommandContext Context(uint8_t byAnswers)
{
    SBuildCommandContext context;
    context.m_nSenderPlayer = (byAnswers & 0x40) != 0 ? 1 : -1;
    context.m_nSenderNation = 1;
    context.m_pfnTypeInfo = [](int nType, int& nNation, int& nClass)
    {
        nNation = 1 + (nType & 1);
        nClass = nType & 63;
        return nType >= 0 && nType < 64;
    };
    context.m_pfnWallFamily = [](int nClass) { return nClass == 32 ? 3 : -1; };
    context.m_pfnHasMeans = [byAnswers](int) { return (byAnswers & 1) != 0; };
    context.m_pfnIsBelowLimit = [byAnswers](int) { return (byAnswers & 2) != 0; };
    context.m_pfnIsAvailable = [byAnswers](int) { return (byAnswers & 4) != 0; };
    context.m_pfnIsBuildingPlaceFree = [byAnswers](int, float, float) { return (byAnswers & 8) != 0; };
    context.m_pfnIsWallFree = [byAnswers](int, const CVector3&, const CVector3&)
    { return (byAnswers & 8) != 0; };
    return context;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    const std::vector<uint8_t> aBuilding = Seed(false), aWall = Seed(true);
    Fuzz::AddSeed("build_building", aBuilding.data(), aBuilding.size());
    Fuzz::AddSeed("build_wall", aWall.data(), aWall.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize == 0)
        return 0;
    const SBuildCommandContext context = Context(pData[0]);
    const uint8_t* pMessage = pData + 1;
    const size_t nMessage = nSize - 1;
    // The header is the network layer's: only its type byte is read.
    const size_t nCompareFrom = 8;
    if ((pData[0] & 0x80) == 0)
    {
        SBuildBuildingCommand command;
        if (CheckBuildBuildingCommand(context, pMessage, nMessage, command) == bcACCEPTED)
        {
            const std::vector<uint8_t> aAgain = BuildBuildBuildingMessage(command);
            // Worker slots after the first empty one are not read; the zero tail is not either.
            if (aAgain.size() != nMessage ||
                std::memcmp(aAgain.data() + nCompareFrom, pMessage + nCompareFrom, 48) != 0)
                std::abort();
        }
    }
    else
    {
        SBuildWallCommand command;
        if (CheckBuildWallCommand(context, pMessage, nMessage, command) == bcACCEPTED)
        {
            const std::vector<uint8_t> aAgain = BuildBuildWallMessage(command);
            if (aAgain.size() != nMessage ||
                std::memcmp(aAgain.data() + nCompareFrom, pMessage + nCompareFrom, 28) != 0)
                std::abort();
        }
    }
    return 0;
}

// Creating entities from the console: one at the point under the cursor by typed name, and a test
// population of two of every creature and soldier type.

#include "core/CConsole.h"
#include "core/Random.h"
#include "landscape/CLandscape.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <cstdlib>
#include <string>

namespace
{
const char* const POPULATION[] = {
    "BlueDragon", "RedDragon",      "BlackDragon",  "Dizida",       "Trixxter",     "SinisterWing",
    "Swarm",      "Star",           "Reaper",       "Bird",         "Meduza",       "Stardrud",
    "Snatcher",   "SmallSnatcher",  "Ganglin",      "Guarno",       "Earther",      "BigEarther",
    "Yackurd",    "Twoheader",      "TwoheaderBig", "Snail",        "Tineelopes",   "Bug",
    "BigBug",     "BugGreen",       "Elefantom",    "Rider",        "CrossBow",     "Flail",
    "Swordsman",  "Shaman",         "Chikus",       "Chikusum",     "Zerborg",      "Amfibrahiy",
    "Malorik",    "Simorun",        "Pluchido",     "Archer",       "BigKnight",    "Knight",
    "RoadRunner", "WildRoadRunner", "ZealotNormal", "ZealotBlue",   "ZealotMaster", "Hunter",
    "Villager",   "Villager1",      "Countrygirl",  "Countrygirl1", "EvilKing",     "Silemakh",
    "Silemakh2",  "Silemakh3",
};
static_assert(sizeof(POPULATION) / sizeof(POPULATION[0]) == 56);

// ASCII letters only: type names are Latin, and the narrow text's other letters keep their case.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the name begins with the prefix, ASCII case ignored (the same length: equal).
bool StartsWithNoCase(const char* pszName, const std::string& strPrefix)
{
    for (size_t i = 0; i < strPrefix.size(); ++i)
        if (pszName[i] == 0 || LowerAscii(pszName[i]) != LowerAscii(strPrefix[i]))
            return false;
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
} // namespace

CStr CWorld::MakeUnknownTypeLine(const char* pszName)
{
    const std::string strName = pszName != nullptr ? pszName : "";
    std::string strLine = strName + " not found in UnitDescription.dat.";
    std::string strSuggestions;
    const int nTypes = m_pHost->GetTypeCount();
    for (int i = 0; i < nTypes; ++i)
    {
        const char* pszType = m_pHost->GetTypeName(i);
        if (pszType == nullptr || !StartsWithNoCase(pszType, strName))
            continue;
        if (!strSuggestions.empty())
            strSuggestions += ", ";
        strSuggestions += pszType;
    }
    if (!strSuggestions.empty())
        strLine += " Try: " + strSuggestions + ".";
    strLine += "\n";
    return CStr(strLine.c_str());
}

CThing* CWorld::CreateEntityAtCursor(const char* pszText)
{
    CVector3 vPoint;
    if (!m_pHost->PickUnderCursor(vPoint))
        return nullptr;
    int nPlayer = m_pHost->GetLocalPlayer();

    // A type name and an optional player number, as "%s %d" reads them, without a bound on the
    // name's length.
    const char* p = pszText != nullptr ? pszText : "";
    while (IsBlank(*p))
        ++p;
    const char* pEnd = p;
    while (*pEnd != 0 && !IsBlank(*pEnd))
        ++pEnd;
    const std::string strName(p, pEnd);
    if (strName.empty())
        return nullptr;
    char* pNumberEnd = nullptr;
    const long nNumber = std::strtol(pEnd, &pNumberEnd, 10);
    if (pNumberEnd != pEnd && nNumber >= INT32_MIN && nNumber <= INT32_MAX)
        nPlayer = static_cast<int>(nNumber);

    CConsole* pConsole = m_pHost->GetConsole();
    const int nType = m_pHost->GetTypeIndex(strName.c_str());
    if (nType < 0)
    {
        if (pConsole != nullptr)
            pConsole->Print(MakeUnknownTypeLine(strName.c_str()));
        return nullptr;
    }
    if (m_pHost->IsOwnerlessType(nType))
        nPlayer = -1;
    CThing* pThing = m_pHost->CreateEntityOnGround(strName.c_str(), nPlayer, vPoint);
    // A unit made out of sight is otherwise not known to have been made. (Null is no failure on a
    // network client, which asks the host to make it.)
    if (pThing != nullptr && pConsole != nullptr)
    {
        const std::string strWhose =
            nPlayer < 0 ? std::string("nobody's") : "player " + std::to_string(nPlayer);
        pConsole->Print(FormatString("Created %s (%s) at %.0f, %.0f.\n", strName.c_str(), strWhose.c_str(),
                                     double(vPoint.x), double(vPoint.y))
                            .c_str());
    }
    return pThing;
}

void CWorld::Populate()
{
    if (m_pLandscape == nullptr)
        return;
    const float fWidth = m_pLandscape->m_fWidth;
    const float fHeight = m_pLandscape->m_fHeight;
    constexpr float SCALE = 1.0f / 32768.0f;
    for (const char* pszName : POPULATION)
        for (int i = 0; i < 2; ++i)
        {
            // The player before the place, y before x: a replay of the same seed makes the same map.
            const int r1 = NextRandom();
            const int r2 = NextRandom();
            const int r3 = NextRandom();
            const int nPlayer = static_cast<float>(r1) * SCALE >= 0.5f ? 1 : 0;
            const float fY = 20.0f + static_cast<float>(r2) * (fHeight - 40.0f) * SCALE;
            const float fX = 20.0f + static_cast<float>(r3) * (fWidth - 40.0f) * SCALE;
            m_pHost->CreateEntityOnGround(pszName, nPlayer, CVector3(fX, fY, 0.0f));
        }
}

void CWorld::OnCreateEntity(void* pValue, void* pContext)
{
    const char* pszText = pValue != nullptr ? *static_cast<char**>(pValue) : nullptr;
    static_cast<CWorld*>(pContext)->CreateEntityAtCursor(pszText);
}

void CWorld::OnPopulate(void*, void* pContext)
{
    static_cast<CWorld*>(pContext)->Populate();
}

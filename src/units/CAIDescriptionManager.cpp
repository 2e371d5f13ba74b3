/*
 * Loads the force table and the AI descriptions, and answers lookups by name over the result. A
 * name goes through m_NameIndex to an index, and that index through the range check of
 * GetDescription. An unknown name therefore ends as null, and as zero crew places.
 */
#include "units/CAIDescriptionManager.h"

#include "core/CConsole.h"
#include "core/CoreServices.h"

namespace
{

constexpr const char* FORCE_TABLE_PATH = "Data\\Misc\\Force.dat";
constexpr const char* AI_TABLE_PATH = "Data\\Misc\\AIDescription.dat";

void PrintOnConsole(const char* pszText)
{
    if (g_pConsole != nullptr)
        g_pConsole->Print(pszText);
}

const char* const ACTION_SLOT_NAMES[] = {"",      "Eyes",  "Eyes2", "Hand",  "Crush",
                                         "Boom",  "Cast1", "Cast2", "Cast3", "Cast4",
                                         "Cast5", "Cast6", "Cast7", "Cast8", "Cast9"};
// Stops the build when names and slot codes fall out of step: 15 entries for codes 0 to 14.
static_assert(std::size(ACTION_SLOT_NAMES) == asCAST9 + 1);

} // namespace

CAIDescriptionManager::CAIDescriptionManager()
    : m_aDescriptions(10 | CDynArray<SAIDescription*>::OWNS_ELEMENTS), m_pfnReport(PrintOnConsole)
{
}

CAIDescriptionManager::~CAIDescriptionManager() = default;

void CAIDescriptionManager::Load()
{
    LoadForces(FORCE_TABLE_PATH);
    LoadDescriptions(AI_TABLE_PATH);
}

const SAIDescription* CAIDescriptionManager::FindDescription(std::string_view strName) const
{
    const auto it = m_NameIndex.find(strName);
    return it != m_NameIndex.end() ? GetDescription(it->second) : nullptr;
}

int CAIDescriptionManager::GetCrewPlaceCount(std::string_view strName) const
{
    const SAIDescription* pDescription = FindDescription(strName);
    if (pDescription == nullptr)
        return 0;
    // A driver place and two turrets of one and two gunners give 1 + 1 + 2 = 4.
    int nPlaces = pDescription->HasDriverPlace() ? 1 : 0;
    for (const SAITurretInfo& turret : pDescription->m_aTurrets)
        nPlaces += int(turret.m_aGunners.size());
    return nPlaces;
}

int CAIDescriptionManager::GetActionSlotByName(std::string_view strName)
{
    // Entry 0 is skipped, so an empty name also falls through to asNONE.
    for (int i = asEYES; i <= asCAST9; ++i)
        if (strName == ACTION_SLOT_NAMES[i])
            return i;
    return asNONE;
}

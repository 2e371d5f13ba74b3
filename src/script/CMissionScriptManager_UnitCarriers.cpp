// The scripts' transports and landing ships: units put aboard at once or ordered to walk aboard,
// a unit sent to a vehicle's driver place, and the carriers told to unload at a place.

#include "script/UnitCallbackSupport.h"

#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"
#include "units/SNavPoint.h"
#include "units/UnitClasses.h"

#include <algorithm>

namespace
{
using namespace ScriptCallbacks;

// What CheckCarrier asks of the carrier after the shared tests. cnNONE stops once the unit AI is
// found; the other two values each add one question put to that AI.
enum ECarrierNeed
{
    cnNONE,
    cnREADY_TO_LOAD,
    cnPASSENGERS,
};

// The carrier checks in their order, each reported: an entity, of the class, with a unit AI, and
// then what the callback needs of it. The carrier's AI, or null after a failed check.
CAICinematic* CheckCarrier(CScript& script, const char* pszFunction, const Args& args, size_t nArg,
                           int nClass, ECarrierNeed need)
{
    CEntity* pTransport = FindEntity(args, nArg);
    // The || stops at the first failed check, so the class is read from a pointer already known
    // not to be null. The reported text knows two classes: anything but ucTROOPER is reported as
    // the landing ship, so a third carrier class needs its own text here.
    if (!Check(script, pTransport != nullptr, pszFunction, "pTransport") ||
        !Check(script, pTransport->GetUnitClass() == nClass, pszFunction,
               nClass == ucTROOPER ? "UC == ucTROOPER" : "UC == ucLANDING_SHIP"))
        return nullptr;
    CAICinematic* pAI = pTransport->GetAICinematic();
    if (!Check(script, pAI != nullptr, pszFunction, "pTransport->GetAI()"))
        return nullptr;
    // The two needs are tested last because they are asked of pAI, which the check above has
    // proved not null. A need matches at most one of the two tests.
    if (need == cnREADY_TO_LOAD && !Check(script, pAI->IsLandingShipReadyLoad(), pszFunction,
                                          "pTransport->GetAI()->IsLandingShipReadyLoad()"))
        return nullptr;
    if (need == cnPASSENGERS &&
        !Check(script, pAI->IsPassengersPresent(), pszFunction, "pTransport->GetAI()->IsPassengersPresent()"))
        return nullptr;
    return pAI;
}

// The value settles three things in LoadCarrier: the class the carrier must have, whether it must
// be ready to load, and the call each unit's AI gets. A new value has to be added in all three
// places.
enum ELoading
{
    lgPUT_INTO_TRANSPORT,
    lgPUT_INTO_LANDING_SHIP,
    lgGO_TO_TRANSPORT,
    lgGO_TO_LANDING_SHIP,
};

// The first positions of the list, as many as the carrier has places (dead units use theirs up
// too), enter at once or are ordered aboard.
std::string LoadCarrier(CScript& script, Args& args, const char* pszFunction, ELoading loading)
{
    // COUNT_RULE is given nothing but the comparison, so the function name is kept here under the
    // same local name that the callbacks use.
    const char* const FUNCTION = pszFunction;
    COUNT_RULE(== 2);
    const bool bShip = loading == lgPUT_INTO_LANDING_SHIP || loading == lgGO_TO_LANDING_SHIP;
    // The carrier is argument 1 and the unit list argument 0; UnloadCarrier has its carrier at 0.
    // Readiness is demanded just for walking to a landing ship: units put aboard at once enter
    // without that question.
    CAICinematic* pCarrierAI = CheckCarrier(script, FUNCTION, args, 1, bShip ? ucLANDINGSHIP : ucTROOPER,
                                            loading == lgGO_TO_LANDING_SHIP ? cnREADY_TO_LOAD : cnNONE);
    // The carrier is checked before the side is asked, so a network client still reports a bad
    // carrier but moves nobody.
    if (pCarrierAI == nullptr || !IsSimulationSide())
        return std::string();
    // CheckCarrier hands back the AI, while the orders below need the entity itself, so it is
    // looked up again. It was found a moment ago in the same argument.
    CEntity* pCarrier = FindEntity(args, 1);
    CEntityVector vecUnits;
    ParseEntityIdList(Arg(args, 0), vecUnits, nullptr);
    // Fixed before the loop, so units that enter during it don't change the limit. With a capacity
    // of 5 and 8 ids, entries 0 to 4 are tried; if entry 1 is dead, four units get the order and
    // entry 5 does not move up. An empty list gives 0 and no pass.
    const int n = std::min(pCarrierAI->GetPassengerCapacity(), vecUnits.GetSize());
    for (int i = 0; i < n; ++i)
    {
        CEntity* pUnit = vecUnits.GetAt(i);
        // A unit of another class is reported and passed over, and the loop goes on with the next
        // one. This comes before the test for the dead, so a dead unit of a wrong class is
        // reported too.
        if (loading == lgGO_TO_LANDING_SHIP)
        {
            const int nClass = pUnit->GetUnitClass();
            if (!Check(script, nClass == ucSTRIKER || nClass == ucSHOOTER, FUNCTION,
                       "UCP == ucSTRIKER || UCP == ucSHOOTER"))
                continue;
        }
        CAICinematic* pAI = pUnit->GetAICinematic();
        if (IsDead(pUnit) || pAI == nullptr)
            continue;
        // The two "put" cases call the unit's AI for the boarding itself; the two "go to" cases
        // give it a behaviour aimed at the carrier.
        switch (loading)
        {
        case lgPUT_INTO_TRANSPORT:
            pAI->PutIntoTransport(pCarrier);
            break;
        case lgPUT_INTO_LANDING_SHIP:
            pAI->PutIntoLandingShip(pCarrier);
            break;
        case lgGO_TO_TRANSPORT:
            pAI->SetNewBehaviorOnEntity(tubIN_PASSENGER, pCarrier, false, 0, 0);
            break;
        case lgGO_TO_LANDING_SHIP:
            pAI->SetNewBehaviorOnEntity(tubIN_LANDINGSHIP, pCarrier, false, 0, 0);
            break;
        }
    }
    return std::string();
}

std::string GroupToTransportCB(CScript& script, void*, Args& args)
{
    return LoadCarrier(script, args, "CMissionScriptManager::GroupToTransportCB", lgPUT_INTO_TRANSPORT);
}

std::string GroupToLandingShipCB(CScript& script, void*, Args& args)
{
    return LoadCarrier(script, args, "CMissionScriptManager::GroupToLandingShipCB", lgPUT_INTO_LANDING_SHIP);
}

std::string GroupGoToTransportCB(CScript& script, void*, Args& args)
{
    return LoadCarrier(script, args, "CMissionScriptManager::GroupGoToTransportCB", lgGO_TO_TRANSPORT);
}

std::string GroupGoToLandingShipCB(CScript& script, void*, Args& args)
{
    return LoadCarrier(script, args, "CMissionScriptManager::GroupGoToLandingShipCB", lgGO_TO_LANDING_SHIP);
}

// The carrier is ordered to put everyone aboard down at (x, y, 0).
std::string UnloadCarrier(CScript& script, Args& args, const char* pszFunction, int nClass, int nCode)
{
    const char* const FUNCTION = pszFunction;
    COUNT_RULE(== 3);
    // The carrier must have passengers; an empty one is reported by CheckCarrier and gets no
    // order.
    CAICinematic* pAI = CheckCarrier(script, FUNCTION, args, 0, nClass, cnPASSENGERS);
    // The tests run from left to right, so a client returns before its coordinates are looked at,
    // and a bad coordinate is reported on the simulating side alone.
    if (pAI == nullptr || !IsSimulationSide() || !CheckFinite(script, FUNCTION, args, {1, 2}))
        return std::string();
    const SNavPoint place(ArgFloat(args, 1), ArgFloat(args, 2), 0.0f);
    pAI->SetNewBehaviorAtPoint(nCode, &place, 0, false, 0);
    return std::string();
}

std::string UnloadPassengerFromTransportCB(CScript& script, void*, Args& args)
{
    // The class and the behaviour code belong together: troopers unload passengers, landing ships
    // eject troops. UnloadCarrier does not compare the two.
    return UnloadCarrier(script, args, "CMissionScriptManager::UnloadPassengerFromTransportCB", ucTROOPER,
                         tubUNLOAD_PASSENGER);
}

std::string EjectionTroopsFromLandingShipCB(CScript& script, void*, Args& args)
{
    return UnloadCarrier(script, args, "CMissionScriptManager::EjectionTroopsFromLandingShipCB",
                         ucLANDINGSHIP, tubEJECT_TROOPS);
}

std::string UnitGoToDrivePlaceCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::UnitGoToDrivePlaceCB";
    COUNT_RULE(== 2);
    CEntity* pUnit = FindEntity(args, 0);
    CEntity* pTransport = FindEntity(args, 1);
    // Both results are taken before they are combined, so one call reports a bad unit and a bad
    // vehicle alike.
    const bool bUnit = Check(script, pUnit != nullptr && pUnit->GetAICinematic() != nullptr, FUNCTION,
                             "pUnit && pUnit->GetAI()");
    const bool bTransport = Check(script, pTransport != nullptr && pTransport->GetAICinematic() != nullptr,
                                  FUNCTION, "pTransport && pTransport->GetAI()");
    // HasDriver is asked last, when bTransport has proved the AI is there. A vehicle that already
    // has a driver leaves the unit with its present behaviour, and nothing is reported.
    if (bUnit && bTransport && IsSimulationSide() && !pTransport->GetAICinematic()->HasDriver())
        pUnit->GetAICinematic()->SetNewBehaviorOnEntity(tubIN_DRIVE_PLACE, pTransport, false, 0, 0);
    return std::string();
}

std::string IsLandingShipReadyLoadCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::IsLandingShipReadyLoadCB";
    COUNT_RULE(== 1);
    // Tested apart from CheckCarrier, whose null would not tell the cases apart: an unknown entity
    // answers with an empty text, one of the wrong class or without an AI with "0".
    if (!Check(script, FindEntity(args, 0) != nullptr, FUNCTION, "pTransport"))
        return std::string();
    const CAICinematic* pAI = CheckCarrier(script, FUNCTION, args, 0, ucLANDINGSHIP, cnNONE);
    return pAI != nullptr && pAI->IsLandingShipReadyLoad() ? "1" : "0";
}

std::string GetTransportPassangerCountCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetTransportPassangerCountCB";
    COUNT_RULE(== 1);
    CEntityVector vecCarriers;
    ParseEntityIdList(Arg(args, 0), vecCarriers, nullptr);
    uint32_t nPeople = 0;
    for (int i = 0; i < vecCarriers.GetSize(); ++i)
    {
        const CAICinematic* pAI = vecCarriers.GetAt(i)->GetAICinematic();
        // The class is not asked: whatever living entity has a unit AI adds its count. Living
        // carriers with 3 and 2 aboard and a dead one between them give "5"; an empty list gives
        // "0".
        if (!IsDead(vecCarriers.GetAt(i)) && pAI != nullptr)
            nPeople += static_cast<uint32_t>(pAI->CountPeopleOnBoard());
    }
    return CScript::MakeUnsignedText(nPeople);
}

const SBuiltCallback CARRIER_CALLBACKS[] = {
    {"GroupToLandingShip", GroupToLandingShipCB},
    {"GroupToTransport", GroupToTransportCB},
    {"GetTransportPassangerCount", GetTransportPassangerCountCB},
    {"GroupGoToTransport", GroupGoToTransportCB},
    {"UnitGoToDrivePlace", UnitGoToDrivePlaceCB},
    {"GroupGoToLandingShip", GroupGoToLandingShipCB},
    {"IsLandingShipReadyLoad", IsLandingShipReadyLoadCB},
    {"EjectionTroopsFromLandingShip", EjectionTroopsFromLandingShipCB},
    {"UnloadPassengerFromTransport", UnloadPassengerFromTransportCB},
};
} // namespace

// The span points into the constant table above, which lives as long as the program, so the caller
// may keep it without a copy.
std::span<const ScriptCallbacks::SBuiltCallback> ScriptCallbacks::GetUnitCarrierCallbacks()
{
    return CARRIER_CALLBACKS;
}

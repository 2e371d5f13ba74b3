/*
 * Supplies the answers of a host that offers nothing, so a world can run without a program around
 * it. Most bodies ignore their arguments: questions come back as false, null, zero or -1, and
 * actions do nothing. No state is kept here, so the calls need no order among themselves. Three
 * bodies do real work, forwarding a traits question, reading a thing's position and turning a kill
 * into damage, and two of those build on other methods of the host.
 */
#include "world/CWorldHost.h"

#include "core/CMatrix3.h"
#include "things/CThing.h"

CWorldHost::~CWorldHost() = default;

CSettings* CWorldHost::GetSettings()
{
    return nullptr;
}

CConsole* CWorldHost::GetConsole()
{
    return nullptr;
}

// False comes with the view unwritten, so a caller has to test the result before it reads the
// structure. The other questions that answer through a reference follow the same rule.
bool CWorldHost::GetView(SWorldView&)
{
    return false;
}

bool CWorldHost::GetCameraPosition(CVector3&)
{
    return false;
}

void CWorldHost::RaiseCamera(float) {}

bool CWorldHost::CameraLookAt(const CVector3&, const CVector3&)
{
    return false;
}

void CWorldHost::ResetCameraState() {}

void CWorldHost::ReleaseCursorHold() {}

void CWorldHost::EvictManagedResources() {}

// The list stays as it was passed, so this host adds nothing that ReleaseModelTemplate would later
// have to let go.
void CWorldHost::HoldModelTemplates(CDynArray<void*>&) {}

void CWorldHost::ReleaseModelTemplate(void*) {}

void CWorldHost::QueueEntityModel(CThing*) {}

void CWorldHost::DrawModelQueue() {}

void CWorldHost::DrawModelShadows() {}

void CWorldHost::PrintModelStatistics() {}

// With this and IsNetworkHost both false the world counts as neither side of a network game: its
// text scenery does not wait for a host's announcement, and no ids are reserved for clients.
bool CWorldHost::IsNetworkClient()
{
    return false;
}

bool CWorldHost::IsNetworkHost()
{
    return false;
}

void CWorldHost::ReleaseNetworkUnits() {}

void CWorldHost::FormTeamAlliances() {}

bool CWorldHost::IsMenuStateCurrent()
{
    return false;
}

bool CWorldHost::HasCurrentArea()
{
    return false;
}

void CWorldHost::MarkCurrentAreaVisited() {}

bool CWorldHost::GetAreaMarkers(SAreaMarkers&)
{
    return false;
}

// The null made here is what the update, count and delete methods below get back; they ignore the
// pointer, so the whole cycle works without a registry.
CSoundEmitterRegistry* CWorldHost::CreateSoundEmitters()
{
    return nullptr;
}

void CWorldHost::UpdateSoundEmitters(CSoundEmitterRegistry*) {}

int CWorldHost::GetSoundEmitterCount(CSoundEmitterRegistry*)
{
    return 0;
}

void CWorldHost::DeleteSoundEmitters(CSoundEmitterRegistry*) {}

CAIRivalManager* CWorldHost::CreateAIRivalManager()
{
    return nullptr;
}

void CWorldHost::UpdateAIRivalManager(CAIRivalManager*, float) {}

void CWorldHost::DeleteAIRivalManager(CAIRivalManager*, bool) {}

// True means that nothing failed, not that something was stored. No byte is read or written in
// either direction, so the file position stays put and saving and loading agree. False would count
// as a failed read or write.
bool CWorldHost::SaveLoadSoundEmitters(CSoundEmitterRegistry*, CBinaryFile&, bool)
{
    return true;
}

bool CWorldHost::SaveLoadAIRivalManager(CAIRivalManager*, CBinaryFile&, bool)
{
    return true;
}

void CWorldHost::DrawDebugText(int, int, uint32_t, const char*) {}

void CWorldHost::BeginDebugDraw() {}

void CWorldHost::EndDebugDraw() {}

void CWorldHost::DrawDebugLine(const CVector3&, const CVector3&, uint32_t) {}

void CWorldHost::DrawDebugQuad(const CVector3&, const CVector3&, const CVector3&, const CVector3&, uint32_t)
{
}

void CWorldHost::DrawDebugOrientedBox(const CVector3&, const CVector3&, const CVector3&, const CVector3&,
                                      uint32_t)
{
}

void CWorldHost::DrawDebugCircle(const CVector3&, float, uint32_t) {}

CThing* CWorldHost::SpawnEntity(int, uint32_t, const CVector3&, const CMatrix3&, int, bool, bool, bool, bool,
                                bool, bool)
{
    return nullptr;
}

CThing* CWorldHost::SpawnEntityByName(const char*, int, const CVector3&, const CMatrix3&, bool, bool, bool,
                                      bool, bool)
{
    return nullptr;
}

// Neither the file position nor the list changes before the false.
bool CWorldHost::LoadTypeNameTable(CBinaryFile&, CDynArray<int32_t>&)
{
    return false;
}

const char* CWorldHost::GetTypeName(int)
{
    return nullptr;
}

void CWorldHost::SetEntityFlags(CThing*, uint32_t) {}

bool CWorldHost::HasNavigationFootprint(CThing*)
{
    return false;
}

void CWorldHost::RegisterInAIMap(CThing*, bool) {}

void CWorldHost::ApplyEntityPlacement(CThing*, const CVector3&, const CMatrix3&) {}

float CWorldHost::GetEntityBaseOffset(CThing*)
{
    return 0.0f;
}

void CWorldHost::SendLoadScenery(uint32_t) {}

CThing* CWorldHost::SpawnSceneryEntity(int, uint32_t, const CVector3&, const CMatrix3&)
{
    return nullptr;
}

void CWorldHost::UpdateEntityGrids(CThing*, int) {}

void CWorldHost::ClearEntityFlags(CThing*, uint32_t) {}

bool CWorldHost::GetEntityTraits(CThing*, SEntityTraits&)
{
    return false;
}

// Falls back on the full traits, so a host that answers only GetEntityTraits serves both
// questions.
bool CWorldHost::GetMotionTraits(CThing* pEntity, SEntityTraits& traits)
{
    return GetEntityTraits(pEntity, traits);
}

void CWorldHost::RemoveFromAIMap(CThing*) {}

void CWorldHost::DamageEntity(CThing*, float, CThing*, int, float, const CVector3&) {}

// Uses the thing's stored position as it stands, without asking the terrain or adding the base
// offset. A null entity gives a default-constructed vector.
CVector3 CWorldHost::GetEntityGroundPosition(CThing* pEntity)
{
    return pEntity != nullptr ? pEntity->m_vPosition : CVector3();
}

void CWorldHost::SetModelAllocationStep(int) {}

void CWorldHost::LayOutThingModels(const CDynArray<CThing*>&) {}

CThingRegistry* CWorldHost::GetThingRegistry()
{
    return nullptr;
}

bool CWorldHost::PickAtCursor(bool, CVector3&, CThing*&)
{
    return false;
}

bool CWorldHost::PickUnderCursor(CVector3&)
{
    return false;
}

bool CWorldHost::PickGroundUnderCursor(CVector3&)
{
    return false;
}

void CWorldHost::FollowWithCamera(CThing*) {}

// 0 is also what CWorld keeps as its test car's id when there is no car.
uint32_t CWorldHost::GetEntityId(CThing*)
{
    return 0;
}

const char* CWorldHost::GetEntityTypeName(CThing*)
{
    return nullptr;
}

bool CWorldHost::GetHitPoints(CThing*, float&, float&)
{
    return false;
}

void CWorldHost::DamageThing(CThing*, float, const CVector3&) {}

void CWorldHost::HealThing(CThing*, float) {}

// Kills through the ordinary damage path, with more damage than the thing has hit points left: at
// 40 of 100 it deals 40 + 0.3 * 100 = 70, at full health 130.
void CWorldHost::KillThing(CThing* pThing, const CVector3& vPoint)
{
    float fCurrent = 0.0f, fMaximum = 0.0f;
    // A thing without hit points is left alone; so is every thing while GetHitPoints has its
    // default answer.
    if (GetHitPoints(pThing, fCurrent, fMaximum))
        DamageThing(pThing, fCurrent + 0.3f * fMaximum, vPoint);
}

void CWorldHost::AddExperience(CThing*, int) {}

void CWorldHost::PutVehicleOnGround(CThing*) {}

PFNRayHitTest CWorldHost::GetModelHitTest()
{
    return nullptr;
}

int CWorldHost::GetTypeCount()
{
    return 0;
}

const char* CWorldHost::GetTypeAIName(int)
{
    return nullptr;
}

// -1 stands for an unknown name, because 0 could be the index of a real type.
int CWorldHost::GetTypeIndex(const char*)
{
    return -1;
}

CThing* CWorldHost::CreatePlayerUnit(CAIRivalManager*, const char*, const CVector3&, const CMatrix3&, int)
{
    return nullptr;
}

void CWorldHost::AddCrew(CAIRivalManager*, CThing*, int) {}

int CWorldHost::GetLocalPlayer()
{
    return 0;
}

bool CWorldHost::IsOwnerlessType(int)
{
    return false;
}

bool CWorldHost::AddResource(CAIRivalManager*, int, int, int, bool)
{
    return false;
}

bool CWorldHost::TakeResource(CAIRivalManager*, int, int, int)
{
    return false;
}

bool CWorldHost::ReturnResourcesFromBuilding(CAIRivalManager*, int, CThing*)
{
    return false;
}

CThing* CWorldHost::CreateEntityOnGround(const char*, int, const CVector3&)
{
    return nullptr;
}

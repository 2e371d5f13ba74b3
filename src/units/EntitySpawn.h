#pragma once

// The world-level creation of entities: what every caller that puts a unit on the map goes through.

#include "core/CMatrix3.h"
#include "core/CVector3.h"

#include <cstdint>

class CEntity;

// A new entity of the type at the place, in the world and owned by it (the pointer is not
// counted), or null when the creation fails. Thing id 0 makes an entity the registry does not know
// (previews).
CEntity* SpawnEntity(int nType, uint32_t nId, const CVector3& vPosition, const CMatrix3& mOrientation,
                     int nPlayer, bool bDeferAIMap, bool bKeepMovingRef, bool bPlaceAtOnce, bool bGhost,
                     bool bHiddenSite, bool bStatic);
// The same by type name with a new thing id; null for a name the unit descriptions do not know.
CEntity* SpawnEntityByName(const char* pszName, int nPlayer, const CVector3& vPosition,
                           const CMatrix3& mOrientation, bool bDeferAIMap, bool bKeepMovingRef,
                           bool bPlaceAtOnce, bool bHiddenSite, bool bStatic);
// An entity of the named type at the place with a random heading, its model's base settled on the
// position. Where commands go to the host (a network client), a known name is posted to the
// command door as a request (message 200) and nothing is made here: null either way.
CEntity* CreateEntityOnGround(const char* pszName, int nPlayer, const CVector3& vPosition);
// The same by type index, always made here; null (after the heading is drawn) for a type the
// descriptions do not have.
CEntity* CreateEntityOnGroundHere(int nType, int nPlayer, const CVector3& vPosition);

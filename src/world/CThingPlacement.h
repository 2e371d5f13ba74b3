#pragma once

// Where an entity stands relative to the ground rather than in absolute coordinates: a ground
// point, an altitude along the entity's up axis, a heading, and a tilt given by two angles, taken
// from the vertical or from the terrain's normal. The scenery files and the test scenes place
// entities through it; after the ground changes the world applies an entity's record again so
// that it stays on the new ground.

#include <cstdint>

class CBinaryFile;
class CTextTreeNode;
class CThing;
class CWorld;

class CThingPlacement
{
public:
    CThingPlacement();
    virtual ~CThingPlacement();

    // X and Y (8 bytes), Norm, Phi, Psi, Alt and Head (4 bytes each); false at the first failure.
    virtual bool SaveLoad(CBinaryFile& file, bool bSave);

    // The attributes "X", "Y", "Alt", "Head", "Norm", "Phi" and "Psi" of a block; a missing or
    // unreadable one reads as 0.
    void ReadText(const CTextTreeNode& node);

    // Puts the entity at the record's place (the ground point moved by the offset), through the
    // host's placement operation, and sets or clears tfGROUND_NORMAL with Norm. Needs the world's
    // terrain; the thing must be an entity (its ground position and model come from the host).
    void Apply(CWorld& world, CThing* pEntity, float fOffsetX = 0.0f, float fOffsetY = 0.0f) const;
    // The inverse of Apply: the record of the entity's present place over the present ground.
    void FromEntity(CWorld& world, CThing* pEntity);

    float m_fX;
    float m_fY;
    int32_t m_bNorm; // tilt relative to the terrain's normal at the ground point, else to the vertical
    float m_fPhi;    // direction of the tilt in the horizontal plane from the x axis, radians
    float m_fPsi;    // amount of the tilt, radians
    float m_fAlt;    // altitude of the entity's base above the ground, along its up axis
    float m_fHead;   // angle of the entity's local x axis from the world x axis, radians
};

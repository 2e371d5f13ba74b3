#pragma once

// The AI description tables: the forces of "Data\Misc\Force.dat" (CForceTable; every weapon names
// one) and the descriptions of "Data\Misc\AIDescription.dat", one "Brain" block each: how a unit
// moves, sees and hears, its action slots and weapons, its turrets and gunner places, its crew,
// passenger and landing places, its tools and its idle animations. Both tables keep file order;
// a record's position is its index, and the unit AI keeps an index, never a pointer. The tables are
// read once at start-up and read-only afterwards. Names compare exactly (only "TypeMove" ignores
// case).
//
// Animation, bone and controller fields hold ids of the unit tables' name tables (0 for a name
// they lack, and for a missing key); unit type fields hold type indices (-1 for a name the unit
// table lacks).
//
// Split by topic: CAIDescriptionManager.cpp (the manager and its lookups), _Forces.cpp (the force
// table's reader and name tables), _Brains.cpp (the description reader).

#include "core/CDynArray.h"
#include "core/CStr.h"
#include "units/CForceTable.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

class CTextTreeNode;

// "TypeAnimal".
enum EAnimalKind : int32_t
{
    akPREDATOR = 0,
    akHERBIVORE = 1,
    akNONE = 2,
};

// "SetAtNormale" of a walking description: how the unit leans to the ground.
enum EGroundFit : int32_t
{
    gfNONE = 0,
    gfSPIDER = 1,
    gfHORSE = 2,
};

// Action slot codes ("Name" of a "LandingTop" block); an unknown name gives asNONE, which matches no
// slot of a turret.
enum EActionSlot : int32_t
{
    asNONE = 0,
    asEYES = 1,
    asEYES2 = 2,
    asHAND = 3,
    asCRUSH = 4,
    asBOOM = 5,
    asCAST1 = 6, // "Cast1" to "Cast9" are 6 to 14
    asCAST9 = 14,
};

// One speed gear ("SpeedInfo").
struct SAISpeedGear
{
    float m_fSpeed = 0.0f;
    float m_fTurnSpeed = 0.0f; // degrees a second
};

// The animations of one gear ("AnimInfo").
struct SAIGearAnimations
{
    float m_fAnimSpeed = 0.0f;
    int32_t m_nSpeed = 0;
    int32_t m_nBraking = 0;
    int32_t m_nAcceleration = 0;
    int32_t m_nTurnLeft = 0;
    int32_t m_nTurnRight = 0;
    int32_t m_nDamage = 0;
};

// A frame of an action's animation at which its barrels fire ("FireFrame").
struct SAIFireFrame
{
    float m_fFrame = 0.0f;           // animation frames, 30 a second
    std::vector<int32_t> m_aBarrels; // bone ids of the "Barrel" list
};

// One weapon of an action slot ("WeaponInfo").
struct SAIWeaponInfo
{
    int32_t m_nWeapon = -1; // force index; -1 a force the table lacks
    int32_t m_bSwitchedOn = 1;
    int32_t m_nAmmoCapacity = -1; // -1 unlimited
    int32_t m_nWeaponEntity = -1; // unit type
    int32_t m_nWeaponEntityBone = 0;
    int32_t m_nTakeAnimation = 0;
    float m_fTakeFrame = -1.0f;
    int32_t m_nPutAnimation = 0;
    float m_fPutFrame = -1.0f;
    int32_t m_nTakeBone = 0;
    int32_t m_bRetractable = 0;
};

// One action a unit can perform ("LandingTop" block of a "Brain").
struct SAIActionSlot
{
    int32_t m_nSlot = asNONE;
    int32_t m_nAnimation = 0;
    std::vector<SAIFireFrame> m_aFireFrames;
    std::vector<SAIWeaponInfo> m_aWeapons;
};

// A gunner place of a turret ("GunnerInfo"). The same 16 bytes are the data part of a turret's
// gunner record.
struct SAIGunnerInfo
{
    int32_t m_nBone = 0;
    int32_t m_nAnimation = 0;
    int32_t m_nShotAnimation = 0;
    int32_t m_bHidden = 0;
};
static_assert(sizeof(SAIGunnerInfo) == 16);

// A weapon mount ("Turret").
struct SAITurretInfo
{
    int32_t m_nAimingController = 0;
    int32_t m_nBarrelBone = 0;
    int32_t m_bAimsWhileMoving = 0;
    float m_fVAngleUp = -180.0f; // degrees
    float m_fVAngleDown = 180.0f;
    float m_fHAngleLeft = 180.0f;
    float m_fHAngleRight = -180.0f;
    int32_t m_bDriverNeeded = 0;
    std::vector<int32_t> m_aActionSlots; // EActionSlot codes whose weapons the turret takes
    std::vector<SAIGunnerInfo> m_aGunners;
};

// A harvesting tool ("HarvestingTool"/"ResourceTool").
struct SAIResourceTool
{
    int32_t m_nResourceType = 0; // EResourceType
    int32_t m_nCapacity = 0;
    int32_t m_nWorkAnimation = 0;
    float m_fTime = 0.0f;
    float m_fDistance = 0.0f;
    int32_t m_nResourceEntity = -1; // unit type
    int32_t m_nAttachBone = 0;
    int32_t m_nWalkAnimation = 0;
    int32_t m_nIdleAnimation = 0;
    int32_t m_nTurnAnimation = 0;
    int32_t m_bComesIn = 0;
    int32_t m_nTool = 0; // unit type; 0 without "Tool"
    int32_t m_nToolBone = 0;
    std::vector<float> m_aFrames;
};

// One "Brain" block. Fields in the table's order; the values here are those of a missing key.
struct SAIDescription
{
    CStr m_strName;        // "AI"
    int32_t m_bFlying = 0; // "TypeMove" is "Fly", case ignored
    int32_t m_nIndex = -1; // position in the table
    int32_t m_bImmune = 0;
    int32_t m_nGroundFit = gfNONE;    // walking descriptions only
    float m_fSeaLevelAltitude = 0.0f; // flying descriptions only, as the next two
    float m_fAltitude = 0.0f;
    float m_fClimb = 0.0f;
    float m_fScreamRadius = 20.0f;
    float m_fScreamPeriod = 5.0f;
    float m_fVisibleRange = 20.0f;
    float m_fAudibilityRange = 2.0f;
    float m_fVisibleAngle = 30.0f;
    float m_fEndurance = 100.0f;
    float m_fStomach = 100.0f;
    float m_fExperience = 10.0f;
    int32_t m_nLevel = 1;
    int32_t m_nCharacterPoints = 1;
    // As many gears as both "SpeedInfo" and "AnimInfo" blocks give: the two arrays have one size.
    std::vector<SAISpeedGear> m_aGears;
    std::vector<SAIGearAnimations> m_aGearAnimations;
    float m_fAcceleration = 0.0f; // may be 0: users of two or more gears guard their divisions
    float m_fBraking = 0.0f;
    int32_t m_nUnitClass = 37; // EUnitClass; 37 none
    int32_t m_nAnimalKind = akNONE;
    std::vector<SAIActionSlot> m_aActionSlots;
    std::vector<SAITurretInfo> m_aTurrets;
    int32_t m_nEyesBone = 0;
    int32_t m_nEyesController = 0;
    float m_fPersonalSpeed = 1.0f;
    float m_fReservedFactor = 1.0f; // not in the file
    float m_fRushAddForce = 0.0f;
    float m_fRushLossValue = 0.0f;
    int32_t m_anReserved[3] = {0, 0, 0}; // not in the file
    std::vector<SAIResourceTool> m_aResourceTools;
    float m_fRepairSpeed = 0.0f;
    int32_t m_nRepairAnimation = 0;
    float m_fRepairDistance = 0.0f;
    int32_t m_nRepairTool = 0; // unit type; 0 without "Tool"
    int32_t m_nRepairToolBone = 0;
    float m_fBuildSpeed = 0.0f; // bricks a second; 0 cannot build
    int32_t m_nBuildAnimation = 0;
    float m_fBuildDistance = 0.0f;
    int32_t m_nBuildTool = 0;
    int32_t m_nBuildToolBone = 0;
    int32_t m_nPassengerPlaces = 0;
    int32_t m_nPassengerBone = 0;
    int32_t m_nLandingPlaces = 0;
    int32_t m_nLandingBone = 0;
    float m_fLandingDelay = 1.0f;
    int32_t m_nLandingAnimation = 0;
    int32_t m_nDriverWalkAnimation = 0;
    int32_t m_nDriverIdleAnimation = 0;
    int32_t m_nDriverBone = 0;
    int32_t m_bDriverHidden = 0;
    int32_t m_nLaunchBone = 0;
    int32_t m_nLaunchEffectBone = -1;
    int32_t m_nLaunchAnimation = 0;
    int32_t m_nMovingAnimation = 0;
    int32_t m_nBattleIdleAnimation = 0;
    std::vector<int32_t> m_aExtraIdles; // "AppendIdle"

    int GetGearCount() const { return int(m_aGears.size()); }
    // A driver place: any of the driver's walk and idle animations, bone and hidden flag is set.
    bool HasDriverPlace() const
    {
        return m_nDriverWalkAnimation != 0 || m_nDriverIdleAnimation != 0 || m_nDriverBone != 0 ||
               m_bDriverHidden != 0;
    }
};

class CAIDescriptionManager
{
public:
    // Where a notice of the load goes (a missing table, a value that was dropped or replaced); the
    // default prints it on the application's console. The text names the file, the block and the
    // key, never the file's content.
    using PFNReport = void (*)(const char* pszText);

    CAIDescriptionManager();
    ~CAIDescriptionManager();
    CAIDescriptionManager(const CAIDescriptionManager&) = delete;
    CAIDescriptionManager& operator=(const CAIDescriptionManager&) = delete;

    // Reads the force table, then the AI descriptions (weapons name forces). The unit table and the
    // effect list are asked for names while reading, so they load first.
    void Load();
    // Each replaces its table; false when the file cannot be read (the table is then empty, with
    // one notice).
    bool LoadForces(const char* pPath);
    bool LoadDescriptions(const char* pPath);
    void SetReport(PFNReport pfnReport) { m_pfnReport = pfnReport; }

    int GetCount() const { return m_aDescriptions.GetSize(); }
    // Null when the index, taken as unsigned, is not below the count (so -1 gives null).
    const SAIDescription* GetDescription(int nIndex) const
    {
        return uint32_t(nIndex) < uint32_t(m_aDescriptions.GetSize()) ? m_aDescriptions[nIndex] : nullptr;
    }
    // The first description of that name (an unnamed one has the empty name); null when none.
    const SAIDescription* FindDescription(std::string_view strName) const;
    // Gunner places of every turret, plus 1 for a driver place; 0 for a name no description has.
    // How many workers a machine of that AI needs.
    int GetCrewPlaceCount(std::string_view strName) const;

    const CForceTable& GetForceTable() const { return m_Forces; }
    int GetForceCount() const { return m_Forces.GetSize(); }
    // The index of the first force of that ID; -1 when none.
    int FindForce(std::string_view strName) const { return m_Forces.Find(strName); }
    // The figures of a force; null when the index, taken as unsigned, is not below the count
    // (weapon slots hold -1 for a force the table lacks).
    const SForceParams* GetForce(int nIndex) const
    {
        const SForce* pForce = m_Forces.Get(nIndex);
        return pForce != nullptr ? &pForce->m_Params : nullptr;
    }
    // A copy of the force's ID; empty outside the table.
    CStr GetForceName(int nIndex) const;
    bool IsSelfOperation(int nIndex) const;

    // The name tables, exact and case-sensitive: EForceType (0 for another text), EGoalQuality (0),
    // EObjectOperation (0), EActionSlot (0).
    static int GetForceTypeByName(std::string_view strName);
    static int GetGoalQualityByName(std::string_view strName);
    static int GetObjectOperationByName(std::string_view strName);
    static int GetActionSlotByName(std::string_view strName);

private:
    // pszFile names the table in the notices.
    void ReadForce(const CTextTreeNode& block, const char* pszFile);
    void ReadDescription(const CTextTreeNode& brain, const char* pszFile);

    CForceTable m_Forces;
    CDynArray<SAIDescription*> m_aDescriptions; // owned
    // Name to index of the first description of each name, for lookups only (never walked). The
    // keys view the records' names, which stay put while the table lives.
    std::unordered_map<std::string_view, int32_t> m_NameIndex;
    PFNReport m_pfnReport;
};

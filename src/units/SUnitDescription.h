#pragma once

// One unit or building type as the unit description table gives it. The table keeps the records
// in file order; a record's position is its type index. The reader fills each field from its key
// in the "Unit" block (CUnitDescriptionManager_Load*.cpp); an absent key keeps the default given
// here. Names that the program compares often (animations, bones, effects, wall family members,
// resources, nations, classes) are codes already; product, profession, explosive, ladder, corpse
// and attachment names stay names and are looked up where they are used.
//
// The nested records belong to their description: optional blocks are null when the block is
// absent, and nothing is shared between descriptions.

#include "core/CStr.h"
#include "core/CVector3.h"
#include "render/SModelDescription.h"
#include "units/SRequirements.h"
#include "units/UnitClasses.h"

#include <cstdint>
#include <memory>
#include <vector>

class CAIDescriptionManager;
class CBinaryFile;
class CUnitDescriptionManager;

// One picture of an icon block at one screen width. A size block the table does not give leaves
// the rectangle 0 and no texture.
struct SIconDescription
{
    CStr m_strTexture; // relative to the texture folder
    int32_t m_nX1 = 0;
    int32_t m_nX2 = 0;
    int32_t m_nY1 = 0;
    int32_t m_nY2 = 0;
};

// The four pictures of an icon block, for the widths 800, 1024, 1280 and 1600.
struct SIconSet
{
    static constexpr int SIZE_COUNT = 4;
    SIconDescription m_aSizes[SIZE_COUNT];
};

// The icon blocks in their order in the record.
enum EIconKind
{
    ikSELECT,                 // "IconSelect"
    ikINFO,                   // "IconInfo"
    ikBUTTON_BUILD,           // "ButtonBuild"
    ikINFO_MINE_ENGINEER,     // "IconInfoMineEngineer"
    ikSELECT_MINE_ENGINEER,   // "IconSelectMineEngineer"
    ikINFO_LADDER_ENGINEER,   // "IconInfoLadderEngineer"
    ikSELECT_LADDER_ENGINEER, // "IconSelectLadderEngineer"
    ikCOUNT
};

// Armour: absolute and relative parts, front and rear. Upgrade results use the same record.
struct SArmorDescription
{
    float m_fArmorAbs = 0.0f;
    float m_fArmorRel = 1.0f;
    float m_fArmorStayAddition = 0.0f;
    float m_fArmorAbsRear = 0.0f; // the front value when the table gives no rear one
    float m_fArmorRelRear = 1.0f;
};

// "Soul": the life of a unit of the type.
struct SSoulDescription
{
    float m_fMaxHP = 0.0f;
    float m_fSpeedRestoreHP = 0.0f;
    float m_fExperienceCost = 0.0f;
    SArmorDescription m_Armor;
};

// A type name and how many of it ("Product" pairs).
struct SProductCount
{
    CStr m_strType;
    int32_t m_nCount = 0;
};

// "Cradle": the production queue of a building.
struct SCradleDescription
{
    float m_fFirstProductionDelay = 0.0f;
    float m_fProductionDelay = 0.0f;
    std::vector<SProductCount> m_aProducts;
    int32_t m_nTotalCount = 0; // the sum of the products' counts
    float m_fAnimalAreaRadius = -1.0f;
    int32_t m_nMaxNumberOfProducts = -1;
};

// "Ladder": where a standing ladder leans.
struct SLadderDescription
{
    CVector3 m_vTop{0.0f, 0.0f, 0.0f};
    CVector3 m_vBottom{0.0f, 0.0f, 0.0f};
    float m_fWidth = 0.0f;
};

// What an explosive lab makes and how its carrier handles it. A building's AI links keep copies,
// with the explosive's type index filled in, and save them.
struct SExplosiveProduct
{
    int32_t m_nExplosiveType = -1; // -1 in the description
    int32_t m_nWalkAnimate = 0;    // animation ids
    int32_t m_nIdleAnimate = 0;
    int32_t m_nTurnAnimate = 0;
    int32_t m_nAttachPlace = 0; // bone id
    int32_t m_nPuttingAnimate = 0;
    float m_fFramePutting = -1.0f; // -1 without an "ExplosiveLab" block
    SRequirements m_Cost;
    float m_fPower = 0.0f;
    float m_fRadius = 0.0f;

    // The type index through the saved game's type list, the five codes and the frame, the cost,
    // the power and the radius; false at the first failed read or write.
    bool SaveLoad(CBinaryFile& file, bool bSave, const CUnitDescriptionManager& types);
};

struct SExplosiveLabInfo
{
    CStr m_strNameExplosive;
    SExplosiveProduct m_Product;
};

// What a ladder lab makes: the carried and the standing ladder, and how its carrier handles it.
struct SLadderProduct
{
    int32_t m_nMovedType = -1; // type indices; -1 in the description
    int32_t m_nBasedType = -1;
    int32_t m_nWalkAnimate = 0;
    int32_t m_nIdleAnimate = 0;
    int32_t m_nTurnAnimate = 0;
    int32_t m_nAttachPlace = 0;
    int32_t m_nPuttingAnimate = 0;
    float m_fFramePutting = -1.0f;
    SRequirements m_Cost;

    // The two type indices through the saved game's type list, the five codes and the frame, then
    // the cost; false at the first failed read or write.
    bool SaveLoad(CBinaryFile& file, bool bSave, const CUnitDescriptionManager& types);
};

struct SLadderLabInfo
{
    CStr m_strNameLadderMoved;
    CStr m_strNameLadderBased;
    SLadderProduct m_Product;
};

// "Ammo": the force the unit fires as ammunition.
struct SAmmoDescription
{
    CStr m_strWeapon;      // a force of the AI tables
    int32_t m_nForce = -1; // its index once resolved; -1 none
    int32_t m_nCount = -1; // -1 without an "Ammo" block
};

// "Berth": where a ship lies and where its passengers stand (bone ids).
struct SBerthDescription
{
    int32_t m_nBerthBone = 0;
    int32_t m_nPlaceBone = 0;
    int32_t m_nPlaceDirBone = 0;
};

// "ChangeProfession": the profession given up, the one taken, and what the change costs.
struct SChangeProfessionInfo
{
    CStr m_strChangeProfession1;
    CStr m_strChangeProfession2;
    SRequirements m_Cost;
};

// "FactoryInfo": the machine a building makes; its "RequiredTime" is the production time.
struct SFactoryInfo
{
    CStr m_strProduction;
    SRequirements m_Requirements;
    int32_t m_nExitMode = 0; // 1: the machine flies out
};

// "Missile": the flight of a projectile. Angles are radians.
struct SMissileDescription
{
    float m_fSpeed = 10.0f;
    float m_fLifeTime = 10.0f;
    float m_fGravity = 0.0f;
    int32_t m_bSticky = 0;
    int32_t m_nExplosionEffect = -1; // effect indices
    int32_t m_nEndOfLifeEffect = -1;
    float m_fHomingAngle = 0.0f;
    float m_fHomingAngleSpeed = 0.0f;
    float m_fDeflectionEndPart = 0.3f;
    float m_fDeflection = 5.0f;
    float m_fDeflectionSpeed = 2.0f;
    // The table gives degrees; the default is converted like a given value, so it is 0.17453292
    // degrees, a small angle, not ten degrees.
    float m_fDeflectionMaxAngle = 0.17453292f * 0.017453292f;
    float m_fForesightTime = 0.0f;
    float m_fLoft = 0.0f;
    float m_fRotation = 0.0f;
    float m_fCollisionAvoidanceDistance = 10.0f;
    float m_fCollisionAvoidanceRadius = 2.0f;
    float m_fCollisionAvoidanceEndDistance = 10.0f;
};

// "ProductAI" of a lair.
enum ELairProductAI : int32_t
{
    lpDEFAULT = 0,
    lpHUMAN = 1,
    lpMONSTER = 2,
    lpCIVILIAN = 3,
};

// "Lair": a monster lair's production.
struct SLairDescription
{
    float m_fStartDelay = 0.0f;
    float m_fProductionTime = 0.0f;
    float m_fMonsterHoursToBuild = 0.0f;
    float m_fProductRespawnDelay = 0.0f;
    uint8_t m_bAppearAndDisappear = 0;
    int32_t m_nProductAI = lpDEFAULT;
    std::vector<SProductCount> m_aProducts;
    int32_t m_nTotalCount = 0;
};

// "ShotSector", values as the table gives them.
struct SShotSector
{
    float m_fDistMin = 0.0f;
    float m_fDistMax = 0.0f;
    float m_fStartAngle = 0.0f;
    float m_fFinishAngle = 0.0f;
};

// One "Attachment" pair: a unit of the named type made with the entity and hung at the bone.
struct SAttachmentDescription
{
    int32_t m_nBone = 0; // bone code; 0 for a name the bone table lacks
    CStr m_strObject;
};

// Hero property codes ("Hero").
enum EHeroProperty : int32_t
{
    hpPOWER = 0,
    hpAIM = 1,
    hpLIFE = 2,
    hpARMOR = 3,
    hpREGENERATION = 4,
    hpNONE = 5,
};

struct SUnitDescription
{
    SUnitDescription();
    ~SUnitDescription();
    SUnitDescription(const SUnitDescription&) = delete;
    SUnitDescription& operator=(const SUnitDescription&) = delete;

    // The unit class that the type's keys imply (first rule that applies): its own class when set;
    // from its AI description (a harvester is a Worker, a transport a Trooper or LandingShip, else
    // the description's class); a house whose first product is no animal is a Farm; resource
    // stores and the iron mine; barracks and factories by the class of what they make; labs; the
    // wall family. 37 for no description or when nothing applies, and for a barracks or factory
    // whose product is itself a barracks or factory (so a cycle gives 37). pAI may be null (no AI
    // tables).
    static int DeriveUnitClass(const SUnitDescription* pDescription, const CUnitDescriptionManager& types,
                               const CAIDescriptionManager* pAI);
    // True when the type's AI description is a predator or a herbivore; false without AI tables.
    static bool IsAnimal(const SUnitDescription* pDescription, const CAIDescriptionManager* pAI);

    CStr m_strType;                    // "Type": the type name, the key of the table
    uint8_t m_bDisableAlphaZWrite = 0; // render flags of the unit's models
    uint8_t m_bSortAlpha = 0;
    uint8_t m_bSWAlpha = 0;
    // The "Model" blocks, one variant each, under the type name, and the effects its animations
    // start; the model manager builds its templates from it and keeps pointers into it, so the
    // record never moves once loaded.
    SModelDescription m_Model;
    float m_fBendRadius = 0.0f;
    std::vector<CStr> m_aTeamTextures;            // "TeamTextures": the "Team" values
    CStr m_strBaseTexture;                        // and "Base"
    std::unique_ptr<SIconSet> m_apIcons[ikCOUNT]; // null unless the block is given exactly once
    std::unique_ptr<SSoulDescription> m_pSoul;    // null: the unit has no life component
    CStr m_strPostMortemObject;
    int32_t m_nNational = 0; // "National": 1 Aldor, 2 Tesmar, 3 Barbarian, 0 none
    std::vector<SBerthDescription> m_aBerths;
    SExplosiveLabInfo m_ExplosiveLab;
    SLadderLabInfo m_LadderLab;
    float m_fGateWide = 0.0f; // "Gate"/"Wide": a gate opens only when above 0
    SAmmoDescription m_Ammo;
    CStr m_strAI = "None"; // "AI": the unit's AI description; "None" for no unit AI
    int32_t m_bAISkipCollision = 0;
    int32_t m_bAITransmitDamage = 0;
    int32_t m_bAISetIntoMap = 0; // the footprint goes into the navigation maps
    int32_t m_bBigForFood = 1;
    float m_fMass = -1.0f;              // negative: not given
    float m_fRadius2DCollision = -1.0f; // -1: not given
    int32_t m_bWorkPlacePresent = 0;
    int32_t m_nWorkerAnim = 0; // animation id
    int32_t m_bHideWorker = 0;
    int32_t m_nUnitClass = ucNONE; // given by "UnitClass" or derived after loading
    int32_t m_nResourcesIssue = rtNONE;
    int32_t m_nResourcesStorage = rtNONE;
    int32_t m_bAllStorage = 0;
    int32_t m_nResourceQuantity = 0;
    float m_fBricksToBuild = 0.0f; // construction work to finish the building
    SRequirements m_Requirements;  // the type's own build cost and needs
    std::unique_ptr<SChangeProfessionInfo> m_pChangeProfession;
    std::unique_ptr<SFactoryInfo> m_pFactory;
    int32_t m_bBuildAccess = 0;
    int32_t m_bBuildAccessIfOutOfResource = 0;
    int32_t m_nWall = -1; // type indices of the wall family; -1 none
    int32_t m_nWallTower = -1;
    int32_t m_nWallGate = -1;
    uint8_t m_bWallDiagonal = 0;
    uint8_t m_bWallMinisegment = 0;
    uint8_t m_bSelectable = 0;
    std::unique_ptr<SMissileDescription> m_pMissile;
    std::unique_ptr<SLairDescription> m_pLair;
    std::unique_ptr<SShotSector> m_pShotSector;
    std::vector<SAttachmentDescription> m_aAttachments;
    CStr m_strGroup;
    bool m_bAmbientLightOnly = false;
    int32_t m_nShadowType = 1; // "ShadowType": 2 dynamic, 0 none, 1 static (any other text)
    float m_fVirtualAttackDamage = 0.0f;
    uint8_t m_bSanctuary = 0;
    uint8_t m_bHaveTooltip = 1;
    int32_t m_bArtifactChest = 0;
    int32_t m_nDamageEffect = -1; // effect indices
    int32_t m_nMissileDamageEffect = -1;
    int32_t m_nCorpseDestroyEffect = -1;
    uint8_t m_bForcedShowHealthBar = 0;
    uint8_t m_bDestroyCorpseAfterDeath = 0;
    uint8_t m_bImperishableCorpse = 0;
    uint8_t m_bNeverHideByCamera = 0;
    int32_t m_nStatisticsCostType = 0;
    std::unique_ptr<SCradleDescription> m_pCradle;
    std::unique_ptr<SLadderDescription> m_pLadder;
    int32_t m_nHero = hpNONE;
    float m_fBuildingRadius = -1.0f;  // negative: not measured yet (learned at run time)
    bool m_bProducesPredator = false; // the type's cradle makes predators: a lair, everyone's enemy
};

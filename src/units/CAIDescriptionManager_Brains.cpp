// The reader of one "Brain" block. Keys are read in a fixed order; a key read "if present" leaves
// its field at the value of a missing key, while a key read always takes the reader's default.

#include "units/AITableKeys.h"
#include "units/CAIDescriptionManager.h"
#include "units/CUnitDescriptionManager.h"
#include "units/UnitClasses.h"

#include <memory>

using namespace AITableKeys;

namespace
{

// The ids of every value of a list of names, in list order.
template <typename TFn>
std::vector<int32_t> ReadNameList(const CTextTreeNode& block, const char* pKey, TFn fnLookup)
{
    std::vector<int32_t> aIds;
    // A key without a text value gives an empty list.
    if (block.GetString(pKey, 0, nullptr) == nullptr)
        return aIds;
    const int nValues = block.GetCount(pKey);
    aIds.reserve(size_t(nValues));
    // A name the lookup does not know still takes its place in the list, with the id the lookup
    // gives for it, so positions keep matching the file.
    for (int i = 0; i < nValues; ++i)
        aIds.push_back(int32_t(fnLookup(GetText(block, pKey, i))));
    return aIds;
}

int BoneOf(const CStr& strName)
{
    return CUnitDescriptionManager::FindBoneByName(strName.GetString());
}

int AnimationOf(const CStr& strName)
{
    return int(CUnitDescriptionManager::FindAnimationByName(strName.GetString()));
}

// Leaves nValue untouched when the key is missing, so the initial value in the record survives. A
// direct call of GetBone or GetAnimation overwrites the field in that case too, which matters
// where the initial value is not 0.
void IfPresent(const CTextTreeNode& block, const char* pKey, int32_t& nValue,
               int (*pfnLookup)(const CTextTreeNode&, const char*))
{
    if (Has(block, pKey))
        nValue = pfnLookup(block, pKey);
}

void ReadGears(const CTextTreeNode& brain, const SKeyReader& keys, SAIDescription& ai)
{
    const int nSpeeds = brain.GetCount("SpeedInfo"), nAnimations = brain.GetCount("AnimInfo");
    // The smaller count wins, because a gear needs both its speeds and its animations. With three
    // "SpeedInfo" and two "AnimInfo" blocks, two gears are kept and the notice names "SpeedInfo",
    // the longer list.
    const int nGears = nSpeeds < nAnimations ? nSpeeds : nAnimations;
    if (nSpeeds != nAnimations)
        keys.Report(nSpeeds > nAnimations ? "SpeedInfo" : "AnimInfo",
                    FormatString("%d gears kept, the blocks past them dropped", nGears).c_str());
    // Both arrays are sized before any block is read, so one gear number is valid in both. A block
    // that GetChild does not give leaves its gear at zeros and does not shift the gears after it.
    ai.m_aGears.resize(size_t(nGears));
    ai.m_aGearAnimations.resize(size_t(nGears));
    for (int i = 0; i < nGears; ++i)
    {
        if (const CTextTreeNode* pSpeed = brain.GetChild("SpeedInfo", i))
        {
            ai.m_aGears[size_t(i)].m_fSpeed = keys.Float(*pSpeed, "Speed");
            ai.m_aGears[size_t(i)].m_fTurnSpeed = keys.Float(*pSpeed, "Turn_speed");
        }
        if (const CTextTreeNode* pAnim = brain.GetChild("AnimInfo", i))
        {
            SAIGearAnimations& gear = ai.m_aGearAnimations[size_t(i)];
            gear.m_fAnimSpeed = keys.Float(*pAnim, "AnimSpeed");
            gear.m_nAcceleration = GetAnimation(*pAnim, "Acceleration");
            gear.m_nBraking = GetAnimation(*pAnim, "Braking");
            gear.m_nSpeed = GetAnimation(*pAnim, "Speed");
            gear.m_nTurnLeft = GetAnimation(*pAnim, "Turn_left");
            gear.m_nTurnRight = GetAnimation(*pAnim, "Turn_right");
            IfPresent(*pAnim, "Damage", gear.m_nDamage, GetAnimation);
        }
    }
    // Speed changes between gears divide by these: the unit AI guards the division, and the table
    // says where the figure is missing.
    if (nGears >= 2 && ai.m_fAcceleration == 0.0f)
        keys.Report("Acceleration", "0 with two or more gears");
    if (nGears >= 2 && ai.m_fBraking == 0.0f)
        keys.Report("Braking", "0 with two or more gears");
}

void ReadWeapon(const CTextTreeNode& block, const SKeyReader& keys, const CAIDescriptionManager& tables,
                SAIWeaponInfo& weapon)
{
    // The name is resolved against the force table as it stands now, which is why Load reads the
    // forces first. An unknown force gives -1 and the weapon still keeps its place in the slot.
    weapon.m_nWeapon = tables.FindForce(GetText(block, "Weapon").GetView());
    keys.FlagIfPresent(block, "SwitchOn", weapon.m_bSwitchedOn);
    // Without the key the field keeps -1, which means unlimited ammunition.
    if (Has(block, "Ammo"))
        weapon.m_nAmmoCapacity = keys.Count(block, "Ammo");
    // The bone and the retractable flag belong to the weapon's entity: without "WeaponEntity" they
    // are not read, even if the block has them.
    if (Has(block, "WeaponEntity"))
    {
        weapon.m_nWeaponEntity = GetUnitTypeIndex(GetText(block, "WeaponEntity").GetView());
        weapon.m_nWeaponEntityBone = GetBone(block, "WeaponEntityBone");
        keys.FlagIfPresent(block, "Retractable", weapon.m_bRetractable);
    }
    // "TakeAnim" opens the whole take and put group. Once it is there, the other four keys are
    // read unconditionally, so a missing "FramePut" takes the reader's default and the -1 of the
    // record is lost.
    if (Has(block, "TakeAnim"))
    {
        weapon.m_nTakeAnimation = GetAnimation(block, "TakeAnim");
        weapon.m_fTakeFrame = keys.Float(block, "FrameTake");
        weapon.m_nPutAnimation = GetAnimation(block, "PutAnim");
        weapon.m_fPutFrame = keys.Float(block, "FramePut");
        weapon.m_nTakeBone = GetBone(block, "TakeEntityBone");
    }
}

void ReadActionSlot(const CTextTreeNode& block, const SKeyReader& keys, const CAIDescriptionManager& tables,
                    SAIActionSlot& slot)
{
    // A slot with an unknown name is stored as asNONE along with its weapons, so the slots after
    // it keep their positions.
    slot.m_nSlot = CAIDescriptionManager::GetActionSlotByName(GetText(block, "Name").GetView());
    IfPresent(block, "Animate", slot.m_nAnimation, GetAnimation);
    const int nFrames = block.GetCount("FireFrame");
    for (int i = 0; i < nFrames; ++i)
        if (const CTextTreeNode* pFrame = block.GetChild("FireFrame", i))
        {
            // The reference holds only until the next emplace_back, which may move the elements,
            // so each frame is filled completely within its own pass.
            SAIFireFrame& frame = slot.m_aFireFrames.emplace_back();
            frame.m_fFrame = keys.Float(*pFrame, "Frame");
            frame.m_aBarrels = ReadNameList(*pFrame, "Barrel", BoneOf);
        }
    const int nWeapons = block.GetCount("WeaponInfo");
    // The child is tested before emplace_back runs, so a block that is not given adds no empty
    // weapon.
    for (int i = 0; i < nWeapons; ++i)
        if (const CTextTreeNode* pWeapon = block.GetChild("WeaponInfo", i))
            ReadWeapon(*pWeapon, keys, tables, slot.m_aWeapons.emplace_back());
}

void ReadTurret(const CTextTreeNode& block, const SKeyReader& keys, SAITurretInfo& turret)
{
    IfPresent(block, "Targeting", turret.m_nAimingController, GetController);
    IfPresent(block, "TargetingBurrel", turret.m_nBarrelBone, GetBone);
    keys.FlagIfPresent(block, "TagretingOnMoving", turret.m_bAimsWhileMoving);
    keys.FlagIfPresent(block, "DriverNeed", turret.m_bDriverNeeded);
    // Each limit is independent. A turret that gives only "VAngleUp" as -45 keeps 180 for
    // "VAngleDown" and the full 180 and -180 to the sides.
    keys.FloatIfPresent(block, "HAngleLeft", turret.m_fHAngleLeft);
    keys.FloatIfPresent(block, "HAngleRight", turret.m_fHAngleRight);
    keys.FloatIfPresent(block, "VAngleUp", turret.m_fVAngleUp);
    keys.FloatIfPresent(block, "VAngleDown", turret.m_fVAngleDown);
    // Inside a turret this key is a plain list of slot names: "Hand" and "Cast1" become 3 and 6.
    turret.m_aActionSlots = ReadNameList(
        block, "LandingTop",
        [](const CStr& strName) { return CAIDescriptionManager::GetActionSlotByName(strName.GetView()); });
    const int nGunners = block.GetCount("GunnerInfo");
    for (int i = 0; i < nGunners; ++i)
        if (const CTextTreeNode* pGunner = block.GetChild("GunnerInfo", i))
        {
            // Every block found adds a place, even one without keys, and GetCrewPlaceCount then
            // counts one more worker for it.
            SAIGunnerInfo& gunner = turret.m_aGunners.emplace_back();
            IfPresent(*pGunner, "GunnerBone", gunner.m_nBone, GetBone);
            IfPresent(*pGunner, "GunnerAnim", gunner.m_nAnimation, GetAnimation);
            IfPresent(*pGunner, "GunnerShotAnim", gunner.m_nShotAnimation, GetAnimation);
            keys.FlagIfPresent(*pGunner, "Hide", gunner.m_bHidden);
        }
}

// "RepairTool" and "BuildTool" share their keys.
void ReadWorkTool(const CTextTreeNode& brain, const char* pBlock, const SKeyReader& keys, float& fSpeed,
                  int32_t& nAnimation, float& fDistance, int32_t& nTool, int32_t& nToolBone)
{
    // Without the block the caller's fields keep their initial values. For "BuildTool" that is a
    // speed of 0, a unit that cannot build.
    const CTextTreeNode* pTool = brain.GetChild(pBlock);
    if (pTool == nullptr)
        return;
    fSpeed = keys.Float(*pTool, "Speed");
    nAnimation = GetAnimation(*pTool, "Animate");
    fDistance = keys.Float(*pTool, "Dist");
    // The type stays 0 when "Tool" is missing but becomes -1 when it names a unit type the table
    // lacks, so code that uses the field has to tell both from a real type.
    if (Has(*pTool, "Tool"))
    {
        nTool = GetUnitTypeIndex(GetText(*pTool, "Tool").GetView());
        nToolBone = GetBone(*pTool, "ToolPlace");
    }
}

void ReadResourceTool(const CTextTreeNode& block, const SKeyReader& keys, SAIResourceTool& tool)
{
    tool.m_nTurnAnimation = GetAnimation(block, "TurnAnimate");
    tool.m_nIdleAnimation = GetAnimation(block, "IdleAnimate");
    tool.m_nWalkAnimation = GetAnimation(block, "WalkAnimate");
    tool.m_nWorkAnimation = GetAnimation(block, "WorkAnimate");
    tool.m_nAttachBone = GetBone(block, "AttachPlace");
    tool.m_nResourceEntity = GetUnitTypeIndex(GetText(block, "ResourceEntity").GetView());
    tool.m_nCapacity = keys.Int(block, "Capacity");
    tool.m_fDistance = keys.Float(block, "Dist");
    tool.m_fTime = keys.Float(block, "Time");
    tool.m_nResourceType = GetResourceTypeByName(GetText(block, "ResourceType").GetString());
    // Stored strictly as 0 or 1: a value of 5 becomes 1, a missing key 0.
    tool.m_bComesIn = block.GetUInt("ComeIn", 0, 0) != 0 ? 1 : 0;
    if (Has(block, "Tool"))
    {
        tool.m_nTool = GetUnitTypeIndex(GetText(block, "Tool").GetView());
        tool.m_nToolBone = GetBone(block, "ToolPlace");
    }
    // The same presence test as in ReadNameList: without a text value the frame list stays empty.
    if (block.GetString("Frames", 0, nullptr) != nullptr)
    {
        const int nFrames = block.GetCount("Frames");
        tool.m_aFrames.reserve(size_t(nFrames));
        for (int i = 0; i < nFrames; ++i)
            tool.m_aFrames.push_back(block.GetFloat("Frames", i, 0.0f));
    }
}

// Steps 13 to 21 of the key order: the nested blocks after the idle list.
void ReadBlocks(const CTextTreeNode& brain, const SKeyReader& keys, const CAIDescriptionManager& tables,
                SAIDescription& ai)
{
    // Here "LandingTop" is a nested block that defines an action, while within a "Turret" block it
    // lists the names of such slots.
    const int nSlots = brain.GetCount("LandingTop");
    for (int i = 0; i < nSlots; ++i)
        if (const CTextTreeNode* pSlot = brain.GetChild("LandingTop", i))
            ReadActionSlot(*pSlot, keys, tables, ai.m_aActionSlots.emplace_back());
    const int nTurrets = brain.GetCount("Turret");
    for (int i = 0; i < nTurrets; ++i)
        if (const CTextTreeNode* pTurret = brain.GetChild("Turret", i))
            ReadTurret(*pTurret, keys, ai.m_aTurrets.emplace_back());
    IfPresent(brain, "AnimWithMoving", ai.m_nMovingAnimation, GetAnimation);
    IfPresent(brain, "ReadyBattleIdle", ai.m_nBattleIdleAnimation, GetAnimation);
    if (const CTextTreeNode* pPassengers = brain.GetChild("PassengerInfo"))
    {
        ai.m_nPassengerBone = GetBone(*pPassengers, "Bone");
        ai.m_nPassengerPlaces = keys.Count(*pPassengers, "Count");
    }
    if (const CTextTreeNode* pLaunch = brain.GetChild("LaunchInfo"))
    {
        IfPresent(*pLaunch, "Bone", ai.m_nLaunchBone, GetBone);
        // A missing "Effect" keeps -1, whereas a plain GetBone would store 0 for it; this is the
        // one bone field whose initial value is not 0.
        IfPresent(*pLaunch, "Effect", ai.m_nLaunchEffectBone, GetBone);
        IfPresent(*pLaunch, "Animation", ai.m_nLaunchAnimation, GetAnimation);
    }
    if (const CTextTreeNode* pLanding = brain.GetChild("LandingInfo"))
    {
        ai.m_nLandingBone = GetBone(*pLanding, "Bone");
        ai.m_nLandingPlaces = keys.Count(*pLanding, "Count");
        keys.FloatIfPresent(*pLanding, "LandingDelay", ai.m_fLandingDelay);
        IfPresent(*pLanding, "Anim", ai.m_nLandingAnimation, GetAnimation);
    }
    // The block alone does not make a driver place, since HasDriverPlace looks at the four values.
    // If all of them end up 0, for instance because the bone name is unknown and nothing else is
    // given, the crew count gets no driver.
    if (const CTextTreeNode* pDriver = brain.GetChild("DriverInfo"))
    {
        IfPresent(*pDriver, "Walk", ai.m_nDriverWalkAnimation, GetAnimation);
        IfPresent(*pDriver, "Idle", ai.m_nDriverIdleAnimation, GetAnimation);
        ai.m_nDriverBone = GetBone(*pDriver, "Bone");
        keys.FlagIfPresent(*pDriver, "Hide", ai.m_bDriverHidden);
    }
    ReadWorkTool(brain, "RepairTool", keys, ai.m_fRepairSpeed, ai.m_nRepairAnimation, ai.m_fRepairDistance,
                 ai.m_nRepairTool, ai.m_nRepairToolBone);
    ReadWorkTool(brain, "BuildTool", keys, ai.m_fBuildSpeed, ai.m_nBuildAnimation, ai.m_fBuildDistance,
                 ai.m_nBuildTool, ai.m_nBuildToolBone);
    if (const CTextTreeNode* pHarvesting = brain.GetChild("HarvestingTool"))
    {
        const int nTools = pHarvesting->GetCount("ResourceTool");
        for (int i = 0; i < nTools; ++i)
            if (const CTextTreeNode* pTool = pHarvesting->GetChild("ResourceTool", i))
                ReadResourceTool(*pTool, keys, ai.m_aResourceTools.emplace_back());
    }
}

} // namespace

bool CAIDescriptionManager::LoadDescriptions(const char* pPath)
{
    // The index goes first because its keys view the names inside the records that DeleteAll
    // frees. Pointers obtained earlier from GetDescription or FindDescription do not survive this
    // call either.
    m_NameIndex.clear();
    m_aDescriptions.DeleteAll();
    return ReadTable(pPath, "Brain", m_pfnReport,
                     [this, pPath](const CTextTreeNode& brain) { ReadDescription(brain, pPath); });
}

void CAIDescriptionManager::ReadDescription(const CTextTreeNode& brain, const char* pszFile)
{
    // The record belongs to this pointer until the array has accepted it, so leaving early frees
    // it.
    auto pDescription = std::make_unique<SAIDescription>();
    SAIDescription& ai = *pDescription;
    ai.m_strName = GetText(brain, "AI");
    // Built after the name is read, because the notices on the later keys carry that name.
    const SKeyReader keys{m_pfnReport, pszFile, ai.m_strName.GetView()};
    // The count before Add is the position the record will take. If a record is dropped, the count
    // does not grow and the next one gets the same index, so index and position stay equal.
    ai.m_nIndex = GetCount();

    // A description without "TypeMove", or with any text other than "Fly", counts as walking. The
    // branch below then reads either the ground fit or the altitudes, and the other group keeps
    // its initial values.
    ai.m_bFlying = Has(brain, "TypeMove") && GetText(brain, "TypeMove").EqualNoCase("Fly") ? 1 : 0;
    if (ai.m_bFlying == 0)
    {
        if (Has(brain, "SetAtNormale"))
        {
            const CStr strFit = GetText(brain, "SetAtNormale");
            // Unlike "Fly", these names must match in case: "spider" gives gfNONE.
            ai.m_nGroundFit = strFit == "Spider" ? gfSPIDER : strFit == "Horse" ? gfHORSE : gfNONE;
        }
    }
    else
    {
        ai.m_fAltitude = keys.Float(brain, "Altitude");
        ai.m_fSeaLevelAltitude = keys.Float(brain, "AltitudeSeaLevel");
        ai.m_fClimb = keys.Float(brain, "FlyClimb");
    }
    keys.FloatIfPresent(brain, "ScreamRadius", ai.m_fScreamRadius, 20.0f);
    // Without the key the period stays at the record's 5; the 3 is only the reader's fallback for
    // a key that is there.
    keys.FloatIfPresent(brain, "ScreamPeriod", ai.m_fScreamPeriod, 3.0f);
    // From here to "CharacterPoints" the fields are always overwritten, so the defaults passed
    // here are the ones that count. They equal the initial values in SAIDescription; change both
    // together.
    ai.m_fVisibleRange = keys.Float(brain, "VisibleRange", 20.0f);
    ai.m_fAudibilityRange = keys.Float(brain, "AudibilityRange", 2.0f);
    ai.m_fVisibleAngle = keys.Float(brain, "VisibleAngle", 30.0f);
    ai.m_fEndurance = keys.Float(brain, "Endurance", 100.0f);
    ai.m_fStomach = keys.Float(brain, "Stomach", 100.0f);
    ai.m_fExperience = keys.Float(brain, "Experience", 10.0f);
    ai.m_nLevel = keys.Int(brain, "Level", 1);
    ai.m_nCharacterPoints = keys.Int(brain, "CharacterPoints", 1);
    keys.FlagIfPresent(brain, "Immune", ai.m_bImmune);
    if (const CTextTreeNode* pEyes = brain.GetChild("Eyes"))
    {
        ai.m_nEyesBone = GetBone(*pEyes, "Barrel");
        IfPresent(*pEyes, "Targeting", ai.m_nEyesController, GetController);
    }
    if (const CTextTreeNode* pPersonal = brain.GetChild("PersonalInfo"))
    {
        keys.FloatIfPresent(*pPersonal, "Speed", ai.m_fPersonalSpeed);
        keys.FloatIfPresent(*pPersonal, "RushAddForce", ai.m_fRushAddForce);
        keys.FloatIfPresent(*pPersonal, "RushLossValue", ai.m_fRushLossValue);
    }
    keys.FloatIfPresent(brain, "Acceleration", ai.m_fAcceleration);
    keys.FloatIfPresent(brain, "Braking", ai.m_fBraking);
    // "Acceleration" and "Braking" have to be read before this call: ReadGears checks both and
    // would report them as 0 for any unit with two or more gears.
    ReadGears(brain, keys, ai);
    if (Has(brain, "UnitClass"))
        ai.m_nUnitClass = GetUnitClassByName(GetText(brain, "UnitClass").GetString());
    if (Has(brain, "TypeAnimal"))
    {
        const CStr strAnimal = GetText(brain, "TypeAnimal");
        ai.m_nAnimalKind = strAnimal == "Predator"    ? akPREDATOR
                           : strAnimal == "Herbivore" ? akHERBIVORE
                                                      : akNONE;
    }
    ai.m_aExtraIdles = ReadNameList(brain, "AppendIdle", AnimationOf);
    // The manager itself is passed on so that the weapons can look up their forces.
    ReadBlocks(brain, keys, *this, ai);

    // Ownership moves only after Add succeeds; on failure the smart pointer still frees the
    // record, after the notice has used its name. The key views the name in the heap record, which
    // does not move when the array grows. try_emplace keeps an existing entry: of two descriptions
    // with one name at positions 3 and 7, the name finds 3, and 7 is reachable only by index.
    if (m_aDescriptions.Add(pDescription.get()) >= 0)
        m_NameIndex.try_emplace(pDescription.release()->m_strName.GetView(), ai.m_nIndex);
    else
        keys.Report("AI", "the description is dropped: out of memory");
}

#pragma once

// The AI description tables: the forces of "Data\Misc\Force.dat" (every weapon names one) and the
// descriptions of "Data\Misc\AIDescription.dat" (one "Brain" block per unit AI). This form reads
// what the unit tables ask of a description: its unit class, whether it is an animal, whether it
// flies, its speed gears, its harvesting and building tools, its passenger and landing places and its
// weapons. Both tables keep file order; a record's position is its index. Names compare exactly.

#include "core/CStr.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class CTextTreeNode;

// "TypeAnimal".
enum EAnimalKind : int32_t
{
    akPREDATOR = 0,
    akHERBIVORE = 1,
    akNONE = 2,
};

// One force: an action a weapon exerts.
struct SForce
{
    CStr m_strID;
    int32_t m_nType = 0; // "Type": "SideBySide" 0 ... "SectorImpact" 11; 0 for another text
};

// One speed gear ("SpeedInfo").
struct SAISpeedGear
{
    float m_fSpeed = 0.0f;
    float m_fTurnSpeed = 0.0f;
};

struct SAIDescription
{
    CStr m_strName;                     // "AI"
    int32_t m_bFlying = 0;              // "TypeMove" is "Fly" (case ignored)
    int32_t m_nIndex = -1;              // position in the table
    std::vector<SAISpeedGear> m_aGears; // as many as both "SpeedInfo" and "AnimInfo" give
    int32_t m_nUnitClass = 37;          // "UnitClass"; 37 none
    int32_t m_nAnimalKind = akNONE;     // "TypeAnimal"
    int32_t m_nResourceToolCount = 0;   // "ResourceTool" blocks of "HarvestingTool"
    int32_t m_nPassengerPlaces = 0;     // "PassengerInfo"/"Count"
    int32_t m_nLandingPlaces = 0;       // "LandingInfo"/"Count"
    std::vector<int32_t> m_aWeapons;    // force indices of every "WeaponInfo"; -1 unknown force
    float m_fBuildSpeed = 0.0f;         // "BuildTool"/"Speed": bricks a second; 0 cannot build
};

class CAIDescriptionManager
{
public:
    CAIDescriptionManager();
    ~CAIDescriptionManager();
    CAIDescriptionManager(const CAIDescriptionManager&) = delete;
    CAIDescriptionManager& operator=(const CAIDescriptionManager&) = delete;

    // Reads the force table, then the AI descriptions (weapons name forces).
    void Load();
    // Each replaces its table; false when the file cannot be read (the table is then empty).
    bool LoadForces(const char* pPath);
    bool LoadDescriptions(const char* pPath);

    int GetCount() const { return int(m_aDescriptions.size()); }
    // Null when the index, taken as unsigned, is not below the count.
    const SAIDescription* GetDescription(int nIndex) const;
    // The first description of that name; null when none.
    const SAIDescription* FindDescription(std::string_view strName) const;

    int GetForceCount() const { return int(m_aForces.size()); }
    // The index of the first force of that ID; -1 when none.
    int FindForce(std::string_view strName) const;
    const SForce* GetForce(int nIndex) const;
    // How many workers a machine of that AI needs: one per weapon for now; 0 for a name no
    // description has.
    int GetForceStrength(std::string_view strName) const;

    // "SideBySide" 0, "Shot" 1 ... "SectorImpact" 11; 0 for another text.
    static int GetForceTypeByName(const char* pName);

private:
    void ReadDescription(const CTextTreeNode& brain);

    std::vector<std::unique_ptr<SForce>> m_aForces;
    std::vector<std::unique_ptr<SAIDescription>> m_aDescriptions;
};

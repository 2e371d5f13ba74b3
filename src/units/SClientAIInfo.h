#pragma once

// The client mirror of a unit's AI state: the host fills it, sends it whole in message 102 and
// keeps the copy last sent; a network client stores the copy last received, and its unit
// queries answer from it. The record is its own wire layout (136 bytes, little endian, the
// padding zero), so it holds no pointer and nothing wider than the table gives.

#include <cstdint>

// Bits of SClientAIInfo::m_dwFlags.
enum EClientAIFlags : uint32_t
{
    caiHAS_AI_LINKS = 0x1,
    caiHAS_AI = 0x2,
    caiIN_PROGRESS = 0x4,
    caiOCCUPIED = 0x8,
    caiFACTORY = 0x10,
    caiFACTORY_HAS_WORKERS = 0x20,
    caiFACTORY_TAKES_WORKER = 0x40,
    caiEXPLOSIVE_READY = 0x80,
    caiCAN_HARVEST = 0x100,
    caiGUNNER_PLACES = 0x200,
    caiCAN_MOVE = 0x400,
    caiPASSENGERS = 0x800,
    caiDRIVER_ABOARD = 0x1000,
    caiDRIVER_PLACE = 0x2000,
    caiCREW_COMPLETE = 0x4000,
    caiCAN_CARRY_PASSENGERS = 0x8000,
    caiCAN_CARRY_LANDING = 0x10000,
    caiLANDING_READY = 0x20000,
    caiHAS_EXPLOSIVE = 0x40000,
    caiSELECTABLE = 0x80000,
    caiFREE_TO_MOVE = 0x100000,
    caiOUTSIDE_HOST = 0x200000,
    caiLADDER_READY = 0x800000,
    caiHAS_LADDER = 0x1000000,
    caiIDLE = 0x2000000,
    caiGATE_OPEN = 0x4000000,
    caiCAN_TAKE_TOOL = 0x8000000,
    caiWORKING = 0x10000000,
    caiVISITOR = 0x20000000,
};

struct SClientAIInfo
{
    uint32_t m_dwFlags = 0;
    int16_t m_anWeaponFigures[3] = {0, 0, 0};
    uint8_t m_byProgress = 0;
    uint8_t m_byFactoryWorkerLimit = 0;
    uint8_t m_byFactoryWorkerCount = 0;
    uint8_t m_byFreePassengerPlaces = 0;
    uint8_t m_byCrewCount = 0;
    uint8_t m_byCrewPlaceCount = 0;
    uint8_t m_byGunnerCount = 0;
    uint8_t m_byCarriedResourceAmount = 0;
    uint8_t m_byResourceAmount = 0;
    uint8_t m_byBehaviour = 16; // standing guard
    uint8_t m_byAggressive = 2; // aggressive
    uint8_t m_aPad21[3] = {0, 0, 0};
    float m_afFireSector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int16_t m_nExperience = 0;
    uint8_t m_byLevel = 1;
    uint8_t m_byPad43 = 0;
    int32_t m_nFormation = 0;
    float m_afCustomFormationPlace[2] = {0.0f, 0.0f};
    int32_t m_nCustomFormationID = -1;
    float m_afRallyPoint[3] = {0.0f, 0.0f, 0.0f};
    float m_fOpacity = 1.0f;
    uint8_t m_byUpgradeInProgress = 255; // none
    uint8_t m_aPad77[3] = {0, 0, 0};
    uint32_t m_adwUpgradeButtons[4] = {0, 0, 0, 0};    // two 64-bit words, low half first
    uint32_t m_adwStartableUpgrades[4] = {0, 0, 0, 0}; // likewise
    uint32_t m_adwFinishedUpgrades[4] = {0, 0, 0, 0};  // likewise
    uint8_t m_byProductionQueueLength = 0;
    uint8_t m_byProductionCapacity = 0;
    uint8_t m_aPad130[6] = {0, 0, 0, 0, 0, 0};
};
static_assert(sizeof(SClientAIInfo) == 136, "SClientAIInfo is a wire record");

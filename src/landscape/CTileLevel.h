#pragma once

// One level of detail of the terrain's texture tiles: a fixed number of tile records found by a
// 256-bucket hash of the tile's position and kept in a most-recently-used list, so that a full
// level recycles the tile that has gone unused longest.

#include <cstddef>
#include <cstdint>
#include <vector>

class IDirect3DTexture9;

struct STileRecord
{
    int32_t m_nX = -1; // -1 while the record is free
    int32_t m_nY = -1;
    IDirect3DTexture9* m_pTexture = nullptr; // owned by the cache's pool
    int32_t m_nPrev = -1;                    // the recently-used list, front = most recent
    int32_t m_nNext = -1;
    int32_t m_nHashPrev = -1;
    int32_t m_nHashNext = -1;
    uint32_t m_dwFlags = 0;
};

class CTileLevel
{
public:
    static constexpr uint32_t USED_THIS_FRAME = 1;
    static constexpr int HASH_SIZE = 256;

    CTileLevel() { ClearTiles(); }
    virtual ~CTileLevel() = default;

    // Marks the level unused and drops its records.
    void Clear();
    // Allocates nCapacity free records.
    void AllocateTiles(int nCapacity);
    // Frees every record (the textures stay with the pool).
    void ClearTiles();

    // The record of tile (x, y), or -1.
    int32_t Find(int32_t nX, int32_t nY) const;
    // Moves a found record to the front of the recently-used list.
    void Touch(int32_t nRecord);
    // A record for tile (x, y): a fresh one while any is left, else the least recently used one
    // (taken out of the hash). It is put in the hash and at the front of the list; its texture,
    // if any, is still the old tile's and must be filled. -1 when the level has no records.
    int32_t Take(int32_t nX, int32_t nY);
    void ClearUsedFlags();

    bool m_bUsed = false;
    int32_t m_nRadius = 0;     // tiles around the camera's tile
    int32_t m_nTextureLog = 0; // log2 of the textures' side
    float m_fSwitchDistance = 0.0f;
    bool m_bWhole = false; // every tile resident
    int32_t m_nCapacity = 0;
    int32_t m_nLevel = 0;
    int32_t m_aHash[HASH_SIZE];
    std::vector<STileRecord> m_aTiles;
    int32_t m_nHandedOut = 0;
    int32_t m_nHead = -1;
    int32_t m_nTail = -1;

private:
    static int Bucket(int32_t nX, int32_t nY) { return (nY & 15) * 16 + (nX & 15); }
    void Unlink(int32_t nRecord);
    void LinkFront(int32_t nRecord);
    void HashRemove(int32_t nRecord);
    void HashInsert(int32_t nRecord);
};

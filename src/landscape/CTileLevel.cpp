/*
 * Keeps a fixed pool of tile records threaded on two sets of links at once: hash chains for lookup
 * by position and one recency list for recycling. A lookup goes through Find, then Touch on a hit
 * or Take on a miss. Take does not check whether the tile already has a record, so calling it
 * without Find can enter one tile twice. Links are indices into m_aTiles, with -1 as the end.
 */
#include "landscape/CTileLevel.h"

void CTileLevel::Clear()
{
    m_bUsed = false;
    m_nRadius = 0;
    m_nTextureLog = 0;
    m_fSwitchDistance = 0.0f;
    m_bWhole = false;
    m_nCapacity = 0;
    m_aTiles.clear();
    ClearTiles();
}

void CTileLevel::AllocateTiles(int nCapacity)
{
    m_nCapacity = nCapacity;
    m_aTiles.assign(static_cast<size_t>(nCapacity), STileRecord());
    ClearTiles();
}

void CTileLevel::ClearTiles()
{
    for (int32_t& nFirst : m_aHash)
        nFirst = -1;
    for (STileRecord& tile : m_aTiles)
        tile = STileRecord();
    // Records are handed out in index order from 0 again, so the free ones need no list of their
    // own.
    m_nHandedOut = 0;
    m_nHead = m_nTail = -1;
}

int32_t CTileLevel::Find(int32_t nX, int32_t nY) const
{
    // Tiles 16 apart share a bucket: (1, 2) and (17, 2) both land in 2 * 16 + 1 = 33, so both
    // coordinates are compared along the chain.
    for (int32_t i = m_aHash[Bucket(nX, nY)]; i >= 0; i = m_aTiles[i].m_nHashNext)
        if (m_aTiles[i].m_nX == nX && m_aTiles[i].m_nY == nY)
            return i;
    return -1;
}

void CTileLevel::Touch(int32_t nRecord)
{
    if (m_nHead == nRecord)
        return;
    // Unlinking comes first: LinkFront overwrites both links, and the old neighbours would go on
    // pointing here.
    Unlink(nRecord);
    LinkFront(nRecord);
}

int32_t CTileLevel::Take(int32_t nX, int32_t nY)
{
    int32_t nRecord;
    if (m_nHandedOut < static_cast<int32_t>(m_aTiles.size()))
        nRecord = m_nHandedOut++;
    else if (m_nTail >= 0)
    {
        nRecord = m_nTail;
        Unlink(nRecord);
        // Done while the record still holds the old tile's position, from which HashRemove finds
        // the bucket when the record heads its chain.
        HashRemove(nRecord);
    }
    else
        return -1;
    STileRecord& tile = m_aTiles[nRecord];
    tile.m_nX = nX;
    tile.m_nY = nY;
    HashInsert(nRecord);
    LinkFront(nRecord);
    return nRecord;
}

void CTileLevel::ClearUsedFlags()
{
    for (STileRecord& tile : m_aTiles)
        tile.m_dwFlags &= ~USED_THIS_FRAME;
}

void CTileLevel::Unlink(int32_t nRecord)
{
    STileRecord& tile = m_aTiles[nRecord];
    if (tile.m_nPrev >= 0)
        m_aTiles[tile.m_nPrev].m_nNext = tile.m_nNext;
    else
        m_nHead = tile.m_nNext;
    if (tile.m_nNext >= 0)
        m_aTiles[tile.m_nNext].m_nPrev = tile.m_nPrev;
    else
        m_nTail = tile.m_nPrev;
    tile.m_nPrev = tile.m_nNext = -1;
}

void CTileLevel::LinkFront(int32_t nRecord)
{
    STileRecord& tile = m_aTiles[nRecord];
    tile.m_nPrev = -1;
    tile.m_nNext = m_nHead;
    if (m_nHead >= 0)
        m_aTiles[m_nHead].m_nPrev = nRecord;
    m_nHead = nRecord;
    if (m_nTail < 0)
        m_nTail = nRecord;
}

void CTileLevel::HashRemove(int32_t nRecord)
{
    STileRecord& tile = m_aTiles[nRecord];
    if (tile.m_nHashPrev >= 0)
        m_aTiles[tile.m_nHashPrev].m_nHashNext = tile.m_nHashNext;
    else
        m_aHash[Bucket(tile.m_nX, tile.m_nY)] = tile.m_nHashNext;
    if (tile.m_nHashNext >= 0)
        m_aTiles[tile.m_nHashNext].m_nHashPrev = tile.m_nHashPrev;
    tile.m_nHashPrev = tile.m_nHashNext = -1;
}

void CTileLevel::HashInsert(int32_t nRecord)
{
    STileRecord& tile = m_aTiles[nRecord];
    int32_t& nFirst = m_aHash[Bucket(tile.m_nX, tile.m_nY)];
    tile.m_nHashPrev = -1;
    tile.m_nHashNext = nFirst;
    if (nFirst >= 0)
        m_aTiles[nFirst].m_nHashPrev = nRecord;
    nFirst = nRecord;
}

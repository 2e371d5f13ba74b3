#pragma once

// The terrain: height field and pyramid, error map, tessellation and mesh, tile textures and patches, the
// ".land" and ".etl" files. It may use platform, core and render; what the terrain carries from above
// (lightmaps, morphs) comes through host interfaces declared here.

#include <cstdint>

class CBinaryFile;
class CLandscapeData;
class CLocalVariance;

// One error code a grid vertex: how far the surface may stray when the vertex is left out of the
// mesh (TerrainErrors.h). The tessellation reads one byte per candidate split and compares one
// integer against g_aSplitDistance. The four corner bytes are never written or read.
class CErrorMap
{
public:
    CErrorMap();
    virtual ~CErrorMap();
    CErrorMap(const CErrorMap&) = delete;
    CErrorMap& operator=(const CErrorMap&) = delete;

    // Computes every code from the current height grid; false when there is no grid or no memory.
    bool Build();
    void Free();
    bool IsBuilt() const { return m_pCodes != nullptr; }
    // Compares every code with the heights; square centres of a level at or above nPageLevel and
    // edge midpoints above it are not compared (the local variances of morphs leave them alone).
    bool Check(int32_t nPageLevel) const;

    // The error map section of a landscape file: marker, M, S (2 bytes each), two old scale floats
    // when the file is in the old encoding, S x S codes, marker. M must equal the grid's N and S be
    // M + 1. bScaleByTwenty multiplies the second old float by 20 (8-bit files).
    bool Read(CBinaryFile& file, bool bScaleByTwenty, bool bCurrentEncoding);
    bool Write(CBinaryFile& file) const;

    // The four ways a morph writes a local variance into the map; see CLocalVariance.
    // Raises: where the map's code is lower, it takes the entry's and the entry keeps the old one,
    // marked. ApplyVarianceMarked swaps the marked ones back. WriteUnmarked writes every entry without
    // a mark, WriteVariance every entry.
    void ApplyVariance(CLocalVariance& variance);
    void ApplyVarianceMarked(CLocalVariance& variance);
    void WriteUnmarked(const CLocalVariance& variance);
    void WriteVariance(const CLocalVariance& variance);

    uint8_t GetCode(int32_t nX, int32_t nY) const { return m_pCodes[nY * m_nSide + nX]; }
    uint8_t* GetCodes() const { return m_pCodes; }
    int32_t GetSide() const { return m_nSide; }

    void MoveToSnapshot(CLandscapeData& data);
    void MoveFromSnapshot(CLandscapeData& data);

    int32_t m_nCells; // M, equal to the grid's N
    float m_fLegacyScale0;
    float m_fLegacyScale1;

private:
    bool Allocate();

    int32_t m_nSide;   // S = M + 1
    uint8_t* m_pCodes; // S x S, row y after row y
    uint8_t m_bAlive;
};

extern CErrorMap g_ErrorMap;

// The split distances, one per error code: a vertex with code c splits when 128 x its squared
// distance from the camera in cells is below g_aSplitDistance[c].
extern int32_t g_aSplitDistance[256];

// Fills g_aSplitDistance for the tolerance, the camera zoom and the field of view (degrees).
void ComputeSplitDistances(float fZoom, float fFieldOfView);

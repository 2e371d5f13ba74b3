// Mesh entries of the geometry pack: the parse and its checks (vertices, triangles, parts,
// skeleton, footprint, walkable contours), without textures or a device.

#include "FuzzSupport.h"
#include "render/CModelMesh.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddPackSeeds("Data\\Geometry.res", ".geo");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::Init();
    // A block of exactly the entry's size, as a pack entry ends where the next begins.
    const std::vector<uint8_t> aEntry(pData, pData + nSize);
    CModelMesh mesh;
    mesh.ReadEntry(aEntry.data(), uint32_t(aEntry.size()));
    return 0;
}

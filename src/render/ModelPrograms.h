#pragma once

// The three vertex programs that draw models (shader model 1.1, written as ARB vertex programs),
// the 40-byte vertex declaration they read and their constant registers. The draw queue
// (CModelDrawQueue) fills the registers; every program shares one layout:
//
//   c0       (1, 0, 765.01, 3)
//   c1..c4   transpose of view x projection
//   c5       ambient colour, opacity in w
//   c6, c7   light 0 colour, light 0 direction (the way the light travels)
//   c8, c9   light 1 colour, light 1 direction
//   c22..    skinned: three registers per bone of the part, in palette order: the rows of its
//            3x4 skin transform (translation in w)
//   c22..c24 rigid: the part's only bone the same way, w 0 (turns normals)
//   c25..c28 rigid: transpose of (bone x view x projection)
//   c90      (far plane F, 1 / (F - F x model fog start part), 0, 0)
//
// Blend indices arrive as a D3DCOLOR: the first bone byte is blue, the second green; scaled by
// 765.01 (3 x 255 and a little) they become register offsets of three per bone that the address
// register truncates safely.

#include "core/CMatrix4.h"
#include "platform/d3d9/D3D9Types.h"
#include "render/GeometryFormat.h"
#include "render/SMatrix34.h"

namespace ModelPrograms
{

constexpr uint32_t REG_CONSTANTS = 0;
constexpr uint32_t REG_VIEW_PROJECTION = 1;
constexpr uint32_t REG_AMBIENT = 5;
constexpr uint32_t REG_LIGHTS = 6;      // colour, direction, colour, direction
constexpr uint32_t LIGHT_REGISTERS = 5; // c5..c9 together: one light set
constexpr uint32_t REG_BONES = 22;
constexpr uint32_t REG_RIGID_TRANSFORM = 25;
constexpr uint32_t REG_FOG = 90;
constexpr uint32_t REGISTERS_PER_BONE = 3;
// The bone registers end where the fog register starts.
constexpr uint32_t MAX_BONES = (REG_FOG - REG_BONES) / REGISTERS_PER_BONE;
static_assert(MAX_BONES == GeometryFormat::MAX_PART_BONES, "the meshes' bone limit is the programs' one");
// Registers the programs need from the device.
constexpr uint32_t REGISTER_COUNT = REG_FOG + 1;

// c0.
extern const float g_afProgramConstants[4];

// Program texts.
extern const char* const g_pszSkinnedProgram;
extern const char* const g_pszRigidProgram;
extern const char* const g_pszSilhouetteProgram;

// The mesh vertex (GeometryFormat::SMeshVertex) as a declaration: position, blend weight, blend
// indices as D3DCOLOR, normal, texture coordinates 0; ends with D3DDECL_END().
extern const D3DVERTEXELEMENT9 g_aMeshDeclaration[6];

// The three registers of a bone: the rows of its skin transform; with bNormalsOnly the
// translation (w) is 0.
void GetBoneRegisters(const SMatrix34& mSkin, bool bNormalsOnly, float aafOut[3][4]);
// The four registers of a transposed row-vector matrix (c1..c4 and c25..c28): register i holds
// column i.
void GetTransposedRegisters(const CMatrix4& m, float aafOut[4][4]);
// c90 for a far plane and the model fog start part.
void GetFogRegister(float fFarPlane, float fFogStartPart, float afOut[4]);

} // namespace ModelPrograms

/*
 * Defines the numbers, bit layouts and plain structs through which callers describe resources,
 * states and vertices to the device. It holds no state; its few functions are constexpr and pack
 * small parts into one 32-bit word. Several kinds of word are built that way: colours,
 * four-character formats, vertex formats, texture-stage arguments and shader versions.
 * D3D9Formats.cpp takes formats and vertex-format bits apart again to get sizes and declarations,
 * and D3D9ErrorText.cpp maps the result codes to text, so a value added here may need a case or a
 * row there.
 */
#pragma once

// Types, states and formats of the graphics device substitute (see D3D9.h). Only what the game
// uses is here. Enumerator values are the well-known ones, so that numbers written in data or
// quoted in texts (fog modes, texture-coordinate sources, vertex-format bits, four-character
// formats, result codes) mean the same thing everywhere.

#include "platform/d3d9/ComTypes.h"

#include <cstdint>

constexpr uint32_t D3D_SDK_VERSION = 31;

// Packed colour, 0xAARRGGBB.
using D3DCOLOR = uint32_t;

// Each channel is cut to 8 bits so that an oversized one cannot spill into its neighbour: 256
// becomes 0, not a carry. The channels 255, 128, 64, 192 give 0xFF8040C0.
constexpr D3DCOLOR D3DCOLOR_ARGB(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}
// The alpha is filled with 0xFF, so the colour is opaque where alpha is read: pure red is
// 0xFFFF0000.
constexpr D3DCOLOR D3DCOLOR_XRGB(uint32_t r, uint32_t g, uint32_t b)
{
    return D3DCOLOR_ARGB(0xFF, r, g, b);
}

// The first character goes into the lowest byte, so the code reads in order in little-endian
// memory: 'D', 'X', 'T', '1' gives 0x31545844. Being constexpr, it can supply enumerator values
// below.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    // The step through uint8_t matters where char is signed: a character above 127 would otherwise
    // widen to a negative number and set the higher bytes.
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// Result codes of the device (facility 0x876).
constexpr HRESULT D3D_OK = S_OK;
// The cast is needed because the literal lies above the signed 32-bit range. The set top bit makes
// the code negative, which is what marks failure in an HRESULT; the low 16 bits, here 0x818, are
// the code within the facility.
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = static_cast<HRESULT>(0x88760818u);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = static_cast<HRESULT>(0x88760819u);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = static_cast<HRESULT>(0x8876081Au);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = static_cast<HRESULT>(0x8876081Bu);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = static_cast<HRESULT>(0x8876081Cu);
constexpr HRESULT D3DERR_TOOMANYOPERATIONS = static_cast<HRESULT>(0x8876081Du);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREFILTER = static_cast<HRESULT>(0x8876081Eu);
constexpr HRESULT D3DERR_UNSUPPORTEDFACTORVALUE = static_cast<HRESULT>(0x8876081Fu);
constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = static_cast<HRESULT>(0x88760821u);
constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = static_cast<HRESULT>(0x88760823u);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = static_cast<HRESULT>(0x88760827u);
constexpr HRESULT D3DERR_NOTFOUND = static_cast<HRESULT>(0x88760866u);
constexpr HRESULT D3DERR_MOREDATA = static_cast<HRESULT>(0x88760867u);
constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868u);
// Follows D3DERR_DEVICELOST in the life of a lost device: a caller waits while it sees that code,
// and calls Reset once it sees this one.
constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869u);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
constexpr HRESULT D3DERR_INVALIDDEVICE = static_cast<HRESULT>(0x8876086Bu);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
// Belongs to D3DLOCK_DONOTWAIT: it reports a busy resource, so the call can be tried again later.
constexpr HRESULT D3DERR_WASSTILLDRAWING = static_cast<HRESULT>(0x8876021Cu);

// Plain numbers and four-character codes share this type, so it needs the full 32 bits. Names list
// the channels from the high bits down: R5G6B5 has red in the top five bits. A value without a
// case in GetFormatInfo has no size.
enum D3DFORMAT : uint32_t
{
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    // Same layout as A8R8G8B8, but the top byte carries no meaning as alpha. PackColor still
    // copies the colour's alpha into it.
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_A8 = 28,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_A2R10G10B10 = 35,
    D3DFMT_A16B16G16R16 = 36,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    // 15 depth bits and 1 stencil bit share the two bytes.
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    // 24 depth bits, 4 unused and 4 stencil bits make up the four bytes.
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D16 = 80,
    // Two bytes per index reach vertex 65535; larger meshes need the four-byte format.
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    // A block of 16 pixels takes 8 bytes here, half a byte per pixel, and twice that in the other
    // four formats.
    D3DFMT_DXT1 = MakeFourCC('D', 'X', 'T', '1'),
    // DXT2 and DXT4 are laid out like DXT3 and DXT5; the difference is that their colours are
    // already multiplied by alpha, which changes the blending they need.
    D3DFMT_DXT2 = MakeFourCC('D', 'X', 'T', '2'),
    D3DFMT_DXT3 = MakeFourCC('D', 'X', 'T', '3'),
    D3DFMT_DXT4 = MakeFourCC('D', 'X', 'T', '4'),
    D3DFMT_DXT5 = MakeFourCC('D', 'X', 'T', '5'),
};

enum D3DDEVTYPE : uint32_t
{
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
    D3DDEVTYPE_SW = 3,
};

enum D3DRESOURCETYPE : uint32_t
{
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

enum D3DPOOL : uint32_t
{
    D3DPOOL_DEFAULT = 0, // lost with the device: release before Reset
    D3DPOOL_MANAGED = 1, // kept by the device across a reset
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};

// Usage flags of resources.
constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x00000001;
constexpr uint32_t D3DUSAGE_DEPTHSTENCIL = 0x00000002;
constexpr uint32_t D3DUSAGE_WRITEONLY = 0x00000008;
constexpr uint32_t D3DUSAGE_SOFTWAREPROCESSING = 0x00000010;
constexpr uint32_t D3DUSAGE_DONOTCLIP = 0x00000020;
constexpr uint32_t D3DUSAGE_POINTS = 0x00000040;
constexpr uint32_t D3DUSAGE_NPATCHES = 0x00000100;
// Goes with D3DLOCK_DISCARD and D3DLOCK_NOOVERWRITE, which are meant for dynamic resources.
constexpr uint32_t D3DUSAGE_DYNAMIC = 0x00000200;

// Lock flags.
constexpr uint32_t D3DLOCK_READONLY = 0x00000010;
constexpr uint32_t D3DLOCK_NOSYSLOCK = 0x00000800;
// The caller promises to leave alone the data that earlier draws may still read, so the lock need
// not wait. The usual pattern appends with this flag and starts over with D3DLOCK_DISCARD when the
// buffer is full.
constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x00001000;
// The old contents are given up, so everything drawn afterwards must be written again.
constexpr uint32_t D3DLOCK_DISCARD = 0x00002000;
constexpr uint32_t D3DLOCK_DONOTWAIT = 0x00004000;
constexpr uint32_t D3DLOCK_NO_DIRTY_UPDATE = 0x00008000;

// ProcessVertices: write only the positions of the destination vertices.
constexpr uint32_t D3DPV_DONOTCOPYDATA = 0x00000001;

// Clear flags.
constexpr uint32_t D3DCLEAR_TARGET = 0x00000001;
constexpr uint32_t D3DCLEAR_ZBUFFER = 0x00000002;
// Needs a depth format with stencil bits, such as D3DFMT_D24S8. The three flags combine by OR; all
// together they are 7.
constexpr uint32_t D3DCLEAR_STENCIL = 0x00000004;

// Behaviour flags of device creation.
constexpr uint32_t D3DCREATE_FPU_PRESERVE = 0x00000002;
constexpr uint32_t D3DCREATE_MULTITHREADED = 0x00000004;
constexpr uint32_t D3DCREATE_PUREDEVICE = 0x00000010;
// The software, hardware and mixed flags exclude one another: device creation takes one of them.
constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x00000020;
constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x00000040;
constexpr uint32_t D3DCREATE_MIXED_VERTEXPROCESSING = 0x00000080;

constexpr uint32_t D3DADAPTER_DEFAULT = 0;
constexpr uint32_t D3DSPD_IUNKNOWN = 0x00000001;
constexpr uint32_t D3DSGR_NO_CALIBRATION = 0x00000000;
constexpr uint32_t D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x00000001;
constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0x00000000;
constexpr uint32_t D3DPRESENT_INTERVAL_ONE = 0x00000001;
// Uses the top bit, so it must stay in an unsigned type.
constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;

enum D3DSWAPEFFECT : uint32_t
{
    // The back buffer's contents are undefined after a present, so each frame must be drawn in
    // full.
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
};

// From 2 up the value is the number of samples itself; 0 and 1 are special cases.
enum D3DMULTISAMPLE_TYPE : uint32_t
{
    D3DMULTISAMPLE_NONE = 0,
    D3DMULTISAMPLE_NONMASKABLE = 1,
    D3DMULTISAMPLE_2_SAMPLES = 2,
    D3DMULTISAMPLE_4_SAMPLES = 4,
    D3DMULTISAMPLE_8_SAMPLES = 8,
    D3DMULTISAMPLE_16_SAMPLES = 16,
};

enum D3DBACKBUFFER_TYPE : uint32_t
{
    D3DBACKBUFFER_TYPE_MONO = 0,
};

// The faces run from 0 to 5 in pairs: half the value is the axis and an odd value is the negative
// side. NEGATIVE_Y is 3, so axis 1 and negative.
enum D3DCUBEMAP_FACES : uint32_t
{
    D3DCUBEMAP_FACE_POSITIVE_X = 0,
    D3DCUBEMAP_FACE_NEGATIVE_X = 1,
    D3DCUBEMAP_FACE_POSITIVE_Y = 2,
    D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
    D3DCUBEMAP_FACE_POSITIVE_Z = 4,
    D3DCUBEMAP_FACE_NEGATIVE_Z = 5,
};

// Numbering starts at 1, so a zeroed value is no primitive type and GetPrimitiveVertexCount gives
// 0 for it.
enum D3DPRIMITIVETYPE : uint32_t
{
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

enum D3DTRANSFORMSTATETYPE : uint32_t
{
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    // Stage n has its matrix at this value plus n; the eight entries match D3D_MAX_TEXTURE_STAGES.
    D3DTS_TEXTURE0 = 16,
    D3DTS_TEXTURE1 = 17,
    D3DTS_TEXTURE2 = 18,
    D3DTS_TEXTURE3 = 19,
    D3DTS_TEXTURE4 = 20,
    D3DTS_TEXTURE5 = 21,
    D3DTS_TEXTURE6 = 22,
    D3DTS_TEXTURE7 = 23,
    D3DTS_WORLD = 256,
};

// A state's value is a 32-bit word whatever it means. Those marked as float bits need the pattern
// copied, not a numeric cast: 1.0f is passed as 0x3F800000, while a cast would pass 1, which reads
// back as a float next to zero.
enum D3DRENDERSTATETYPE : uint32_t
{
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    // Compared with alpha on a scale of 0 to 255, not 0 to 1.
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_FOGCOLOR = 34,
    // Chooses fog worked out per pixel, while D3DRS_FOGVERTEXMODE chooses it per vertex. Both take
    // D3DFOGMODE values.
    D3DRS_FOGTABLEMODE = 35,
    D3DRS_FOGSTART = 36,   // float bits
    D3DRS_FOGEND = 37,     // float bits
    D3DRS_FOGDENSITY = 38, // float bits
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    // A packed D3DCOLOR, read by stages through D3DTA_TFACTOR and by D3DTOP_BLENDFACTORALPHA.
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_WRAP0 = 128, // texture wrapping of coordinate set n at D3DRS_WRAP0 + n; kept, not applied
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    // This and the next three take D3DMATERIALCOLORSOURCE values.
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    D3DRS_VERTEXBLEND = 151,
    D3DRS_CLIPPLANEENABLE = 152, // bit mask of user clip planes; kept, none are applied
    D3DRS_INDEXEDVERTEXBLENDENABLE = 167,
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_BLENDOP = 171,
    D3DRS_SLOPESCALEDEPTHBIAS = 175, // float bits
    // Float bits: a depth-bias level, positive values drawing nearer the camera; one level is
    // the smallest resolvable depth step. A small integer (a pattern below the smallest normal
    // float) is taken as that many levels, so integer levels work as well as float ones.
    D3DRS_DEPTHBIAS = 195,
};

// An array of this size can be indexed by the state values directly, at the cost of unused slots
// for the gaps.
constexpr uint32_t D3DRS_COUNT = 210; // one above the highest render state

enum D3DTEXTURESTAGESTATETYPE : uint32_t
{
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    // Packs two things into one word; see the D3DTSS_TCI values for the upper half.
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    // The third operand, used by D3DTOP_LERP as the blend factor.
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    D3DTSS_RESULTARG = 28,
};

constexpr uint32_t D3DTSS_COUNT = 33;

enum D3DSAMPLERSTATETYPE : uint32_t
{
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MIPMAPLODBIAS = 8, // float bits
    // Names the most detailed level that may be used, so a higher number means a coarser texture
    // and 0 allows the full chain.
    D3DSAMP_MAXMIPLEVEL = 9,
    D3DSAMP_MAXANISOTROPY = 10,
};

constexpr uint32_t D3DSAMP_COUNT = 14;
constexpr uint32_t D3D_MAX_TEXTURE_STAGES = 8;
constexpr uint32_t D3D_MAX_SAMPLERS = 16;
constexpr uint32_t D3D_MAX_LIGHTS = 8;           // lights enabled at once
constexpr uint32_t D3D_MAX_VS_CONSTANTS = 256;   // float4 vertex-program constants
// Leaves ample room for FVFToDeclaration, whose longest result is 16: position, weights, indices,
// normal, point size, two colours, eight texture sets and the end marker.
constexpr uint32_t D3D_MAX_VERTEX_ELEMENTS = 64; // elements of one declaration, end marker included

enum D3DZBUFFERTYPE : uint32_t
{
    D3DZB_FALSE = 0,
    D3DZB_TRUE = 1,
};

enum D3DFILLMODE : uint32_t
{
    D3DFILL_POINT = 1,
    D3DFILL_WIREFRAME = 2,
    D3DFILL_SOLID = 3,
};

enum D3DSHADEMODE : uint32_t
{
    D3DSHADE_FLAT = 1,
    D3DSHADE_GOURAUD = 2,
};

// Source and destination are each multiplied by their factor before D3DBLENDOP joins them; the INV
// factors are one minus the value. SRCALPHA with INVSRCALPHA is plain transparency: an alpha of
// 0.25 gives a quarter of the new colour and three quarters of the old.
enum D3DBLEND : uint32_t
{
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
};

enum D3DBLENDOP : uint32_t
{
    D3DBLENDOP_ADD = 1,
    D3DBLENDOP_SUBTRACT = 2,
    // Destination minus source; SUBTRACT is source minus destination.
    D3DBLENDOP_REVSUBTRACT = 3,
    // MIN and MAX compare the unscaled colours, so the blend factors have no effect.
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};

// Clockwise is judged on the screen, y pointing down.
enum D3DCULL : uint32_t
{
    D3DCULL_NONE = 1,
    // Names the winding that is thrown away, not the one that is kept.
    D3DCULL_CW = 2,
    D3DCULL_CCW = 3,
};

// The new value stands on the left, so LESS passes when new is below stored. Minus one, the value
// is a mask of less (1), equal (2) and greater (4): LESSEQUAL is 4, and 3 is less plus equal.
enum D3DCMPFUNC : uint32_t
{
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

enum D3DSTENCILOP : uint32_t
{
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO = 2,
    D3DSTENCILOP_REPLACE = 3,
    // The SAT forms stop at the limits while INCR and DECR wrap: with 8 stencil bits, 255 stays
    // 255 here and becomes 0 with INCR.
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT = 6,
    D3DSTENCILOP_INCR = 7,
    D3DSTENCILOP_DECR = 8,
};

enum D3DFOGMODE : uint32_t
{
    D3DFOG_NONE = 0,
    D3DFOG_EXP = 1,
    D3DFOG_EXP2 = 2,
    // Uses the fog start and end, the two exponential modes the density. With start 10 and end 50,
    // a distance of 20 leaves (50 - 20) / 40 = 0.75 of the object's colour.
    D3DFOG_LINEAR = 3,
};

enum D3DMATERIALCOLORSOURCE : uint32_t
{
    D3DMCS_MATERIAL = 0,
    // The vertex's diffuse colour, and COLOR2 its specular one; FVFToDeclaration gives them usage
    // indices 0 and 1.
    D3DMCS_COLOR1 = 1,
    D3DMCS_COLOR2 = 2,
};

enum D3DVERTEXBLENDFLAGS : uint32_t
{
    D3DVBF_DISABLE = 0,
};

constexpr uint32_t D3DCOLORWRITEENABLE_RED = 1;
constexpr uint32_t D3DCOLORWRITEENABLE_GREEN = 2;
constexpr uint32_t D3DCOLORWRITEENABLE_BLUE = 4;
constexpr uint32_t D3DCOLORWRITEENABLE_ALPHA = 8;

enum D3DTEXTUREOP : uint32_t
{
    // Ends the chain: the stages after a disabled one do not run either.
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    // Adds and takes off 0.5, so an argument can darken as well as brighten: 0.75 and 0.5 give
    // 0.75.
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    // The sum minus the product, which cannot pass 1 for inputs up to 1: 0.5 and 0.5 give 0.75.
    D3DTOP_ADDSMOOTH = 11,
    // The BLEND operations mix the two arguments by an alpha, the first weighted by it and the
    // second by one minus it; they differ in where the alpha comes from.
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA = 14,
    D3DTOP_BLENDCURRENTALPHA = 16,
    D3DTOP_DOTPRODUCT3 = 24,
    D3DTOP_LERP = 26,
};

// Texture-stage arguments: a source in the low bits, modifiers above.
constexpr uint32_t D3DTA_SELECTMASK = 0x0000000F;
// Zero, so it cannot be tested as a bit: mask with D3DTA_SELECTMASK first, then compare.
constexpr uint32_t D3DTA_DIFFUSE = 0x00000000;
// The result of the stage before; the first stage has none and reads the diffuse colour.
constexpr uint32_t D3DTA_CURRENT = 0x00000001;
constexpr uint32_t D3DTA_TEXTURE = 0x00000002;
constexpr uint32_t D3DTA_TFACTOR = 0x00000003;
constexpr uint32_t D3DTA_SPECULAR = 0x00000004;
// Takes one minus the source. D3DTA_TEXTURE with this is 0x12: the mask gives 2 and the modifier
// bit remains.
constexpr uint32_t D3DTA_COMPLEMENT = 0x00000010;
constexpr uint32_t D3DTA_ALPHAREPLICATE = 0x00000020;

// D3DTSS_TEXCOORDINDEX: the vertex's coordinate set in the low 16 bits, a generator above.
constexpr uint32_t D3DTSS_TCI_PASSTHRU = 0x00000000;
constexpr uint32_t D3DTSS_TCI_CAMERASPACENORMAL = 0x00010000;
constexpr uint32_t D3DTSS_TCI_CAMERASPACEPOSITION = 0x00020000;
// The generators are numbers, not flags: this one contains the bits of the two above, so the upper
// half has to be compared as a whole.
constexpr uint32_t D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x00030000;

enum D3DTEXTURETRANSFORMFLAGS : uint32_t
{
    D3DTTFF_DISABLE = 0,
    D3DTTFF_COUNT1 = 1,
    D3DTTFF_COUNT2 = 2,
    D3DTTFF_COUNT3 = 3,
    D3DTTFF_COUNT4 = 4,
    // Added to a count, it divides the coordinates by the last one counted: with COUNT3, the first
    // two are divided by the third.
    D3DTTFF_PROJECTED = 256,
};

enum D3DTEXTUREFILTERTYPE : uint32_t
{
    // As the mip filter, this turns mipmapping off.
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};

enum D3DTEXTUREADDRESS : uint32_t
{
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
};

// Flexible vertex format bits. Elements follow each other in this order: position (XYZ,
// XYZRHW or XYZ with blend weights), normal, point size, diffuse, specular, texture sets.
constexpr uint32_t D3DFVF_XYZ = 0x002;
constexpr uint32_t D3DFVF_XYZRHW = 0x004; // pre-transformed: pixels, depth 0..1, 1/w
constexpr uint32_t D3DFVF_XYZB1 = 0x006;
constexpr uint32_t D3DFVF_XYZB2 = 0x008;
constexpr uint32_t D3DFVF_XYZB3 = 0x00A;
constexpr uint32_t D3DFVF_XYZB4 = 0x00C;
constexpr uint32_t D3DFVF_XYZB5 = 0x00E;
// The position is a number in these bits, not a set of flags. D3DFVF_XYZB1 (6) includes the bits
// of both XYZ (2) and XYZRHW (4), so mask first and compare the result.
constexpr uint32_t D3DFVF_POSITION_MASK = 0x00E;
constexpr uint32_t D3DFVF_NORMAL = 0x010;
constexpr uint32_t D3DFVF_PSIZE = 0x020;
constexpr uint32_t D3DFVF_DIFFUSE = 0x040;
constexpr uint32_t D3DFVF_SPECULAR = 0x080;
// Four bits can count to 15, but FVFToDeclaration refuses more than 8 sets.
constexpr uint32_t D3DFVF_TEXCOUNT_MASK = 0xF00;
constexpr uint32_t D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr uint32_t D3DFVF_TEX0 = 0x000;
constexpr uint32_t D3DFVF_TEX1 = 0x100;
constexpr uint32_t D3DFVF_TEX2 = 0x200;
constexpr uint32_t D3DFVF_TEX3 = 0x300;
constexpr uint32_t D3DFVF_TEX4 = 0x400;
// The last beta is four bytes of blend indices instead of a float weight. FVFToDeclaration takes
// this or the D3DCOLOR form, not both, and just with D3DFVF_XYZB1 to D3DFVF_XYZB5.
constexpr uint32_t D3DFVF_LASTBETA_UBYTE4 = 0x1000;
constexpr uint32_t D3DFVF_LASTBETA_D3DCOLOR = 0x8000;

// Coordinate count of texture set i (default two floats).
constexpr uint32_t D3DFVF_TEXCOORDSIZE1(uint32_t i)
{
    // TexCoordComponents reads this code back. The set must be below 8, as set 8 would shift by
    // 32.
    return 3u << (i * 2 + 16);
}
constexpr uint32_t D3DFVF_TEXCOORDSIZE2(uint32_t)
{
    // Two floats are the zero code, so the set number has no effect and the parameter stays
    // unnamed.
    return 0;
}
constexpr uint32_t D3DFVF_TEXCOORDSIZE3(uint32_t i)
{
    // Set 1 puts its code at bit 18, giving 0x40000.
    return 1u << (i * 2 + 16);
}
constexpr uint32_t D3DFVF_TEXCOORDSIZE4(uint32_t i)
{
    return 2u << (i * 2 + 16);
}

// FloatType counts up from FLOAT1, so the four float types must stay consecutive.
enum D3DDECLTYPE : uint8_t
{
    D3DDECLTYPE_FLOAT1 = 0,
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_FLOAT4 = 3,
    D3DDECLTYPE_D3DCOLOR = 4, // four bytes B, G, R, A read as 0..1
    // Bytes read as whole numbers from 0 to 255, which suits blend indices; UBYTE4N scales the
    // same bytes to 0..1.
    D3DDECLTYPE_UBYTE4 = 5,
    D3DDECLTYPE_SHORT2 = 6,
    D3DDECLTYPE_SHORT4 = 7,
    D3DDECLTYPE_UBYTE4N = 8,
    D3DDECLTYPE_UNUSED = 17,
};

enum D3DDECLMETHOD : uint8_t
{
    D3DDECLMETHOD_DEFAULT = 0,
};

enum D3DDECLUSAGE : uint8_t
{
    D3DDECLUSAGE_POSITION = 0,
    D3DDECLUSAGE_BLENDWEIGHT = 1,
    D3DDECLUSAGE_BLENDINDICES = 2,
    D3DDECLUSAGE_NORMAL = 3,
    D3DDECLUSAGE_PSIZE = 4,
    D3DDECLUSAGE_TEXCOORD = 5,
    D3DDECLUSAGE_POSITIONT = 9,
    D3DDECLUSAGE_COLOR = 10,
    D3DDECLUSAGE_FOG = 11,
};

// One element of a vertex declaration; a declaration ends with D3DDECL_END().
struct D3DVERTEXELEMENT9
{
    // Number of the vertex stream; 0xFF is kept for the end marker, which is what GetFVFStride
    // looks for. Elements are initialised by position, so the field order must not change.
    uint16_t Stream;
    // Bytes from the start of the vertex within its stream.
    uint16_t Offset;
    uint8_t Type;
    uint8_t Method;
    uint8_t Usage;
    // Tells elements of the same usage apart, such as texture sets 0 to 7.
    uint8_t UsageIndex;
};

constexpr D3DVERTEXELEMENT9 D3DDECL_END()
{
    return D3DVERTEXELEMENT9{0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};
}

// Row-major, row vectors multiply from the left (p' = p x M), translation in the fourth row.
struct D3DMATRIX
{
    // Indexed by row, then column, so the translation is at m[3][0] to m[3][2].
    float m[4][4];
};

struct D3DVECTOR
{
    float x;
    float y;
    float z;
};

struct D3DCOLORVALUE
{
    // Floats in the order red, green, blue, alpha, while a packed D3DCOLOR has alpha on top.
    float r;
    float g;
    float b;
    float a;
};

struct D3DVIEWPORT9
{
    uint32_t X;
    uint32_t Y; // from the top of the target
    uint32_t Width;
    uint32_t Height;
    // Depth 0..1 is mapped onto MinZ..MaxZ, so 0 and 1 leave it as it is.
    float MinZ;
    float MaxZ;
};

enum D3DLIGHTTYPE : uint32_t
{
    D3DLIGHT_POINT = 1,
    D3DLIGHT_SPOT = 2,
    D3DLIGHT_DIRECTIONAL = 3,
};

// A fixed-function light in world space (with the view transform applied).
struct D3DLIGHT9
{
    D3DLIGHTTYPE Type;
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Ambient;
    D3DVECTOR Position;
    D3DVECTOR Direction; // the way the light travels
    float Range;
    float Falloff;
    // The light is divided by A0 + A1 * d + A2 * d * d: factors 1, 0 and 0.01 halve it at distance
    // 10. All three at zero would divide by zero.
    float Attenuation0;
    float Attenuation1;
    float Attenuation2;
    // Angle of the fully lit inner cone in radians; Phi is the outer cone, beyond which a spot
    // gives no light.
    float Theta;
    float Phi;
};

struct D3DMATERIAL9
{
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    float Power;
};

// 256 entries per channel, 0..65535.
struct D3DGAMMARAMP
{
    // An unchanged picture needs entry i to be i * 257, which takes 255 to 65535.
    uint16_t red[256];
    uint16_t green[256];
    uint16_t blue[256];
};

struct D3DLOCKED_RECT
{
    // Step from row to row by this, counted in bytes, and not by a width times a pixel size: a row
    // may be padded.
    int32_t Pitch; // bytes per row (per row of 4x4 blocks for compressed formats)
    void* pBits;
};

struct D3DSURFACE_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    uint32_t MultiSampleQuality;
    uint32_t Width;
    uint32_t Height;
};

struct D3DVERTEXBUFFER_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    uint32_t Size;
    uint32_t FVF;
};

struct D3DINDEXBUFFER_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    // In bytes; the number of indices is this divided by 2 or 4, depending on Format.
    uint32_t Size;
};

struct D3DDISPLAYMODE
{
    uint32_t Width;
    uint32_t Height;
    uint32_t RefreshRate; // 0 for the default rate
    D3DFORMAT Format;
};

// hDeviceWindow is the window layer's native handle (see Platform::CWindow).
struct D3DPRESENT_PARAMETERS
{
    uint32_t BackBufferWidth; // 0 in windowed mode: the window's size
    uint32_t BackBufferHeight;
    D3DFORMAT BackBufferFormat; // D3DFMT_UNKNOWN in windowed mode: the desktop's format
    uint32_t BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    uint32_t MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    void* hDeviceWindow;
    bool Windowed;
    bool EnableAutoDepthStencil;
    // Read only when EnableAutoDepthStencil is set.
    D3DFORMAT AutoDepthStencilFormat;
    uint32_t Flags;
    uint32_t FullScreen_RefreshRateInHz;
    uint32_t PresentationInterval;
};

struct D3DADAPTER_IDENTIFIER9
{
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    uint64_t DriverVersion;
    uint32_t VendorId; // 0x10DE, 0x1002, 0x8086 ... or 0 where unknown
    uint32_t DeviceId;
    uint32_t SubSysId;
    uint32_t Revision;
    GUID DeviceIdentifier;
    uint32_t WHQLLevel;
};

// Capability bits used by the game.
constexpr uint32_t D3DCAPS2_FULLSCREENGAMMA = 0x00020000;
constexpr uint32_t D3DCAPS2_CANMANAGERESOURCE = 0x10000000;
constexpr uint32_t D3DCAPS2_DYNAMICTEXTURES = 0x20000000;

constexpr uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;
constexpr uint32_t D3DDEVCAPS_PUREDEVICE = 0x00100000;
constexpr uint32_t D3DDEVCAPS_NPATCHES = 0x01000000;

constexpr uint32_t D3DPRASTERCAPS_ZTEST = 0x00000010;
constexpr uint32_t D3DPRASTERCAPS_FOGVERTEX = 0x00000080;
constexpr uint32_t D3DPRASTERCAPS_FOGTABLE = 0x00000100;
constexpr uint32_t D3DPRASTERCAPS_MIPMAPLODBIAS = 0x00002000;
constexpr uint32_t D3DPRASTERCAPS_FOGRANGE = 0x00010000;
constexpr uint32_t D3DPRASTERCAPS_ANISOTROPY = 0x00020000;
constexpr uint32_t D3DPRASTERCAPS_WFOG = 0x00100000;
constexpr uint32_t D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS = 0x02000000;
constexpr uint32_t D3DPRASTERCAPS_DEPTHBIAS = 0x04000000;

constexpr uint32_t D3DPTEXTURECAPS_PERSPECTIVE = 0x00000001;
// A restriction, where its neighbours are abilities: a clear bit is the better case.
constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x00000002; // set: sizes must be powers of two
constexpr uint32_t D3DPTEXTURECAPS_ALPHA = 0x00000004;
constexpr uint32_t D3DPTEXTURECAPS_CUBEMAP = 0x00000800;
constexpr uint32_t D3DPTEXTURECAPS_MIPMAP = 0x00004000;
constexpr uint32_t D3DPTEXTURECAPS_MIPCUBEMAP = 0x00010000;

// The bit for an operation is 1 shifted left by its D3DTEXTUREOP value minus one: D3DTOP_LERP is
// 26, so bit 25, or 0x02000000.
constexpr uint32_t D3DTEXOPCAPS_DISABLE = 0x00000001;
constexpr uint32_t D3DTEXOPCAPS_SELECTARG1 = 0x00000002;
constexpr uint32_t D3DTEXOPCAPS_SELECTARG2 = 0x00000004;
constexpr uint32_t D3DTEXOPCAPS_MODULATE = 0x00000008;
constexpr uint32_t D3DTEXOPCAPS_MODULATE2X = 0x00000010;
constexpr uint32_t D3DTEXOPCAPS_MODULATE4X = 0x00000020;
constexpr uint32_t D3DTEXOPCAPS_ADD = 0x00000040;
constexpr uint32_t D3DTEXOPCAPS_ADDSIGNED = 0x00000080;
constexpr uint32_t D3DTEXOPCAPS_ADDSIGNED2X = 0x00000100;
constexpr uint32_t D3DTEXOPCAPS_SUBTRACT = 0x00000200;
constexpr uint32_t D3DTEXOPCAPS_BLENDDIFFUSEALPHA = 0x00000800;
constexpr uint32_t D3DTEXOPCAPS_BLENDTEXTUREALPHA = 0x00001000;
constexpr uint32_t D3DTEXOPCAPS_BLENDFACTORALPHA = 0x00002000;
constexpr uint32_t D3DTEXOPCAPS_BLENDCURRENTALPHA = 0x00008000;
constexpr uint32_t D3DTEXOPCAPS_DOTPRODUCT3 = 0x00800000;
constexpr uint32_t D3DTEXOPCAPS_LERP = 0x02000000;

constexpr uint32_t D3DVS_VERSION(uint32_t major, uint32_t minor)
{
    // Version 1.1 gives 0xFFFE0101 and 2.0 gives 0xFFFE0200, so versions compare with plain >= and
    // any of them is above the 0 that means none. The minor number must stay below 256 or it runs
    // into the major one.
    return 0xFFFE0000u | (major << 8) | minor;
}

// What the device can do; the game reads the fields below.
struct D3DCAPS9
{
    D3DDEVTYPE DeviceType;
    uint32_t AdapterOrdinal;
    uint32_t Caps2;
    // A mask of D3DPRESENT_INTERVAL bits.
    uint32_t PresentationIntervals;
    uint32_t DevCaps;
    uint32_t RasterCaps;
    uint32_t TextureCaps;
    // A mask of D3DTEXOPCAPS bits; test it before choosing a stage operation.
    uint32_t TextureOpCaps;
    uint32_t MaxTextureWidth;
    uint32_t MaxTextureHeight;
    uint32_t MaxAnisotropy;
    uint32_t MaxTextureBlendStages;
    uint32_t MaxSimultaneousTextures;
    uint32_t MaxActiveLights;
    uint32_t MaxPrimitiveCount;
    uint32_t MaxVertexIndex;
    uint32_t MaxStreams;
    uint32_t MaxStreamStride;
    uint32_t VertexShaderVersion; // D3DVS_VERSION(1, 1) when vertex programs are available, else 0
    uint32_t MaxVertexShaderConst;
    uint32_t PixelShaderVersion;
};

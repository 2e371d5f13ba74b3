#pragma once

// Device states changed for one draw and put back afterwards: each Set records the state's
// current value the first time that state is touched, then sets the new one; Restore (or the
// destructor) puts every recorded state back in reverse order. Lets an overlay draw in the middle
// of anybody's rendering without leaving a trace.

#include "platform/d3d9/D3D9.h"

#include <cstdint>

class CSavedDeviceState
{
public:
    explicit CSavedDeviceState(IDirect3DDevice9* pDevice);
    ~CSavedDeviceState();
    CSavedDeviceState(const CSavedDeviceState&) = delete;
    CSavedDeviceState& operator=(const CSavedDeviceState&) = delete;

    void SetRenderState(D3DRENDERSTATETYPE state, uint32_t dwValue);
    void SetTextureStageState(uint32_t nStage, D3DTEXTURESTAGESTATETYPE type, uint32_t dwValue);
    void SetSamplerState(uint32_t nSampler, D3DSAMPLERSTATETYPE type, uint32_t dwValue);
    void SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix);
    void SetTexture(uint32_t nStage, IDirect3DBaseTexture9* pTexture);
    // Stream 0.
    void SetStreamSource(IDirect3DVertexBuffer9* pBuffer, uint32_t nStride);
    void SetIndices(IDirect3DIndexBuffer9* pIndices);
    // A fixed-function vertex format with no vertex program; the previous declaration or format
    // and program come back.
    void SetFixedFunctionFVF(uint32_t dwFVF);
    // Switched off on a device that processes vertices in software.
    void SetHardwareVertexProcessing();

    void Restore();

private:
    enum EKind : uint8_t
    {
        kindRENDER,
        kindSTAGE,
        kindSAMPLER,
        kindTRANSFORM,
        kindTEXTURE,
        kindSTREAM,
        kindINDICES,
        kindVERTEXFORMAT,
        kindSOFTWAREVP,
    };
    struct SRecord
    {
        EKind m_Kind;
        uint32_t m_nIndex; // stage, sampler, transform
        uint32_t m_nType;  // the state within its kind
        uint32_t m_dwValue;
        uint32_t m_nOffset;  // stream 0's offset
        IUnknown* m_pObject; // texture, buffer, declaration: counted
        IDirect3DVertexShader9* m_pShader;
        D3DMATRIX m_Matrix;
    };
    static constexpr int MAX_RECORDS = 48;

    // A new record for a state touched for the first time, to be filled with its current value;
    // null when the state is recorded already. The table is large enough for every draw here; a
    // full one (a programming mistake) asserts and records nothing more.
    SRecord* NewRecord(EKind kind, uint32_t nIndex, uint32_t nType);

    IDirect3DDevice9* m_pDevice;
    SRecord m_aRecords[MAX_RECORDS];
    int m_nRecords;
};

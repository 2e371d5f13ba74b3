/*
 * Turns a result code into a readable line for an error report. Codes and texts sit in one
 * constant table, and the lookup walks it from the top until a code matches. Nothing is allocated
 * or changed on the way, so the lookup needs no set-up and still works after a call that failed
 * for lack of memory.
 */
#include "platform/d3d9/D3D9ErrorText.h"

#include "platform/d3d9/D3D9Types.h"

namespace Platform
{

namespace
{

// The table fills this by position, so the order of the fields must match the initialisers.
struct SErrorText
{
    HRESULT m_hr;
    // Points at a string literal, which lives as long as the program, so nobody frees it.
    const char* m_pszText;
};

// Each text starts with the code's own name, so printing it identifies the code. A new code needs
// just a row here, as the loop takes its length from the array.
const SErrorText g_aErrorTexts[] = {
    {D3D_OK, "D3D_OK: no error"},
    {S_FALSE, "S_FALSE: the call succeeded with nothing to do"},
    {E_FAIL, "E_FAIL: the operation failed"},
    {E_NOTIMPL, "E_NOTIMPL: the operation is not implemented"},
    {E_NOINTERFACE, "E_NOINTERFACE: the object does not offer that interface"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY: not enough memory"},
    {E_INVALIDARG, "E_INVALIDARG: an argument is not valid"},
    {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT: the texture format cannot be used here"},
    {D3DERR_UNSUPPORTEDCOLOROPERATION,
     "D3DERR_UNSUPPORTEDCOLOROPERATION: the colour operation is not supported"},
    {D3DERR_UNSUPPORTEDCOLORARG, "D3DERR_UNSUPPORTEDCOLORARG: the colour argument is not supported"},
    {D3DERR_UNSUPPORTEDALPHAOPERATION,
     "D3DERR_UNSUPPORTEDALPHAOPERATION: the alpha operation is not supported"},
    {D3DERR_UNSUPPORTEDALPHAARG, "D3DERR_UNSUPPORTEDALPHAARG: the alpha argument is not supported"},
    {D3DERR_TOOMANYOPERATIONS, "D3DERR_TOOMANYOPERATIONS: too many texture operations at once"},
    {D3DERR_CONFLICTINGTEXTUREFILTER,
     "D3DERR_CONFLICTINGTEXTUREFILTER: the texture filters do not go together"},
    {D3DERR_UNSUPPORTEDFACTORVALUE,
     "D3DERR_UNSUPPORTEDFACTORVALUE: the texture factor value is not supported"},
    {D3DERR_CONFLICTINGRENDERSTATE, "D3DERR_CONFLICTINGRENDERSTATE: the render states do not go together"},
    {D3DERR_UNSUPPORTEDTEXTUREFILTER, "D3DERR_UNSUPPORTEDTEXTUREFILTER: the texture filter is not supported"},
    {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR: the graphics driver failed"},
    {D3DERR_NOTFOUND, "D3DERR_NOTFOUND: the requested item was not found"},
    {D3DERR_MOREDATA, "D3DERR_MOREDATA: the buffer is too small for the data"},
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST: the device is lost and cannot be reset yet"},
    {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET: the device is lost and can be reset"},
    {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE: the device does not support this"},
    {D3DERR_INVALIDDEVICE, "D3DERR_INVALIDDEVICE: the device type is not valid"},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL: the call or one of its arguments is not valid"},
    {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY: not enough video memory"},
    {D3DERR_WASSTILLDRAWING, "D3DERR_WASSTILLDRAWING: the device is still drawing with the resource"},
};

} // namespace

const char* GetD3DErrorText(HRESULT hr)
{
    for (const SErrorText& entry : g_aErrorTexts)
    {
        // The whole code is compared, not just its failure bit, so a success code such as S_FALSE
        // finds its own text.
        if (entry.m_hr == hr)
        {
            return entry.m_pszText;
        }
    }
    // A string instead of null lets the caller pass the result straight to %s.
    return "Unknown error";
}

} // namespace Platform

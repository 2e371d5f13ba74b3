#pragma once

// The few component-object basics that the platform substitutes share: result codes, the
// 16-byte interface key, the reference-counted base interface and the integer rectangle.
// Result codes keep their usual 32-bit values because they are shown to the player in
// fatal-error texts.

#include <cstdint>
#include <cstring>

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

// 16-byte interface or data key, laid out as it is written: {8CC941DB-CEBC-4D80-...}.
struct GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

inline bool operator==(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID& a, const GUID& b)
{
    return !(a == b);
}

using REFGUID = const GUID&;
using REFIID = const GUID&;

// Reference-counted base of every platform object. Release of the last reference destroys
// the object; a caller must not touch it afterwards. Counts are not atomic unless an
// implementation says so: main thread only.
class IUnknown
{
public:
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    // Objects are destroyed through Release, never through a base pointer.
    ~IUnknown() = default;
};

// Integer rectangle, right and bottom exclusive.
struct RECT
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

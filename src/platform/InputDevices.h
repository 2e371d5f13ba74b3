#pragma once

// Keyboard and mouse as buffered devices: each keeps a ring of items {object offset, data, time in
// ms}, read in batches by the input manager. Keyboard items carry a DirectInput key code as offset
// and 0x80 (down) or 0 (up) as data; mouse items use the offsets below with the relative motion,
// the wheel movement (120 a notch) or 0x80/0 for a button. A ring holds 256 items; what comes while
// it is full is dropped, so a reader that stops reading loses the newest input, never the oldest.
//
// The system's keyboard and mouse are fed by the main window's pump (Window.cpp) and deliver items
// only while the window has the input focus (foreground devices). A scripted pair of devices
// (CScriptedInputDevices) stands in for them in tests and benchmarks.
//
// NOT thread safe: push, acquire and read on the main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform
{

// A device's instance identifier, laid out as a Windows GUID.
struct SInputGuid
{
    uint32_t m_nData1 = 0;
    uint16_t m_nData2 = 0;
    uint16_t m_nData3 = 0;
    uint8_t m_aData4[8] = {};

    bool operator==(const SInputGuid& other) const = default;
};

extern const SInputGuid GUID_NULL_DEVICE;
extern const SInputGuid GUID_SysKeyboard; // {6F1D2B61-D5A0-11CF-BFC7-444553540000}
extern const SInputGuid GUID_SysMouse;    // {6F1D2B60-D5A0-11CF-BFC7-444553540000}

// Registry form: 38 characters, 8-4-4-4-12 upper-case hexadecimal groups between braces.
std::string InputGuidToText(const SInputGuid& guid);
// Parses exactly that form (either case); false and guid untouched for anything else.
bool InputGuidFromText(const char* pszText, SInputGuid& guid);

// Device types, numbered as DirectInput numbers them.
enum EInputDeviceType : uint32_t
{
    idtMOUSE = 0x12,
    idtKEYBOARD = 0x13,
    idtOTHER = 0x14,
};

// Mouse object offsets.
constexpr uint32_t DIMOFS_X = 0;
constexpr uint32_t DIMOFS_Y = 4;
constexpr uint32_t DIMOFS_Z = 8; // the wheel
constexpr uint32_t DIMOFS_BUTTON0 = 12;
constexpr uint32_t DIMOFS_BUTTON1 = 13;
constexpr uint32_t DIMOFS_BUTTON2 = 14;
constexpr uint32_t DIMOFS_BUTTON3 = 15;
constexpr uint32_t DIMOFS_BUTTON4 = 16;
constexpr uint32_t DIMOFS_BUTTON7 = 19;

constexpr int INPUT_RING_SIZE = 256;

struct SInputItem
{
    uint32_t m_nOffset;
    uint32_t m_nData; // a signed value for axes
    uint32_t m_nTime; // ms
};

// What Acquire tells: newly acquired (the focus came back: what was pressed meanwhile is unknown),
// already acquired, refused because another window has the focus, or failed.
enum EAcquireResult
{
    arACQUIRED,
    arALREADY,
    arOTHER_HAS_FOCUS,
    arFAILED,
};

inline bool IsAcquireFailure(EAcquireResult nResult)
{
    return nResult == arOTHER_HAS_FOCUS || nResult == arFAILED;
}

// Cooperation of a device with the window: exclusive (the mouse is captured while focused) and
// foreground (items only while focused).
struct SInputCooperation
{
    bool m_bExclusive = true;
    bool m_bForeground = true;
};

class IInputDevice
{
public:
    virtual ~IInputDevice() = default;
    virtual const SInputGuid& GetInstanceGuid() const = 0;
    virtual EInputDeviceType GetType() const = 0;
    virtual void SetCooperation(const SInputCooperation& coop) = 0;
    virtual EAcquireResult Acquire() = 0;
    // Unacquired, the device drops what it holds and reads nothing until acquired again.
    virtual void Unacquire() = 0;
    // Takes up to nMax items, oldest first; -1 when the device is not acquired.
    virtual int Read(SInputItem* pItems, int nMax) = 0;
    // Whether the object at the offset is a button or key (not an axis).
    virtual bool IsButton(uint32_t nOffset) const = 0;
    // The object's own name ("Left", "Button 0", "X Axis"); empty for an offset the device lacks.
    virtual std::string GetObjectName(uint32_t nOffset) const = 0;
};

class IInputSystem
{
public:
    virtual ~IInputSystem() = default;
    // The instance identifiers of the attached devices.
    virtual std::vector<SInputGuid> Enumerate() = 0;
    // Null for a device that is not attached.
    virtual std::unique_ptr<IInputDevice> CreateDevice(const SInputGuid& guid) = 0;
};

// The system's devices, or the stand-in installed by SetInputSystem (null puts the system's back).
IInputSystem* GetInputSystem();
void SetInputSystem(IInputSystem* pSystem);

// The window pump's entry: one item for the system keyboard or mouse. Dropped while the window
// lacks the focus or the device's ring is full.
void PushSystemInputItem(EInputDeviceType nDevice, uint32_t nOffset, uint32_t nData, uint32_t nTime);
// The window's focus as the pump last saw it.
void SetSystemInputFocus(bool bFocused);
bool HasSystemInputFocus();
// Whether the mouse is held exclusively (relative motion, hidden system pointer) now.
bool IsSystemMouseExclusive();

// A keyboard and a mouse with the system devices' identifiers, fed by the test. Acquiring needs the
// scripted focus; regaining it reports a new acquisition, as the system devices do.
class CScriptedInputDevices : public IInputSystem
{
public:
    CScriptedInputDevices();
    ~CScriptedInputDevices() override;

    std::vector<SInputGuid> Enumerate() override;
    std::unique_ptr<IInputDevice> CreateDevice(const SInputGuid& guid) override;

    // Queues one item; false when the ring was full (the item is dropped) or the device is not
    // acquired.
    bool Push(EInputDeviceType nDevice, uint32_t nOffset, uint32_t nData, uint32_t nTime = 0);
    void SetFocus(bool bFocused);
    // Items waiting in a device's ring.
    int GetPending(EInputDeviceType nDevice) const;

    struct SState;

private:
    std::shared_ptr<SState> m_pState;
};

} // namespace Platform

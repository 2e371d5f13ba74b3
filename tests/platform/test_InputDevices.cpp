// Buffered devices: the ring's bound, acquisition and the focus, object names; the identifiers'
// registry text.

#include "platform/InputDevices.h"

#include <gtest/gtest.h>

namespace
{

using namespace Platform;

TEST(InputDevicesTest, GuidTextRoundTripsAndRejectsOtherForms)
{
    EXPECT_EQ(InputGuidToText(GUID_SysKeyboard), "{6F1D2B61-D5A0-11CF-BFC7-444553540000}");
    EXPECT_EQ(InputGuidToText(GUID_SysMouse), "{6F1D2B60-D5A0-11CF-BFC7-444553540000}");
    EXPECT_EQ(InputGuidToText(GUID_NULL_DEVICE), "{00000000-0000-0000-0000-000000000000}");
    SInputGuid guid;
    ASSERT_TRUE(InputGuidFromText("{6f1d2b61-d5a0-11cf-bfc7-444553540000}", guid));
    EXPECT_EQ(guid, GUID_SysKeyboard);
    const SInputGuid odd = {0x01234567, 0x89AB, 0xCDEF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
    ASSERT_TRUE(InputGuidFromText(InputGuidToText(odd).c_str(), guid));
    EXPECT_EQ(guid, odd);

    const char* aBad[] = {
        nullptr,
        "",
        "6F1D2B61-D5A0-11CF-BFC7-444553540000",    // no braces
        "{6F1D2B61-D5A0-11CF-BFC7-44455354000}",   // one digit short
        "{6F1D2B61-D5A0-11CF-BFC7-4445535400000}", // one too many
        "{6F1D2B61-D5A0-11CF-BFC7-44455354000G}",
        "{6F1D2B61+D5A0-11CF-BFC7-444553540000}",
        "{ 6F1D2B6-D5A0-11CF-BFC7-444553540000}",
    };
    for (const char* pszText : aBad)
    {
        SInputGuid untouched = GUID_SysMouse;
        EXPECT_FALSE(InputGuidFromText(pszText, untouched)) << (pszText ? pszText : "null");
        EXPECT_EQ(untouched, GUID_SysMouse);
    }
}

TEST(InputDevicesTest, ARingKeepsTheOldest256ItemsWhileAcquired)
{
    CScriptedInputDevices devices;
    std::unique_ptr<IInputDevice> pMouse = devices.CreateDevice(GUID_SysMouse);
    ASSERT_NE(pMouse, nullptr);
    EXPECT_EQ(pMouse->GetType(), idtMOUSE);
    EXPECT_EQ(devices.CreateDevice(SInputGuid{1, 2, 3, {}}), nullptr);
    EXPECT_FALSE(devices.Push(idtMOUSE, DIMOFS_X, 1)) << "nothing is kept before the device is acquired";
    SInputItem aItems[INPUT_RING_SIZE + 10];
    EXPECT_EQ(pMouse->Read(aItems, 10), -1);

    EXPECT_EQ(pMouse->Acquire(), arACQUIRED);
    EXPECT_EQ(pMouse->Acquire(), arALREADY);
    for (uint32_t i = 0; i < INPUT_RING_SIZE + 5; ++i)
        EXPECT_EQ(devices.Push(idtMOUSE, DIMOFS_X, i, i), i < INPUT_RING_SIZE);
    EXPECT_EQ(pMouse->Read(aItems, 100), 100);
    EXPECT_EQ(aItems[0].m_nData, 0u);
    EXPECT_EQ(aItems[99].m_nTime, 99u);
    EXPECT_TRUE(devices.Push(idtMOUSE, DIMOFS_Y, 7)); // room again, behind the rest
    EXPECT_EQ(pMouse->Read(aItems, INPUT_RING_SIZE + 10), INPUT_RING_SIZE - 100 + 1);
    EXPECT_EQ(aItems[INPUT_RING_SIZE - 101].m_nData, uint32_t(INPUT_RING_SIZE - 1));
    EXPECT_EQ(aItems[INPUT_RING_SIZE - 100].m_nOffset, DIMOFS_Y);
    EXPECT_EQ(pMouse->Read(aItems, 10), 0);
}

TEST(InputDevicesTest, LosingTheFocusDropsTheItemsOfForegroundDevicesOnly)
{
    CScriptedInputDevices devices;
    std::unique_ptr<IInputDevice> pKeyboard = devices.CreateDevice(GUID_SysKeyboard);
    std::unique_ptr<IInputDevice> pMouse = devices.CreateDevice(GUID_SysMouse);
    pMouse->SetCooperation({true, false}); // background
    ASSERT_EQ(pKeyboard->Acquire(), arACQUIRED);
    ASSERT_EQ(pMouse->Acquire(), arACQUIRED);
    ASSERT_TRUE(devices.Push(idtKEYBOARD, 0x1E, 0x80));
    ASSERT_TRUE(devices.Push(idtMOUSE, DIMOFS_BUTTON0, 0x80));
    devices.SetFocus(false);
    EXPECT_EQ(devices.GetPending(idtKEYBOARD), 0);
    EXPECT_EQ(devices.GetPending(idtMOUSE), 1);
    EXPECT_EQ(pKeyboard->Acquire(), arOTHER_HAS_FOCUS);
    EXPECT_TRUE(IsAcquireFailure(arOTHER_HAS_FOCUS));
    EXPECT_EQ(pMouse->Acquire(), arALREADY);
    devices.SetFocus(true);
    EXPECT_EQ(pKeyboard->Acquire(), arACQUIRED) << "the focus came back: a new acquisition";
}

TEST(InputDevicesTest, ObjectsAreButtonsOrAxesWithNames)
{
    CScriptedInputDevices devices;
    std::unique_ptr<IInputDevice> pKeyboard = devices.CreateDevice(GUID_SysKeyboard);
    std::unique_ptr<IInputDevice> pMouse = devices.CreateDevice(GUID_SysMouse);
    struct SCase
    {
        IInputDevice* m_pDevice;
        uint32_t m_nOffset;
        bool m_bButton;
        const char* m_pszName;
    } aCases[] = {
        {pMouse.get(), DIMOFS_X, false, "X Axis"},
        {pMouse.get(), DIMOFS_Z, false, "Wheel"},
        {pMouse.get(), DIMOFS_BUTTON0, true, "Button 0"},
        {pMouse.get(), DIMOFS_BUTTON7, true, "Button 7"},
        {pMouse.get(), 20, false, ""},
        {pKeyboard.get(), 0x1E, true, "A"},
        {pKeyboard.get(), 0x39, true, "Space"},
    };
    for (const SCase& c : aCases)
    {
        EXPECT_EQ(c.m_pDevice->IsButton(c.m_nOffset), c.m_bButton) << c.m_nOffset;
        EXPECT_EQ(c.m_pDevice->GetObjectName(c.m_nOffset), c.m_pszName) << c.m_nOffset;
    }
}

} // namespace

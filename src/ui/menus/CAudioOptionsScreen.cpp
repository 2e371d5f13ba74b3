#include "ui/menus/CAudioOptionsScreen.h"

#include "audio/AudioServices.h"
#include "audio/CDirectShowWrapper.h"
#include "audio/CSoundManager.h"
#include "core/LocalizedText.h"
#include "platform/TextCodePage.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIDropDownWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUISliderWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/MenuHost.h"
#include "ui/UIServices.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CMenuTag.h"
#include "ui/menus/MenuBackground.h"
#include "ui/menus/OptionSettings.h"

#include <algorithm>
#include <string>

namespace
{
constexpr int32_t ROW_HEIGHT = 55;

void SetDropDownLabel(CGUIDropDownWindow* pDropDown, const std::u16string& strLabel)
{
    if (pDropDown != nullptr)
        pDropDown->SetText(strLabel,
                           g_pGUIManager != nullptr ? &g_pGUIManager->GetFont(CGUIManager::gfUI) : nullptr,
                           true, false);
}

std::u16string OnOffLabel(const char* pszLabelKey, bool bOn)
{
    return OptionSettings::FillLabel(
        pszLabelKey, "%s",
        GetLocalizedText(bOn ? "Menu_Options_Audio_SoundOn" : "Menu_Options_Audio_SoundOff"));
}

std::u16string LevelLabel(const char* pszLabelKey, int32_t nLevel)
{
    return OptionSettings::FillLabel(pszLabelKey, "%d", Platform::NarrowToWide(std::to_string(nLevel)));
}
} // namespace

void CAudioOptionsScreen::Create(CMenuManager* pManager)
{
    CMenuScreen::Create(pManager);
    SetMenuBackground(*this, "Overhead\\MainMenu\\optionsBack.tga");
    m_bSound = OptionSettings::ReadBool("Options/Audio/Sound", true);
    m_b3DSound = OptionSettings::ReadBool("Options/Audio/3DSound", true);
    m_nLevel = 100;
    m_nMusicLevel = OptionSettings::ReadInt("Options/Audio/MusicLevel", 50, 0, 100);
    m_nEffectsLevel = OptionSettings::ReadInt("Options/Audio/EffectsLevel", 100, 0, 100);
    m_nSpeechLevel = OptionSettings::ReadInt("Options/Audio/SpeechLevel", 90, 0, 100);

    CGUIDropDownWindow* pSound =
        AddDropDown(std::u16string(), GetLocalizedText("Menu_Options_Audio_Sound_Hint"), ROW_HEIGHT, false);
    AddDropDownItem(pSound, GetLocalizedText("Menu_Options_Audio_SoundOn"),
                    GetLocalizedText("Menu_Options_Audio_SoundOn_Hint"), ID_SOUND);
    AddDropDownItem(pSound, GetLocalizedText("Menu_Options_Audio_SoundOff"),
                    GetLocalizedText("Menu_Options_Audio_SoundOff_Hint"), ID_SOUND + 1);
    CGUIDropDownWindow* p3D =
        AddDropDown(std::u16string(), GetLocalizedText("Menu_Options_Audio_3DSound_Hint"), ROW_HEIGHT, false);
    AddDropDownItem(p3D, GetLocalizedText("Menu_Options_Audio_3DSoundOn"),
                    GetLocalizedText("Menu_Options_Audio_3DSoundOn"), ID_3D_SOUND);
    AddDropDownItem(p3D, GetLocalizedText("Menu_Options_Audio_3DSoundOff"),
                    GetLocalizedText("Menu_Options_Audio_3DSoundOff"), ID_3D_SOUND + 1);
    AddSlider(GetLocalizedText("Menu_Options_Audio_MusicLevel_Hint"), ID_MUSIC,
              static_cast<float>(m_nMusicLevel) * 0.01f, nullptr, ROW_HEIGHT);
    AddSlider(GetLocalizedText("Menu_Options_Audio_EffectsLevel_Hint"), ID_EFFECTS,
              static_cast<float>(m_nEffectsLevel) * 0.01f, nullptr, ROW_HEIGHT);
    AddSlider(GetLocalizedText("Menu_Options_Audio_SpeechLevel_Hint"), ID_SPEECH,
              static_cast<float>(m_nSpeechLevel) * 0.01f, nullptr, ROW_HEIGHT);

    UpdateTexts();
    m_pCancel->SetHidden(false);
    m_pOK->SetHidden(false);
}

void CAudioOptionsScreen::UpdateTexts()
{
    if (m_vecDropDowns.size() < 2 || m_vecSliderLabels.size() < 3)
        return;
    SetDropDownLabel(m_vecDropDowns[0], OnOffLabel("Menu_Options_Audio_Sound", m_bSound));
    SetDropDownLabel(m_vecDropDowns[1], OnOffLabel("Menu_Options_Audio_3DSound", m_b3DSound));
    m_vecSliderLabels[0]->SetText(LevelLabel("Menu_Options_Audio_MusicLevel", m_nMusicLevel));
    m_vecSliderLabels[1]->SetText(LevelLabel("Menu_Options_Audio_EffectsLevel", m_nEffectsLevel));
    m_vecSliderLabels[2]->SetText(LevelLabel("Menu_Options_Audio_SpeechLevel", m_nSpeechLevel));
}

void CAudioOptionsScreen::OnSlider(CGUISliderWindow* pSlider, float fValue)
{
    const int32_t nLevel = static_cast<int32_t>(std::clamp(fValue, 0.0f, 1.0f) * 100.0f);
    switch (GetMenuID(pSlider))
    {
    case ID_LEVEL:
        m_nLevel = nLevel;
        break;
    case ID_MUSIC:
        m_nMusicLevel = nLevel;
        if (g_pDirectShow != nullptr)
        {
            g_pDirectShow->SetMusicLevel(static_cast<float>(nLevel));
            g_pDirectShow->ApplyVolume();
        }
        break;
    case ID_EFFECTS:
        m_nEffectsLevel = nLevel;
        break;
    case ID_SPEECH:
        m_nSpeechLevel = nLevel;
        break;
    default:
        return;
    }
    if (GetMenuID(pSlider) != ID_MUSIC && g_pSoundManager != nullptr)
        g_pSoundManager->SetLevels(static_cast<float>(m_nSpeechLevel), static_cast<float>(m_nEffectsLevel));
    UpdateTexts();
}

void CAudioOptionsScreen::OnButton(CGUIButtonWindow* pButton)
{
    switch (const int32_t nID = GetMenuID(pButton))
    {
    case ID_SOUND:
    case ID_SOUND + 1:
        m_bSound = nID == ID_SOUND;
        break;
    case ID_3D_SOUND:
    case ID_3D_SOUND + 1:
        m_b3DSound = nID == ID_3D_SOUND;
        break;
    case ID_OK:
        OptionSettings::WriteBool("Options/Audio/Sound", m_bSound);
        OptionSettings::WriteBool("Options/Audio/3DSound", m_b3DSound);
        OptionSettings::WriteInt("Options/Audio/Level", m_nLevel);
        OptionSettings::WriteInt("Options/Audio/MusicLevel", m_nMusicLevel);
        OptionSettings::WriteInt("Options/Audio/EffectsLevel", m_nEffectsLevel);
        OptionSettings::WriteInt("Options/Audio/SpeechLevel", m_nSpeechLevel);
        if (g_pMenuHost != nullptr)
            g_pMenuHost->ApplyAudioOptions();
        m_pManager->ShowOptions();
        return;
    case ID_BACK:
        m_pManager->ShowOptions();
        return;
    default:
        return;
    }
    UpdateTexts();
}

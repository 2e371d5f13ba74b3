#pragma once

// The application's answers to the campaign's door (script/CampaignHost.h): areas to load and show,
// the script scene, the pause and the camera's flight, the way to the menu, autosaves, the host's
// camera messages and the minimap's reveals.

// Puts the application's host into the campaign's door.
void InstallCampaignHost();

// Video capture of the game window with the microphone's sound.

#include "app/CApp.h"

void CApp::ToggleVideoCapture() {}

void CApp::CaptureFrame() {}

void CApp::GetCaptureLevels(float& fLeft, float& fRight) const
{
    fLeft = fRight = 0.0f;
}

double CApp::GetCaptureTimeScale() const
{
    return 1.0;
}

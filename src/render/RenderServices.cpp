#include "render/RenderServices.h"

D3DWrapper* g_pD3DWrapper = nullptr;
CModelManager* g_pModelManager = nullptr;
IRenderHost* g_pRenderHost = nullptr;

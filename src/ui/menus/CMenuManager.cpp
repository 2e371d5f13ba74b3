#include "ui/menus/CMenuManager.h"

CMenuManager::CMenuManager() {}

CMenuManager::~CMenuManager() {}

void CMenuManager::Start(bool, bool, bool, int, std::string_view, std::string_view) {}

void CMenuManager::Update() {}

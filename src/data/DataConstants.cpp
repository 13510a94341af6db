#include "data/DataConstants.h"

#include "core/Settings.h"
#include "engine/Application.h"

std::string DataConstants::StrKey() { return Settings::Get().cipherKey; }
std::string DataConstants::StrIV() { return Settings::Get().cipherIV; }
std::string DataConstants::JsonDataPath() { return engine::Application::persistentDataPath() + "/json/"; }

/*
 * Forwards the key and IV from Common and builds the save folder path, fresh on each call.
 */
#include "data/DataConstants.h"

#include "core/Common.h"
#include "engine/Application.h"

std::string DataConstants::StrKey() { return Common::StrKey(); }
std::string DataConstants::StrIV() { return Common::StrIV(); }
std::string DataConstants::JsonDataPath() { return engine::Application::persistentDataPath() + "/json/"; }

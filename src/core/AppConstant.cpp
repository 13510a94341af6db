/*
 * Reads the screen height and the data paths from Application in one go, at the first call of a
 * getter, and keeps them until Reset, so a later change there goes unnoticed.
 */
#include "core/AppConstant.h"

#include "engine/GlobalResets.h"

#include <optional>

#include "engine/Application.h"

namespace {
struct Values {
    float screenHeight;
    std::string readOnly, persistent, json;
};
// The getters return references into this optional, so a string reference kept across a Reset no
// longer points at a live string.
std::optional<Values>& V() {
    static std::optional<Values> v;
    return v;
}
const Values& Get() {
    if (!V()) {
        using engine::Application;
        V() = Values{float(Application::screenHeight()), Application::streamingAssetsPath() + "/",
                     "file://" + Application::persistentDataPath() + "/", Application::persistentDataPath() + "/json/"};
    }
    return *V();
}
}  // namespace

float AppConstant::ScreenHeight() { return Get().screenHeight; }
const std::string& AppConstant::ReadOnlyDataPath() { return Get().readOnly; }
const std::string& AppConstant::PersistentDataPath() { return Get().persistent; }
const std::string& AppConstant::JsonDataPath() { return Get().json; }
void AppConstant::Reset() { V().reset(); }

namespace {
const engine::GlobalReset kGlobalReset{engine::ResetStage::State, [] { AppConstant::Reset(); }};
}  // namespace

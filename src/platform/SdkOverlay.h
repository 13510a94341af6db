#pragma once
// The stand-in SDKs draw their own dialogs, cards and banners above the game, as a phone SDK's own
// activity would: each on a canvas of its own at a sorting order above the game's three layers.
// Main thread only.
#include <string>

#include "engine/Object.h"
#include "engine/SceneObject.h"

namespace platform {

// The SDK's overlay canvas, made on first use and kept in `overlay`; sized like the game's canvases.
engine::SceneObject* SdkOverlay(engine::Handle<engine::SceneObject>& overlay, const char* name, int sortingOrder);

// A view under `parent` from the template at `templatePath`. Without its template the view still
// works as a plain dark sheet, and "the <what> template is missing: <path>" is logged.
engine::SceneObject* SdkView(engine::SceneObject* parent, const std::string& templatePath, const std::string& name,
                             const char* what);

}  // namespace platform

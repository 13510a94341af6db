/*
 * Runs an SDK's delayed answers once its own clock reaches them, and builds what it draws: a
 * canvas cached in the caller's handle, and views made from templates. Time moves only through
 * Advance, so a delayed answer waits until that is called.
 */
#include "platform/SdkOverlay.h"

#include <algorithm>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"

using namespace engine;

namespace platform {

void SdkCalls::RunDue() {
    // Most frames nothing is due: leave then without building anything.
    auto isDue = [&](const Due& d) { return d.at <= now_ + 1e-9; };
    if (std::none_of(queue_.begin(), queue_.end(), isDue)) return;
    // Due calls leave the queue before the first one runs, because a call may use Later, and
    // pushing to a deque invalidates iterators into it. They run in queued order, not by time:
    // delays of 0.5 and 0.2 falling due together run 0.5 first.
    std::deque<Due> due;
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (isDue(*it)) {
            due.push_back(std::move(*it));
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& d : due) d.run();
}

SceneObject* SdkOverlay(Handle<SceneObject>& overlay, const char* name, int sortingOrder) {
    if (SceneObject* o = overlay.Get()) return o;
    SceneObject* o = SceneObject::Create(name);
    auto* canvas = o->AddComponent<Canvas>();
    canvas->sortingOrder = sortingOrder;
    float w = float(Application::screenWidth()), h = float(Application::screenHeight());
    // 1080 by 1920 gives 0.5625 and so 1; 1080 by 2400 gives 0.45 and so 0, as does a zero height.
    canvas->matchWidthOrHeight = h > 0 && w / h >= 0.5625f ? 1.f : 0.f;
    canvas->Layout();
    overlay = o;
    return o;
}

SceneObject* SdkView(SceneObject* parent, const std::string& templatePath, const std::string& name, const char* what) {
    SceneObject* view = nullptr;
    if (const SceneObject* tmpl = Resources::LoadTemplate(templatePath)) {
        view = Scene::Get().Instantiate(*tmpl, parent);
    } else {
        Log::Error(std::string("the ") + what + " template is missing: " + templatePath);
        view = SceneObject::Create(name, parent);
        // Anchored to the parent's corners with no extra size, the sheet covers the whole parent.
        view->transform()->SetAnchors({0, 0}, {1, 1});
        view->transform()->SetSizeDelta({0, 0});
        view->AddComponent<Image>()->color = {0, 0, 0, 0.85f};
    }
    view->SetName(name);
    return view;
}

}  // namespace platform

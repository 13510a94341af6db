#pragma once
// One day of the sign-in week, bound to a child of the screen's "Day" container: its own button,
// and the images "Select" (today's highlight), "State" (the claimed tick) and "Mask" (dims the
// day). Missing children are skipped. Main thread only.
#include "core/Delegate.h"
#include "engine/Object.h"
#include "engine/RectTransform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"

class SignItem {
public:
    // `obj` is the day object; `id` its child index under "Day".
    SignItem(engine::SceneObject* obj, int id, IntCallBack callBack);

    engine::Handle<engine::RectTransform> itemTrans;
    int ItemID = 0;
    engine::Handle<engine::Button> itemBtn;
    engine::Handle<engine::Image> selectImage;
    engine::Handle<engine::Image> stateImage;
    engine::Handle<engine::Image> maskImage;
    IntCallBack clickCallBack;

    // Draws the day for the week's state: `selected` highlights it, `claimed` ticks it.
    void Refresh(bool selected, bool claimed);
};

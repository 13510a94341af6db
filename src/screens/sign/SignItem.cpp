/*
 * Finds the widgets of one sign-in day and switches its three images to match the state it is
 * given. The item keeps no state of its own: Refresh is told everything, and a press only reports
 * the day's id.
 */
#include "screens/sign/SignItem.h"

#include "engine/SceneObject.h"

using namespace engine;

namespace {
Image* ChildImage(SceneObject* obj, const char* name) {
    SceneObject* child = obj ? obj->Find(name) : nullptr;
    return child ? child->GetComponent<Image>() : nullptr;
}
}  // namespace

SignItem::SignItem(SceneObject* obj, int id, IntCallBack callBack) : ItemID(id), clickCallBack(std::move(callBack)) {
    // Without an object all handles stay empty, and Refresh then does nothing.
    if (!obj) return;
    itemTrans = obj->transform();
    itemBtn = obj->GetComponent<Button>();
    selectImage = ChildImage(obj, "Select");
    stateImage = ChildImage(obj, "State");
    maskImage = ChildImage(obj, "Mask");
    if (Button* b = itemBtn.Get())
        b->onClick.AddListener([this] {
            if (clickCallBack) clickCallBack(ItemID);
        });
}

void SignItem::Refresh(bool selected, bool claimed) {
    if (Image* i = selectImage.Get()) i->SetEnabled(selected);
    // The mask follows the selection alone, so a claimed day that is not selected is both dimmed
    // and ticked.
    if (Image* i = maskImage.Get()) i->SetEnabled(!selected);
    if (Image* i = stateImage.Get()) i->SetEnabled(claimed);
}

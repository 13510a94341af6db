#pragma once
// The per-frame registry: callbacks that run every frame, every fixed step and after every
// frame's ordinary work. Lists run from a snapshot, so a callback added or removed while a list
// runs takes effect from the next run. Main thread only.
#include <memory>
#include <vector>

#include "core/Delegate.h"
#include "core/MonoSingleton.h"

class MonoUpdateManager : public MonoSingleton<MonoUpdateManager> {
public:
    const char* TypeName() const override { return "MonoUpdateManager"; }

    static void RegisterUpdate(const CallBack& callBack);
    static void RegisterFixedUpdate(const CallBack& callBack);
    static void RegisterLateUpdate(const CallBack& callBack);
    static void RemoveUpdate(const CallBack& callBack);
    static void RemoveFixedUpdate(const CallBack& callBack);
    static void RemoveLateUpdate(const CallBack& callBack);

    using List = std::shared_ptr<const std::vector<CallBack>>;
    static List updateAction;
    static List fixedUpdateAction;
    static List lateUpdateAction;

    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;
    static void ClearAll();

private:
    static void Register(List& list, const CallBack& callBack);
    static void Remove(List& list, const CallBack& callBack);
    static void Run(const List& list);
    float fixedAccumulator_ = 0;
};

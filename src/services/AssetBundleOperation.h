#pragma once
// A running content request, visited once a frame by AssetBundleManager. It can also be
// stepped like an enumeration: MoveNext goes on while the request is not done.
class AssetBundleOperation {
public:
    virtual ~AssetBundleOperation() = default;
    // One visit; true while the operation still needs visiting.
    virtual bool Update() = 0;
    virtual bool IsDone() const = 0;
    // Drops the callbacks and the result.
    virtual void Dispose() = 0;
    // Aborts and frees the request; the result (if any) stays.
    virtual void Release() = 0;

    bool MoveNext() { return !IsDone(); }
};

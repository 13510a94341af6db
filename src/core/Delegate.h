#pragma once
// A callback with an identity, so that a freshly built callback for the same object and method
// equals (and so removes) the registered one, as the game's callback lists need.
//   Delegate<int>(this, &Foo::OnScore)    — equal to any other built from the same object+method
//   Delegate<int>(&FreeFunction)          — equal by function
//   Delegate<int>([..](int){..})          — equal only to its own copies
// Copying never allocates once built.
#include <cstring>
#include <functional>
#include <string>
#include <memory>
#include <type_traits>

template <class... Args>
class Delegate {
public:
    Delegate() = default;

    template <class T>
    Delegate(T* target, void (T::*method)(Args...)) : target_(target) {
        static_assert(sizeof(method) <= sizeof(method_), "method pointer too large");
        std::memcpy(method_, &method, sizeof(method));
        invoke_ = [](const Delegate& d, Args... args) {
            void (T::*m)(Args...);
            std::memcpy(&m, d.method_, sizeof(m));
            (static_cast<T*>(d.target_)->*m)(args...);
        };
    }

    Delegate(void (*fn)(Args...)) : fn_(fn) {
        invoke_ = [](const Delegate& d, Args... args) { d.fn_(args...); };
    }

    template <class F, class = std::enable_if_t<!std::is_convertible_v<F, void (*)(Args...)> &&
                                                std::is_invocable_v<F&, Args...> &&
                                                !std::is_same_v<std::decay_t<F>, Delegate>>>
    Delegate(F f) : functor_(std::make_shared<std::function<void(Args...)>>(std::move(f))) {
        invoke_ = [](const Delegate& d, Args... args) { (*d.functor_)(args...); };
    }

    void operator()(Args... args) const {
        if (invoke_) invoke_(*this, args...);
    }
    explicit operator bool() const { return invoke_ != nullptr; }
    void* target() const { return target_; }

    bool operator==(const Delegate& o) const {
        if (!invoke_ || !o.invoke_) return !invoke_ && !o.invoke_;
        if (functor_ || o.functor_) return functor_ == o.functor_;
        if (fn_ || o.fn_) return fn_ == o.fn_;
        return target_ == o.target_ && std::memcmp(method_, o.method_, sizeof(method_)) == 0;
    }

private:
    void (*invoke_)(const Delegate&, Args...) = nullptr;
    void* target_ = nullptr;
    alignas(void*) unsigned char method_[2 * sizeof(void*)] = {};
    void (*fn_)(Args...) = nullptr;
    std::shared_ptr<std::function<void(Args...)>> functor_;
};

// The game's plain callback types (all return nothing).
using CallBack = Delegate<>;
using IntCallBack = Delegate<int>;
using BoolCallBack = Delegate<bool>;
using FloatCallBack = Delegate<float>;
using StringCallBack = Delegate<std::string>;
using TwoIntCallBack = Delegate<int, int>;

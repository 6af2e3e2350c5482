// FunctionRef: a callable passed down a call, without std::function's copy and its second
// indirection. It refers to the caller's callable and does not keep it alive: a parameter type,
// never stored beyond the call it was passed to.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace zubrel::platform {

template <typename Signature>
class FunctionRef;

template <typename R, typename... Args>
class FunctionRef<R(Args...)> {
  public:
    FunctionRef(std::nullptr_t) noexcept {}

    template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
             std::is_invocable_r_v<R, F&, Args...>) FunctionRef(F&& callable)
    noexcept {
        // An empty std::function or a null pointer makes a null reference, as nullptr does.
        if constexpr (IsNullable<std::remove_cvref_t<F>>::value) {
            if (!callable) {
                return;
            }
        }
        m_callable = const_cast<void*>(static_cast<const void*>(std::addressof(callable)));
        m_call = [](void* target, Args... args) -> R {
            return std::invoke(*static_cast<std::remove_reference_t<F>*>(target),
                               std::forward<Args>(args)...);
        };
    }

    R operator()(Args... args) const { return m_call(m_callable, std::forward<Args>(args)...); }

    explicit operator bool() const noexcept { return m_call != nullptr; }

  private:
    template <typename F>
    struct IsNullable : std::is_pointer<F> {};
    template <typename Signature>
    struct IsNullable<std::function<Signature>> : std::true_type {};

    void* m_callable = nullptr;
    R (*m_call)(void*, Args...) = nullptr;
};

}  // namespace zubrel::platform

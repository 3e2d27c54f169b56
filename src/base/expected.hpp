// A small value-or-error type in the shape of C++23's std::expected, for the
// places where a caller must look at a failure. We build as C++20 (and with a
// mingw-w64 toolchain that lacks <expected>), so this is our own.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace orv {

// Marks a value as an error, so that returning it picks the error constructors of expected even
// when T and E are the same type.
template <class E>
class unexpected {
public:
    constexpr explicit unexpected(E e) : error_(std::move(e)) {}
    constexpr const E& error() const& noexcept { return error_; }
    constexpr E& error() & noexcept { return error_; }
    constexpr E&& error() && noexcept { return std::move(error_); }

private:
    E error_;
};

template <class E>
unexpected(E) -> unexpected<E>;

// Keeps the converting constructor below from taking an unexpected as a value when T could itself
// be made from one.
template <class X>
inline constexpr bool is_unexpected_v = false;
template <class E>
inline constexpr bool is_unexpected_v<unexpected<E>> = true;

template <class T, class E>
class [[nodiscard]] expected {
public:
    using value_type = T;
    using error_type = E;

    // Success with a value-initialized T, for instance 0 for an int; a T without a default
    // constructor has to be given a value.
    constexpr expected()
        requires std::is_default_constructible_v<T>
        : v_(std::in_place_index<0>) {}
    constexpr expected(const T& v) : v_(std::in_place_index<0>, v) {}
    constexpr expected(T&& v) : v_(std::in_place_index<0>, std::move(v)) {}
    // Anything a T can be made from, as std::expected allows.
    template <class U>
        requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, expected> &&
                 !std::is_same_v<std::remove_cvref_t<U>, T> && !is_unexpected_v<std::remove_cvref_t<U>>)
    constexpr expected(U&& v) : v_(std::in_place_index<0>, std::forward<U>(v)) {}
    // Implicit, so a function can return an unexpected directly whatever its T is; E is built from
    // the wrapped G.
    template <class G>
    constexpr expected(const unexpected<G>& u) : v_(std::in_place_index<1>, u.error()) {}
    template <class G>
    constexpr expected(unexpected<G>&& u) : v_(std::in_place_index<1>, std::move(u).error()) {}

    constexpr bool has_value() const noexcept { return v_.index() == 0; }
    constexpr explicit operator bool() const noexcept { return has_value(); }

    // On a failure std::get throws std::bad_variant_access. The * and -> operators go through here
    // and so throw too, unlike those of std::expected, where such a use is undefined.
    constexpr T& value() & { return std::get<0>(v_); }
    constexpr const T& value() const& { return std::get<0>(v_); }
    constexpr T&& value() && { return std::get<0>(std::move(v_)); }
    constexpr T& operator*() & { return value(); }
    constexpr const T& operator*() const& { return value(); }
    constexpr T&& operator*() && { return std::move(*this).value(); }
    constexpr T* operator->() { return &value(); }
    constexpr const T* operator->() const { return &value(); }

    // Throws std::bad_variant_access when a value is held, so test has_value() first.
    constexpr E& error() & { return std::get<1>(v_); }
    constexpr const E& error() const& { return std::get<1>(v_); }
    constexpr E&& error() && { return std::get<1>(std::move(v_)); }

    // Copies the held value out, even from a temporary; the fallback argument is evaluated by the
    // caller in either case.
    template <class U>
    constexpr T value_or(U&& fallback) const& {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

private:
    // Index 0 is the value, index 1 the error. Going by position keeps them apart when both have
    // the same type.
    std::variant<T, E> v_;
};

// Success without a value: a default-constructed object is a success, which is why functions end
// with an empty-braced return.
template <class E>
class [[nodiscard]] expected<void, E> {
public:
    using value_type = void;
    using error_type = E;

    constexpr expected() noexcept = default;
    template <class G>
    constexpr expected(const unexpected<G>& u) : err_(u.error()), ok_(false) {}
    template <class G>
    constexpr expected(unexpected<G>&& u) : err_(std::move(u).error()), ok_(false) {}

    constexpr bool has_value() const noexcept { return ok_; }
    constexpr explicit operator bool() const noexcept { return ok_; }
    constexpr void value() const {}
    constexpr const E& error() const& { return err_; }
    constexpr E& error() & { return err_; }

private:
    // Exists on success too, so E must be default-constructible, and error() then gives this empty
    // E instead of throwing.
    E err_{};
    bool ok_ = true;
};

}  // namespace orv

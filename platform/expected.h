#pragma once

#include <utility>
#include <variant>

namespace kelmar {

// Wraps an error so that Expected can tell it apart from a value of the same type.
template <typename E>
struct Unexpected {
    E error;
};

template <typename E>
Unexpected<std::decay_t<E>> unexpected(E&& error)
{
    return {std::forward<E>(error)};
}

// A value or the error that prevented it.
template <typename T, typename E>
class [[nodiscard]] Expected final {
public:
    Expected(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
    template <typename G>
    Expected(Unexpected<G> failure) : storage_(std::in_place_index<1>, E(std::move(failure.error))) {}

    bool hasValue() const { return storage_.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    T& value() & { return std::get<0>(storage_); }
    const T& value() const& { return std::get<0>(storage_); }
    T&& value() && { return std::get<0>(std::move(storage_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const { return std::get<1>(storage_); }

private:
    std::variant<T, E> storage_;
};

// For operations that yield nothing but can fail.
template <typename E>
class [[nodiscard]] Expected<void, E> final {
public:
    Expected() = default;
    template <typename G>
    Expected(Unexpected<G> failure) : error_(E(std::move(failure.error))), failed_(true) {}

    bool hasValue() const { return !failed_; }
    explicit operator bool() const { return hasValue(); }
    const E& error() const { return error_; }

private:
    E error_{};
    bool failed_ = false;
};

} // namespace kelmar

#pragma once
// Ref<T>: an owning pointer to an intrusively counted object. An empty Ref is
// "none", the absent object of the system's interfaces.

#include <cstddef>
#include <functional>
#include <utility>

namespace platform {

template<typename T>
class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept { }

    // Takes a new reference to ptr (retains it).
    Ref(T* ptr) noexcept
        : m_ptr(ptr)
    {
        if (m_ptr)
            m_ptr->retain();
    }
    Ref(const Ref& other) noexcept
        : Ref(other.m_ptr)
    {
    }
    Ref(Ref&& other) noexcept
        : m_ptr(std::exchange(other.m_ptr, nullptr))
    {
    }
    template<typename U>
    Ref(const Ref<U>& other) noexcept
        : Ref(static_cast<T*>(other.get()))
    {
    }
    template<typename U>
    Ref(Ref<U>&& other) noexcept
        : m_ptr(static_cast<T*>(other.leak()))
    {
    }
    ~Ref()
    {
        if (m_ptr)
            m_ptr->release();
    }

    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_ptr, other.m_ptr);
        return *this;
    }

    // Wraps a pointer whose reference the caller already owns (fresh from new).
    static Ref adopt(T* ptr) noexcept
    {
        Ref r;
        r.m_ptr = ptr;
        return r;
    }

    // Gives up ownership without releasing.
    T* leak() noexcept { return std::exchange(m_ptr, nullptr); }

    T* get() const noexcept { return m_ptr; }
    T* operator->() const noexcept { return m_ptr; }
    T& operator*() const noexcept { return *m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }
    bool isNone() const noexcept { return m_ptr == nullptr; }

    template<typename U>
    bool operator==(const Ref<U>& other) const noexcept { return m_ptr == other.get(); }
    bool operator==(std::nullptr_t) const noexcept { return m_ptr == nullptr; }

private:
    T* m_ptr = nullptr;
};

// make<T>(args...): a new object with its one reference owned by the result.
template<typename T, typename... Args>
Ref<T> make(Args&&... args)
{
    return Ref<T>::adopt(new T(std::forward<Args>(args)...));
}

// Checked downcast: none when obj is none or not a T.
template<typename T, typename U>
Ref<T> cast(const Ref<U>& obj)
{
    return Ref<T>(dynamic_cast<T*>(obj.get()));
}

template<typename T, typename U>
T* as(U* obj)
{
    return dynamic_cast<T*>(obj);
}

template<typename T, typename U>
T* as(const Ref<U>& obj)
{
    return dynamic_cast<T*>(obj.get());
}

} // namespace platform

template<typename T>
struct std::hash<platform::Ref<T>> {
    size_t operator()(const platform::Ref<T>& r) const noexcept { return std::hash<T*>()(r.get()); }
};

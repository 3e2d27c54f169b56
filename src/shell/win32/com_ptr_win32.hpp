// Owning COM pointers and the strings COM hands out.
//
//   ComPtr<ICoreWebView2Settings> settings;
//   view->get_Settings(settings.put());                       // takes the reference it returns
//   if (auto newer = settings.query<ICoreWebView2Settings6>()) ...  // absent when not offered
//
//   CoString uri;
//   args->get_Uri(uri.put());                                 // freed with CoTaskMemFree
//
// Interfaces name their id as `T::kIid`.
#pragma once

#include "base/windows_win32.hpp"

#include <objbase.h>
#include <unknwn.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "base/wide_win32.hpp"
#include "shell/boundary.hpp"
#include "shell/win32/webview2_win32.hpp"

namespace orv::shell::win32 {

template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    ComPtr(const ComPtr& other) noexcept : p_(other.p_) { add_ref(); }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Takes over a reference the caller already owns.
    static ComPtr adopt(T* p) noexcept {
        ComPtr out;
        out.p_ = p;
        return out;
    }
    // Takes a reference of its own to a pointer it was lent (a callback's argument).
    static ComPtr retain(T* p) noexcept {
        ComPtr out;
        out.p_ = p;
        out.add_ref();
        return out;
    }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    // For an out parameter: drops what is held and lends the slot.
    T** put() noexcept {
        reset();
        return &p_;
    }

    void reset() noexcept {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }

    // The same object as another interface, or nothing when it does not offer it.
    template <class U>
    ComPtr<U> query() const noexcept {
        ComPtr<U> out;
        if (p_) {
            void* raw = nullptr;
            if (SUCCEEDED(p_->QueryInterface(U::kIid, &raw)) && raw) out = ComPtr<U>::adopt(static_cast<U*>(raw));
        }
        return out;
    }

private:
    void add_ref() const noexcept {
        if (p_) p_->AddRef();
    }
    T* p_ = nullptr;
};

// A string COM allocated for us (an LPWSTR out parameter): freed once.
class CoString {
public:
    CoString() noexcept = default;
    CoString(const CoString&) = delete;
    CoString& operator=(const CoString&) = delete;
    ~CoString() { ::CoTaskMemFree(p_); }

    LPWSTR* put() noexcept {
        ::CoTaskMemFree(std::exchange(p_, nullptr));
        return &p_;
    }
    const wchar_t* get() const noexcept { return p_; }
    bool empty() const noexcept { return p_ == nullptr || *p_ == L'\0'; }
    std::wstring_view view() const noexcept { return p_ ? std::wstring_view(p_) : std::wstring_view(); }
    std::string utf8() const { return from_wide(view()); }

private:
    LPWSTR p_ = nullptr;
};

// A copy of `text` in memory from CoTaskMemAlloc, as a getter that COM calls
// must return; null when out of memory.
inline LPWSTR co_task_copy(std::wstring_view text) noexcept {
    auto* out = static_cast<wchar_t*>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (out) {
        if (!text.empty()) std::memcpy(out, text.data(), text.size() * sizeof(wchar_t));
        out[text.size()] = L'\0';
    }
    return out;
}

// A COM object made of one interface: reference counting and QueryInterface
// for IUnknown and `Interface` (the handlers and the options object the
// program gives the engine). Deletes itself with its last reference.
template <class Interface>
class ComObject : public Interface {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = ::InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == Interface::kIid) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

private:
    LONG refs_ = 1;
};

// A handler object whose Invoke calls `fn`. Starts with one reference, which
// the returned ComPtr holds. The engine calls Invoke through COM, which cannot
// take an exception: one that `fn` throws is stopped there, and the engine is
// answered E_UNEXPECTED, which it takes as the handler having failed.
template <class Interface, class Fn>
class Handler;

template <const GUID& Iid, class... Args, class Fn>
class Handler<wv2::HandlerInterface<Iid, Args...>, Fn> final : public ComObject<wv2::HandlerInterface<Iid, Args...>> {
public:
    explicit Handler(Fn fn) : fn_(std::move(fn)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) noexcept override {
        return call_guarded(
            "engine event handler", [&] { return fn_(args...); }, []() noexcept -> HRESULT { return E_UNEXPECTED; });
    }

private:
    Fn fn_;
};

template <class Interface, class Fn>
ComPtr<Interface> make_handler(Fn fn) {
    return ComPtr<Interface>::adopt(new Handler<Interface, Fn>(std::move(fn)));
}

}  // namespace orv::shell::win32

// A thread's COM apartment, entered when made and left when destroyed, on
// the thread that made it. A thread already in an apartment of another kind
// stays in that one (and this one leaves nothing).
#pragma once

#include "base/windows_win32.hpp"

#include <objbase.h>

namespace orv {

class ComApartment {
public:
    explicit ComApartment(DWORD flags) : entered_(SUCCEEDED(::CoInitializeEx(nullptr, flags))) {}
    ~ComApartment() {
        if (entered_) ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool entered_;
};

}  // namespace orv

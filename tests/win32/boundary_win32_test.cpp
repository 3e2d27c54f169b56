// The system calls window procedures and the engine calls COM handlers; both
// go through trampolines. Attacked here with code that throws: a window
// procedure must answer the message the default way (a WM_COPYDATA is
// refused), and a COM handler must answer E_UNEXPECTED, and each call must
// come back to its caller.
#include "shell/win32/boundary_win32.hpp"
#include "shell/win32/com_ptr_win32.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orv::shell::win32 {
namespace {

int accepted = 0;

LRESULT accept_or_throw(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        if (data->dwData == 666) throw std::runtime_error("hostile message");
        if (data->dwData == 667) throw 1;
        ++accepted;
        return TRUE;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

TEST(GuardedWindowProcedure, AThrowGetsTheDefaultAnswer) {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = &guarded_window_procedure<&accept_or_throw>;
    cls.hInstance = ::GetModuleHandleW(nullptr);
    cls.lpszClassName = L"Orvanel.boundary-test";
    ASSERT_NE(::RegisterClassExW(&cls), 0);
    HWND window = ::CreateWindowExW(0, cls.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, cls.hInstance,
                                    nullptr);
    ASSERT_NE(window, nullptr);

    const auto send = [&](ULONG_PTR tag) {
        COPYDATASTRUCT data{tag, 0, nullptr};
        return ::SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    };
    EXPECT_EQ(send(1), TRUE);
    EXPECT_EQ(send(666), FALSE);  // DefWindowProc refuses WM_COPYDATA
    EXPECT_EQ(send(667), FALSE);
    EXPECT_EQ(send(2), TRUE);  // the window still works
    EXPECT_EQ(accepted, 2);
    ::DestroyWindow(window);
    ::UnregisterClassW(cls.lpszClassName, cls.hInstance);
}

TEST(ComHandler, AThrowAnswersEUnexpected) {
    int calls = 0;
    auto handler = make_handler<wv2::ICoreWebView2NavigationStartingEventHandler>(
        [&](wv2::ICoreWebView2*, wv2::ICoreWebView2NavigationStartingEventArgs*) -> HRESULT {
            if (++calls == 2) throw std::runtime_error("handler failed");
            return S_OK;
        });
    EXPECT_EQ(handler->Invoke(nullptr, nullptr), S_OK);
    EXPECT_EQ(handler->Invoke(nullptr, nullptr), E_UNEXPECTED);
    EXPECT_EQ(handler->Invoke(nullptr, nullptr), S_OK);
    EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace orv::shell::win32

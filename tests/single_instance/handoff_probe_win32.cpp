// A stand-in for the program in the single-instance process tests
// (handoff_process_win32_test.cpp). It settles its launch as the program's
// main() does (claim_or_hand_off, ending with its status), and when it runs,
// it runs the real `single-instance` service (make_service) on a minimal
// application of its own in place of the window shell: the services'
// initialisation, a setup step that opens one visible window, a Win32 message
// loop on the main thread and the services' exit event.
//
// Environment:
//   ORV_PROBE_APP_ID      the application identifier
//   ORV_PROBE_LOG         the file this copy appends its lines to (UTF-8)
//   ORV_PROBE_TIMEOUT_MS  the bound on handing over; the program's when unset
//
// Lines: "running <verdict>" once the loop is about to run; for each hand-off
// "handoff", then "app" when the callback was given this application (else
// "other"), the working directory and each argument, separated by tabs;
// "exited" after the exit event. A hand-off with startup ids (the launch's
// DESKTOP_STARTUP_ID, XDG_ACTIVATION_TOKEN) is preceded by "startup", then the
// two, tab-separated, as the service puts them on the display, and followed by
// "complete" once its startup is told complete.
//
// Its visible window (class "orv-probe", title: the identifier followed by
// " probe") takes: WM_CLOSE, which ends the loop and so the application, and
// kHang, after which it reads no messages for wParam milliseconds. Each
// hand-off restores that window when it is minimised and brings it forward.
#include "base/windows_win32.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/wide_win32.hpp"
#include "shell/app.hpp"
#include "single_instance/handover.hpp"
#include "single_instance/launch.hpp"
#include "single_instance/service.hpp"

namespace {

constexpr UINT kHang = WM_APP + 1;

std::wstring environment(const wchar_t* name) {
    std::wstring value(32767, L'\0');
    const DWORD n = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    value.resize(n < value.size() ? n : 0);
    return value;
}

void log_line(const std::string& line) {
    std::ofstream(std::filesystem::path(environment(L"ORV_PROBE_LOG")), std::ios::app | std::ios::binary)
        << line << '\n';
}

const char* verdict_name(orv::single_instance::LaunchVerdict verdict) {
    using orv::single_instance::LaunchVerdict;
    switch (verdict) {
        case LaunchVerdict::First: return "First";
        case LaunchVerdict::Ordinary: return "Ordinary";
        case LaunchVerdict::Unsettled: return "Unsettled";
        case LaunchVerdict::HandedOver: return "HandedOver";
        case LaunchVerdict::NotTaken: return "NotTaken";
    }
    return "?";
}

orv::shell::Application* the_app = nullptr;
HWND the_window = nullptr;

LRESULT CALLBACK probe_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case kHang:
            ::Sleep(static_cast<DWORD>(wparam));
            return 0;
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        default:
            return ::DefWindowProcW(window, message, wparam, lparam);
    }
}

orv::Result<> open_probe_window(const std::string& app_id) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = probe_window_procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"orv-probe";
    if (::RegisterClassExW(&window_class) == 0) return orv::fail("RegisterClassExW");
    the_window = ::CreateWindowExW(0, L"orv-probe", orv::to_wide(app_id + " probe").c_str(), WS_OVERLAPPEDWINDOW, 10,
                                   10, 200, 120, nullptr, nullptr, window_class.hInstance, nullptr);
    if (the_window == nullptr) return orv::fail("CreateWindowExW");
    ::ShowWindow(the_window, SW_SHOWNORMAL);
    return {};
}

void on_handoff(orv::shell::Application& app, std::vector<std::string> arguments, std::string working_directory) {
    std::string line = "handoff\t";
    line += &app == the_app ? "app" : "other";
    line += "\t" + working_directory;
    for (const std::string& argument : arguments) line += "\t" + argument;
    log_line(line);
    if (the_window != nullptr) {
        if (::IsIconic(the_window)) ::ShowWindow(the_window, SW_RESTORE);
        ::SetForegroundWindow(the_window);
    }
}

}  // namespace

// The window shell, as far as the service and this probe use it.
namespace orv::shell {

struct Application::Impl {
    std::vector<Service> services;
    SetupHook setup;
};

Application::Application(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Application::~Application() = default;

Result<std::unique_ptr<Application>> Application::create(std::vector<Service> services, SetupHook setup,
                                                         AppContext) {
    auto impl = std::make_unique<Impl>();
    impl->services = std::move(services);
    impl->setup = std::move(setup);
    std::unique_ptr<Application> app(new Application(std::move(impl)));
    the_app = app.get();
    for (Service& service : app->impl().services) {
        if (!service.init) continue;
        if (auto ready = service.init(*app); !ready) return fail(service.name + ": " + ready.error().message);
    }
    return app;
}

void Application::use_startup_ids(const StartupIds& ids) {
    if (!ids.empty()) log_line("startup\t" + ids.desktop_startup_id + "\t" + ids.activation_token);
}

void Application::complete_startup(const StartupIds& ids) {
    if (!ids.empty()) log_line("complete");
}

int Application::run() {
    if (impl_->setup) {
        if (auto ready = impl_->setup(*this); !ready) return 3;
    }
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    for (Service& service : impl_->services) {
        if (service.on_exit) service.on_exit(*this);
    }
    return 0;
}

}  // namespace orv::shell

int main() {
    const std::string app_id = orv::from_wide(environment(L"ORV_PROBE_APP_ID"));
    const std::wstring timeout = environment(L"ORV_PROBE_TIMEOUT_MS");
    const auto bound = timeout.empty() ? std::chrono::milliseconds(orv::single_instance::kHandoffTimeout)
                                       : std::chrono::milliseconds(std::wcstol(timeout.c_str(), nullptr, 10));

    auto launch = orv::single_instance::claim_or_hand_off(app_id, bound);
    if (launch.end_status) return *launch.end_status;

    // Handed over as the launcher hands it to the program's body.
    OrvHandover handover = orv::single_instance::hand_over(std::move(launch.claim));
    orv::shell::Builder builder;
    builder.add_service(orv::single_instance::make_service(handover, on_handoff))
        .setup([&](orv::shell::Application&) {
            auto opened = open_probe_window(app_id);
            if (opened) log_line(std::string("running ") + verdict_name(launch.verdict));
            return opened;
        });
    auto app = std::move(builder).build(orv::shell::AppContext{});
    if (!app) return 2;
    const int status = (*app)->run();
    log_line("exited");
    return status;
}

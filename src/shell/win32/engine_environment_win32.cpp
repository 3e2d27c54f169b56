/*
 * Starts the web engine's environment and hands it to whoever waits for it. start() finds a
 * runtime, checks its version, makes the profile folder and calls attempt(); the engine's answer
 * arrives in created(). A failure at either point may go through retry() before finish() records
 * the outcome. finish() sets done_ and answers the callbacks in waiting_, while when_ready()
 * queues a callback before that moment and answers it from the recorded result after it. The
 * members are used without a lock, so these calls and the engine's answer belong on one thread.
 */
#include "shell/win32/engine_environment_win32.hpp"

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/paths.hpp"
#include "base/wide_win32.hpp"
#include "shell/boundary.hpp"
#include "shell/engine_profile.hpp"
#include "shell/win32/engine_view_win32.hpp"

namespace orv::shell::win32 {

namespace {

// The arguments the engine starts with: the browser features that reach past
// the page (the Office and PDF viewers' online services, SmartScreen) off, and
// media allowed to play without a gesture.
constexpr const wchar_t* kBrowserArguments =
    L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required";

// The runtime version whose interfaces the program was written against.
constexpr const wchar_t* kTargetRuntimeVersion = L"145.0.3800.47";

// The options object the engine reads the values from.
class EnvironmentOptions final : public ComObject<wv2::ICoreWebView2EnvironmentOptions> {
public:
    explicit EnvironmentOptions(EngineOptions options) : options_(std::move(options)) {}

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return give(options_.arguments, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        return take(options_.arguments, value);
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return give(options_.language, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return take(options_.language, value); }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return give(options_.target_version, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        return take(options_.target_version, value);
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (!allow) return E_POINTER;
        *allow = single_sign_on_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
        single_sign_on_ = allow;
        return S_OK;
    }

private:
    // COM's rule for returned strings: the caller gets its own copy and frees it, so the stored
    // text stays ours. A copy that comes back null is reported as lack of memory.
    static HRESULT give(const std::wstring& text, LPWSTR* out) {
        if (!out) return E_POINTER;
        *out = co_task_copy(text);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    // The assignment may allocate and throw, and no exception may cross into the engine, hence the
    // guard. A null value clears the text, since a std::wstring cannot be assigned from null.
    static HRESULT take(std::wstring& text, LPCWSTR value) noexcept {
        return call_guarded(
            "engine options",
            [&] {
                text = value ? value : L"";
                return S_OK;
            },
            []() noexcept -> HRESULT { return E_OUTOFMEMORY; });
    }

    EngineOptions options_;
    // Off until the setter is called, so the engine is not asked to sign in to sites with the
    // Windows account.
    BOOL single_sign_on_ = FALSE;
};

}  // namespace

std::string hresult_text(HRESULT result) {
    char text[16];
    // "0x", eight digits and the terminator take 11 of the 16 characters. The cast is there
    // because HRESULT is signed and %lX wants an unsigned long.
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

std::wstring user_interface_language() {
    wchar_t name[32] = {};
    const LCID locale = MAKELCID(::GetUserDefaultUILanguage(), SORT_DEFAULT);
    // Without the flag a neutral language would not come back under its own neutral name.
    const int n = ::LCIDToLocaleName(locale, name, 32, LOCALE_ALLOW_NEUTRAL_NAMES);
    // The count includes the terminator: "pt-PT" gives 6, an empty name 1 and a failure 0, so only
    // 2 and up is a name.
    return n > 1 ? std::wstring(name) : std::wstring();
}

EngineOptions default_engine_options() {
    return {kBrowserArguments, user_interface_language(), kTargetRuntimeVersion};
}

Result<std::optional<std::wstring>> profile_folder(const std::string& identifier) {
    // Joined with an empty identifier, the path below would be LocalAppData itself, and the engine
    // would put its profile straight into it.
    if (identifier.empty()) return fail("the application has no identifier for its web engine profile");
    PWSTR local = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local);
    // The path is freed on this way out as well: the system call asks for that even when it fails,
    // and CoTaskMemFree accepts null.
    if (FAILED(hr) || !local) {
        ::CoTaskMemFree(local);
        return std::optional<std::wstring>();  // the engine's own default
    }
    std::filesystem::path folder(local);
    ::CoTaskMemFree(local);
    folder /= to_wide(identifier);
    std::error_code error;
    // The return value is false for a folder that is already there, so the error code alone tells
    // a failure.
    std::filesystem::create_directories(folder, error);
    if (error) return unexpected<Error>(profile_folder_failure(path_to_utf8(folder), error.message(), error.value()));
    return std::optional<std::wstring>(folder.wstring());
}

EngineEnvironment::EngineEnvironment(EngineRuntime runtime, std::optional<std::wstring> folder)
    : runtime_(std::move(runtime)), folder_(std::move(folder)) {}

Result<std::shared_ptr<EngineEnvironment>> EngineEnvironment::start(const std::string& identifier,
                                                                    EngineOptions options) {
    auto runtime = EngineRuntime::find();
    if (!runtime) return fail(std::move(runtime.error().message));
    if (auto recent = runtime_recent_enough(runtime->version()); !recent) {
        return fail(std::move(recent.error().message));
    }
    auto folder = profile_folder(identifier);
    if (!folder) return fail(std::move(folder.error().message));

    // A shared_ptr must own the object before attempt() runs, because weak_from_this() gives an
    // empty pointer otherwise and the engine's answer would be lost.
    auto environment = std::make_shared<EngineEnvironment>(std::move(*runtime), std::move(*folder));
    environment->options_ =
        ComPtr<wv2::ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions(std::move(options)));
    // The loader retries by itself; our own search does as the loader does.
    environment->retries_left_ = environment->runtime_.source() == EngineRuntime::Source::Loader ? 0 : 1;
    // A refusal here and a failure reported later to created() draw on the same retries_left_: a
    // retry spent here makes a later failure final.
    HRESULT hr = environment->attempt();
    if (FAILED(hr) && environment->retry()) hr = environment->attempt();
    if (FAILED(hr)) return fail("the web engine could not create its environment (error " + hresult_text(hr) + ")");
    return environment;
}

HRESULT EngineEnvironment::attempt() {
    // The handler holds the environment weakly: when the program has let go of it before the
    // engine answers, the answer is dropped. The lock below keeps the object alive while created()
    // runs.
    std::weak_ptr<EngineEnvironment> weak = weak_from_this();
    auto handler = make_handler<wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [weak](HRESULT result, wv2::ICoreWebView2Environment* made) -> HRESULT {
            if (auto self = weak.lock()) self->created(result, made);
            return S_OK;
        });
    const wchar_t* folder_text = folder_ ? folder_->c_str() : nullptr;
    return runtime_.create_environment(folder_text, options_.get(), handler.get());
}

bool EngineEnvironment::retry() {
    if (retries_left_ <= 0) return false;
    // Counted before the search, so a search that finds no usable runtime spends the retry too.
    --retries_left_;
    auto again = EngineRuntime::find();
    if (!again) return false;
    if (!runtime_recent_enough(again->version())) return false;
    // The old runtime is set aside, not destroyed: this can run inside a callback from its DLL,
    // which must stay loaded until that call has returned.
    earlier_runtimes_.push_back(std::move(runtime_));
    runtime_ = std::move(*again);
    return true;
}

void EngineEnvironment::created(HRESULT result, wv2::ICoreWebView2Environment* environment) {
    if (done_) return;
    // Success without an environment counts as a failure too. After a retry that starts well, its
    // own handler calls created() again; one refused at once is finished here, with the new error.
    if ((FAILED(result) || !environment) && retry()) {
        if (const HRESULT hr = attempt(); FAILED(hr)) finish(hr, nullptr);
        return;
    }
    finish(result, environment);
}

void EngineEnvironment::finish(HRESULT result, wv2::ICoreWebView2Environment* environment) {
    if (done_) return;
    done_ = true;
    if (FAILED(result) || !environment) {
        // For a success that brought no environment, E_POINTER is shown (0x80004003) instead of a
        // success code in an error message.
        error_ = Error{"the web engine could not create its environment (error " +
                       hresult_text(FAILED(result) ? result : E_POINTER) + ")"};
    } else {
        // The pointer is the engine's for the length of the call, so a reference of our own is
        // taken to keep it.
        environment_ = ComPtr<wv2::ICoreWebView2Environment>::retain(environment);
    }
    // A callback may add another: take the list first.
    std::vector<Ready> waiting = std::move(waiting_);
    waiting_.clear();
    // done_ is set by now, so when_ready() answers each at once, and a callback added by one of
    // them is answered on the spot, not queued.
    for (Ready& ready : waiting) when_ready(std::move(ready));
}

void EngineEnvironment::when_ready(Ready ready) {
    if (!done_) {
        waiting_.push_back(std::move(ready));
        return;
    }
    if (error_) {
        ready(fail(error_->message));
    } else {
        ready(environment_.get());
    }
}

// A yes here does not promise that start() succeeds: the version is not checked, and the runtime
// found is let go again.
bool engine_runtime_available() { return EngineRuntime::find().has_value(); }

}  // namespace orv::shell::win32

// The web engine's environment: one per run, shared by every web view, made
// with the first of them. It holds the runtime it was made through, the
// profile folder and the engine's environment object once the engine has
// answered.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "shell/win32/com_ptr_win32.hpp"
#include "shell/win32/engine_runtime_win32.hpp"
#include "shell/win32/webview2_win32.hpp"

namespace orv::shell::win32 {

// The values the environment is made with.
struct EngineOptions {
    std::wstring arguments;       // additional browser arguments
    std::wstring language;        // a locale name; empty: the engine's own choice
    std::wstring target_version;  // the runtime version the program was made against
};

// The program's options: its fixed arguments and target version, and the
// user's interface language.
EngineOptions default_engine_options();

// The user's default interface language as a locale name ("pt-PT"; a neutral
// "pt" where that is all there is); empty when it has none.
std::wstring user_interface_language();

// The profile folder for `identifier`: LocalAppData joined with it, made
// (with its parents) when missing. Nothing when LocalAppData cannot be found,
// so that the engine takes its own default; an error when the folder cannot be
// made, with the system's message.
Result<std::optional<std::wstring>> profile_folder(const std::string& identifier);

class EngineEnvironment : public std::enable_shared_from_this<EngineEnvironment> {
public:
    using Ready = std::function<void(Result<wv2::ICoreWebView2Environment*>)>;

    // Finds the runtime, makes the profile folder and asks the engine for an
    // environment. Fails at once when there is no runtime
    // (kNoRuntimeMessage), when it is too old for the program, when the folder
    // cannot be made, or when the engine refuses to start creating one twice.
    // Like the loader, a runtime found by our own search is given one more
    // try after a failure, found afresh (a runtime updated meanwhile is used).
    static Result<std::shared_ptr<EngineEnvironment>> start(const std::string& identifier, EngineOptions options);

    // Calls `ready` with the environment once the engine has made it (at
    // once when it has), or with the engine's error.
    void when_ready(Ready ready);

    // The environment, once made; null before.
    wv2::ICoreWebView2Environment* get() const noexcept { return environment_.get(); }
    const EngineRuntime& runtime() const noexcept { return runtime_; }
    const std::optional<std::wstring>& user_data_folder() const noexcept { return folder_; }

    EngineEnvironment(EngineRuntime runtime, std::optional<std::wstring> folder);

private:
    // Asks the current runtime for the environment; what it returned at once.
    HRESULT attempt();
    // After a failure: the one retry, with the runtime found again; false
    // when there is none left to make (the failure then stands).
    bool retry();
    void created(HRESULT result, wv2::ICoreWebView2Environment* environment);
    void finish(HRESULT result, wv2::ICoreWebView2Environment* environment);

    // Declared first, destroyed last: the engine's objects live in their DLLs.
    std::vector<EngineRuntime> earlier_runtimes_;
    EngineRuntime runtime_;
    ComPtr<wv2::ICoreWebView2EnvironmentOptions> options_;
    int retries_left_ = 0;
    std::optional<std::wstring> folder_;
    ComPtr<wv2::ICoreWebView2Environment> environment_;
    std::optional<Error> error_;
    bool done_ = false;
    std::vector<Ready> waiting_;
};

// "0x80070005": an HRESULT as error messages show it.
std::string hresult_text(HRESULT result);

}  // namespace orv::shell::win32

#include "lib/worker_thread.hpp"

#include <process.h>

#include <string>

#include "base/unique_handle.hpp"
#include "base/wide_win32.hpp"
#include "base/windows_win32.hpp"

namespace orv::lib {

namespace {

// A thread handle: null when there is none (_beginthreadex fails with 0).
struct ThreadHandleTraits {
    using Native = HANDLE;
    static Native none() noexcept { return nullptr; }
    static bool valid(HANDLE handle) noexcept { return handle != nullptr; }
    static int close(HANDLE handle) noexcept { return ::CloseHandle(handle) ? 0 : static_cast<int>(::GetLastError()); }
};

unsigned __stdcall run_job(void* arg) {
    auto* job = static_cast<ThreadJob*>(arg);
    // The name shows in debuggers and crash reports; older systems lack the call.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    if (HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll")) {
        if (auto set = reinterpret_cast<SetDescription>(
                reinterpret_cast<void*>(::GetProcAddress(kernel, "SetThreadDescription")))) {
            (void)set(::GetCurrentThread(), to_wide(job->name).c_str());
        }
    }
    job->run();
    return 0;
}

}  // namespace

Result<ThreadOutcome> run_on_thread(const std::string& name, std::size_t stack_bytes, std::function<void()> work) {
    ThreadJob job{name, std::move(work)};
    if (stack_bytes > UINT_MAX) return fail("thread stack of " + std::to_string(stack_bytes) + " bytes is too large");
    // The size is the stack's reservation, as the main thread's is.
    UniqueHandle<ThreadHandleTraits> thread(reinterpret_cast<HANDLE>(::_beginthreadex(
        nullptr, static_cast<unsigned>(stack_bytes), run_job, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)));
    if (!thread) return fail("cannot start thread " + name + ": error " + std::to_string(errno));
    ::WaitForSingleObject(thread.get(), INFINITE);
    return job.outcome;
}

}  // namespace orv::lib

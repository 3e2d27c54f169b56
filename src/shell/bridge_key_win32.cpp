// Link with bcrypt.lib (the library that exports BCryptGenRandom).
#include <windows.h>
#include <bcrypt.h>

#include <string>

#include "shell/bridge_key.hpp"

namespace orv::shell {

Result<> fill_os_random(std::span<std::uint8_t> out) {
    if (out.empty()) return {};
    // The API takes its length as a 32-bit ULONG: without this check the cast below would cut a 4
    // GiB request to 0 and leave the buffer unfilled.
    if (out.size() > 0xFFFFFFFFu) return fail("unable to read random bytes: request too large");
    const NTSTATUS status = ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()),
                                              static_cast<ULONG>(out.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) {
        // Failure codes are negative as NTSTATUS; the cast prints them as positive decimals.
        return fail("unable to read random bytes: NTSTATUS " + std::to_string(static_cast<unsigned long>(status)));
    }
    return {};
}

}  // namespace orv::shell

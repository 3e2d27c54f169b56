#include "base/file_handle_win32.hpp"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(FileHandle, ClosesTheHandle) {
    HANDLE raw = INVALID_HANDLE_VALUE;
    {
        FileHandle file(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file);
        raw = file.get();
        DWORD flags = 0;
        EXPECT_TRUE(::GetHandleInformation(raw, &flags));
    }
    DWORD flags = 0;
    EXPECT_FALSE(::GetHandleInformation(raw, &flags));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(FileHandle, NeitherFailureValueHoldsAHandle) {
    // CreateFileW fails with INVALID_HANDLE_VALUE, most other calls with null.
    EXPECT_FALSE(FileHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(FileHandle(nullptr));
    EXPECT_EQ(FileHandle(nullptr).close(), 0);
}

TEST(FileHandle, CloseReportsTheSystemsError) {
    // A handle value that was never opened: CloseHandle fails, close() says why.
    FileHandle bogus(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7ff0)));
    EXPECT_EQ(bogus.close(), ERROR_INVALID_HANDLE);
}

}  // namespace
}  // namespace orv

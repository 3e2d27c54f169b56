// A stand-in for the user's default program in the opener's tests: appends
// each argument it is started with, one a line, to the file named by
// ORV_RECORDER_FILE, and ends.
#include <cstdio>
#include <cstdlib>

int wmain(int argc, wchar_t** argv) {
    const wchar_t* file = _wgetenv(L"ORV_RECORDER_FILE");
    if (file == nullptr) return 2;
    std::FILE* out = _wfopen(file, L"ab");
    if (out == nullptr) return 3;
    for (int i = 1; i < argc; ++i) std::fprintf(out, "%ls\n", argv[i]);
    std::fclose(out);
    return 0;
}

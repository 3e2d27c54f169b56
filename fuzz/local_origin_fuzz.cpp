// Any request URL gets a 200 with the start page from the program's store, and
// a 500 only from a store without it; the headers are always the same two.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/local_origin.hpp"

namespace {

constexpr std::string_view kOrigin = "https://app.orvan.example:8443";

// A broken property is a crash, which is how libFuzzer records a finding.
void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orv::shell;
    static const AssetStore program = embedded_assets();
    static const auto page = program.get("/index.html");
    static const AssetStore without_page{{"/other.html", program.list()[0].compressed}};
    check(page.has_value());

    const std::string_view url(reinterpret_cast<const char*>(data), size);

    const LocalResponse ok = serve_local_request(program, url, kOrigin);
    check(ok.status == 200);
    check(ok.body == *page);
    check(ok.headers.size() == 2);
    check(ok.headers[0].name == "Access-Control-Allow-Origin" && ok.headers[0].value == kOrigin);
    check(ok.headers[1].name == "Content-Type" && !ok.headers[1].value.empty());

    const LocalResponse missing = serve_local_request(without_page, url, "null");
    check(missing.status == 200 || missing.status == 500);
    check(missing.headers.size() == 2);
    check(missing.headers[0].name == "Access-Control-Allow-Origin" && missing.headers[0].value == "null");
    check(missing.headers[1].name == "Content-Type");
    if (missing.status == 500) {
        const std::string expected = "asset not found: " + local_asset_path(url);
        check(std::string_view(reinterpret_cast<const char*>(missing.body.data()), missing.body.size()) == expected);
    }
    return 0;
}

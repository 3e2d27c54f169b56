// The download-name chooser never crashes and never hands out a name that is
// not a plain file name (or the fixed default), nor one that is taken, too long
// for the file system, or cut through a UTF-8 character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "base/free_name.hpp"
#include "base/utf8.hpp"
#include "lib/downloads.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // First line: the download's URL; second line: the engine's proposal, after
    // a "!" when the engine made it up; the rest: names already taken, one a line.
    const std::size_t first = input.find('\n');
    const std::string_view url_text = input.substr(0, first);
    std::string_view rest = first == std::string_view::npos ? std::string_view{} : input.substr(first + 1);
    const std::size_t second = rest.find('\n');
    std::string_view proposal = rest.substr(0, second);
    const bool made_up = proposal.starts_with('!');
    if (made_up) proposal.remove_prefix(1);
    rest = second == std::string_view::npos ? std::string_view{} : rest.substr(second + 1);

    std::set<std::string, std::less<>> taken;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        taken.emplace(rest.substr(0, nl));
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    }

    auto url = orv::url::parse(url_text, static_cast<const orv::url::Url*>(nullptr));
    if (!url) return 0;
    const std::string name = orv::lib::choose_download_name({*url, std::string(proposal), made_up});
    // Each std::abort() below is a broken property: libFuzzer records a crash as a finding.
    if (name != orv::lib::kDefaultDownloadName && !orv::lib::is_plain_file_name(name)) std::abort();

    const std::string free_name = orv::first_free_name(
        name, [&](std::string_view n) { return taken.contains(n); }, orv::lib::kLongestDownloadName);
    if (free_name.empty()) return 0;
    if (taken.contains(free_name)) std::abort();
    if (orv::file_name_units(free_name) > orv::lib::kLongestDownloadName) std::abort();
    if (orv::is_valid_utf8(name) && !orv::is_valid_utf8(free_name)) std::abort();
    return 0;
}

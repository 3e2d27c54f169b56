#include "shell/download_suggestion.hpp"

#include <cstring>

#include "url/percent_encoding.hpp"

namespace orv::shell {

std::string name_made_up_from_url(const url::Url& url) {
    if (url.scheme() == "blob") return {};
    std::string_view path = url.pathname();
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string name;
    (void)url::detail::append_percent_decoded(name, path.substr(path.rfind('/') + 1));
    name.erase(0, name.rfind('/') + 1);
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || std::strchr("\\:*?\"<>|", c) != nullptr) c = '_';
    }
    const std::size_t first = name.find_first_not_of(". ");
    if (first == std::string::npos) return {};
    return name.substr(first, name.find_last_not_of(". ") - first + 1);
}

bool is_made_up_name(std::string_view suggested, std::string_view server_name, const url::Url& url) {
    if (suggested.empty()) return true;
    if (!server_name.empty()) return false;
    return suggested == name_made_up_from_url(url);
}

}  // namespace orv::shell

// orvan-url: parses URLs the way the program does, for checking by hand or by
// script. Reads JSON lines {"input": "...", "base": "..." | null} on standard
// input and writes one JSON line for each: {"failure": true}, or the URL API's
// eleven getters (href, origin, protocol, username, password, host, hostname,
// port, pathname, search, hash). A base that does not parse is a failure.
//
// Blank lines are skipped. A line that is not such an object also gets
// {"failure": true}, with a note on standard error, and makes the exit status 2.
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "url/url.hpp"

namespace {

using Json = nlohmann::ordered_json;

Json describe_url(const orv::url::Url& url) {
    Json out;
    out["href"] = url.href();
    out["origin"] = url.origin().serialize();
    out["protocol"] = url.protocol();
    out["username"] = url.username();
    out["password"] = url.password();
    out["host"] = url.host();
    out["hostname"] = url.hostname();
    out["port"] = url.port();
    out["pathname"] = url.pathname();
    out["search"] = url.search();
    out["hash"] = url.hash();
    return out;
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    const Json failure = {{"failure", true}};
    int status = 0;
    std::size_t line_number = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        ++line_number;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;

        const Json request = Json::parse(line, nullptr, /*allow_exceptions=*/false);
        const bool well_formed = request.is_object() && request.contains("input") && request["input"].is_string() &&
                                 (!request.contains("base") || request["base"].is_null() || request["base"].is_string());
        if (!well_formed) {
            std::cerr << "orvan-url: line " << line_number << ": expected {\"input\": string, \"base\": string|null}\n";
            std::cout << failure.dump() << '\n';
            status = 2;
            continue;
        }

        const std::string& input = request["input"].get_ref<const std::string&>();
        const auto url = request.contains("base") && request["base"].is_string()
                             ? orv::url::parse(input, std::string_view(request["base"].get_ref<const std::string&>()))
                             : orv::url::parse(input);
        const Json answer = url ? describe_url(*url) : failure;
        std::cout << answer.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    }
    return status;
}

#include "desktop/opener_service.hpp"

#include <string>

#include "desktop/link_click_script.hpp"

namespace orv::desktop {

shell::Service make_opener_service() {
    shell::Service service;
    service.name = std::string(kOpenerServiceName);
    service.init = [](shell::Application&) -> Result<> { return {}; };
    service.page_scripts.emplace_back(link_click_script());
    return service;
}

}  // namespace orv::desktop

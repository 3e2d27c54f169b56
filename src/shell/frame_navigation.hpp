// Where a frame may go: the web's own schemes and nothing that would start
// another program.
#pragma once

#include <string_view>

namespace orv::shell {

// Whether a frame may load a document at `address`: an http, https, about,
// data or blob address. Any other scheme (mail, telephone, whatever a program
// registered) would hand the address to that program, which a frame never
// does for the window; text that does not parse as a URL loads nothing.
bool frame_may_load(std::string_view address);

}  // namespace orv::shell

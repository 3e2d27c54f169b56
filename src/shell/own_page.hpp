// The program's own pages, shown in a window in place of one that could not
// be had (a page that keeps killing the engine, an application that cannot be
// reached): plain HTML of the program's making, with no script, styled for
// the system's light or dark preference, whose one button is a link that the
// window's navigation rule judges like any other.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv::shell {

// Text for an HTML attribute value in double quotes or for element content.
std::string html_escaped(std::string_view text);

struct OwnPage {
    std::string_view language;               // the document's language tag ("en", "pt")
    std::string_view heading;                // also the document's title
    std::vector<std::string_view> lines;     // paragraphs of plain text, escaped on the way in
    std::string_view address_label;          // shown before `address` when not empty
    std::string_view address;                // shown (when labelled) and the button's target; any text
    std::string_view button_id;
    std::string_view button_label;
};

std::string own_page_html(const OwnPage& page);

}  // namespace orv::shell

/*
 * Builds a complete HTML document by appending fixed markup and the caller's fields in document
 * order. Each field goes through html_escaped() first, so its text cannot open a tag or end an
 * attribute. The policy in the head refuses every load by default and allows only inline style,
 * which the style block needs.
 */
#include "shell/own_page.hpp"

namespace orv::shell {

std::string html_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the ampersands written here are not escaped again. Text that
    // already holds an entity has its ampersand escaped and is displayed as typed. Other bytes,
    // those of UTF-8 sequences among them, are copied unchanged.
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string own_page_html(const OwnPage& page) {
    // No script, and none allowed: the button is a link, which the window's
    // navigation rule judges like any other.
    std::string html = R"(<!DOCTYPE html>
<html lang=")";
    html += html_escaped(page.language);
    html += R"(">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<meta name="color-scheme" content="light dark">
<title>)";
    html += html_escaped(page.heading);
    html += R"(</title>
<style>
  :root { color-scheme: light dark; }
  html { height: 100%; font: 15px/1.5 system-ui, sans-serif; background: #ede9e6; color: #1f1d1b; }
  body { height: 100%; margin: 0; display: flex; align-items: center; justify-content: center; }
  main { max-width: 30em; padding: 2em; text-align: center; }
  h1 { font-size: 1.4em; font-weight: 600; margin: 0 0 .5em; }
  p { margin: 0 0 1em; opacity: .85; }
  p.address { margin-bottom: 1.5em; font-size: .9em; overflow-wrap: anywhere; }
  p.address span { font-family: ui-monospace, monospace; }
  a.button { display: inline-block; margin-top: .5em; padding: .5em 1.6em; border-radius: 6px;
             background: #2f6fde; color: #fff; text-decoration: none; font-weight: 600; }
  a.button:focus-visible { outline: 3px solid #9bbcf5; outline-offset: 2px; }
  @media (prefers-color-scheme: dark) {
    html { background: #1f1e1d; color: #ece9e6; }
    a.button { background: #4f86ea; }
    a.button:focus-visible { outline-color: #2f5fb8; }
  }
</style>
</head>
<body>
<main>
<h1>)";
    html += html_escaped(page.heading);
    html += "</h1>\n";
    for (const std::string_view line : page.lines) html += "<p>" + html_escaped(line) + "</p>\n";
    // An empty label leaves out only the visible address; the button below still links to it.
    if (!page.address_label.empty()) {
        html += "<p class=\"address\">" + html_escaped(page.address_label) + " <span>" +
                html_escaped(page.address) + "</span></p>\n";
    }
    // The id and href values stand in double quotes, so escaping that character is what keeps any
    // address inside its attribute.
    html += "<a class=\"button\" id=\"" + html_escaped(page.button_id) + "\" href=\"" + html_escaped(page.address) +
            "\">" + html_escaped(page.button_label) + "</a>\n";
    html += "</main>\n</body>\n</html>\n";
    return html;
}

}  // namespace orv::shell

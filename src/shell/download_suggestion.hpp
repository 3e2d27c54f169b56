// What the web engines suggest for a download, read as the download hook
// needs it: whether the name is one the engine made up from the URL
// (DownloadRequested::name_made_up) rather than one the server or the page
// gave.
#pragma once

#include <string>
#include <string_view>

#include "url/url.hpp"

namespace orv::shell {

// The name the engine makes up when neither the response nor the page names
// the file: the URL path's last segment (for a data: URL, what follows its last
// "/"), percent-decoded, cut after a "/" that decoding brought, with the
// characters a file name cannot hold turned into "_" and dots and spaces
// trimmed at both ends. For a blob: URL it makes up nothing ("").
std::string name_made_up_from_url(const url::Url& url);

// Whether the engine made `suggested` up from `url`. `server_name` is the
// name the response's Content-Disposition gives ("" for none): it wins over
// the page's, so a server name means the name was given. A page's download
// attribute shows only where it differs from the name the engine would make
// up. No suggestion at all counts as made up.
bool is_made_up_name(std::string_view suggested, std::string_view server_name, const url::Url& url);

// Whether a Content-Disposition header value names the file (a "filename" or
// "filename*" parameter).
bool content_disposition_names_file(std::string_view header);

// The same question for the WebView2 engine, which tells only the proposed
// path's name and the response's Content-Disposition. It makes up "download"
// for a data: URL and the last segment of a blob: URL (its id), either
// perhaps with an extension taken from the type; for other URLs it makes up
// what the GTK engine does. A name the Content-Disposition gave is not made
// up; a page's download attribute cannot be told apart from a made-up name
// only where both are equal.
bool is_made_up_name_webview2(std::string_view suggested, std::string_view content_disposition, const url::Url& url);

}  // namespace orv::shell

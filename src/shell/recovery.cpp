/*
 * Limits how often a dead page is loaded again and builds the page shown when that limit is
 * reached. The budget is a queue of the times it granted, and the page is fixed HTML around one
 * escaped address.
 */
#include "shell/recovery.hpp"

namespace orv::shell {

// The queue runs from oldest to newest, so dropping from the front is enough; this needs `now`
// never to go backwards between calls. With grants at 0, 10 and 20 seconds, a call at 30 is
// refused, and one at 60 succeeds because the first grant has just expired.
bool RecoveryBudget::take(Clock::time_point now) {
    constexpr auto kWindow = std::chrono::minutes(1);
    while (!recent_.empty() && now - recent_.front() >= kWindow) recent_.pop_front();
    // A refusal is not recorded, so repeated refused calls do not push back the moment the next
    // one is granted.
    if (static_cast<int>(recent_.size()) >= kPerMinute) return false;
    recent_.push_back(now);
    return true;
}

namespace {

// Text for an HTML attribute value in double quotes or for element content.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Each input character is replaced once, so the ampersands of the added entities are not
    // escaped again: `a&"b` becomes `a&amp;&quot;b`.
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

}  // namespace

std::string recovery_page_html(std::string_view address) {
    // No script: the button is a link, which the window's navigation rule
    // judges like any other.
    std::string page = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="color-scheme" content="light dark">
<title>This page stopped working</title>
<style>
  html { height: 100%; font: 15px/1.5 system-ui, sans-serif; }
  body { height: 100%; margin: 0; display: flex; align-items: center; justify-content: center; }
  main { max-width: 28em; padding: 2em; text-align: center; }
  h1 { font-size: 1.4em; font-weight: 600; margin: 0 0 .5em; }
  p { margin: 0 0 1.5em; opacity: .8; }
  a.button { display: inline-block; padding: .5em 1.6em; border-radius: 6px; background: #2f6fde;
             color: #fff; text-decoration: none; font-weight: 600; }
  a.button:focus-visible { outline: 3px solid #9bbcf5; outline-offset: 2px; }
</style>
</head>
<body>
<main>
<h1>This page stopped working</h1>
<p>It closed unexpectedly several times in a row, so it was not opened again.</p>
<a class="button" id="reload" href=")";
    page += escaped(address);
    page += R"(">Reload</a>
</main>
</body>
</html>
)";
    return page;
}

}  // namespace orv::shell

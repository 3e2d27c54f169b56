/*
 * Keeps the list of notices a window shows, with their texts, buttons and deadlines. The builders
 * make single notices from cleaned text; add() then refreshes an equal one, counts it into a
 * summary, merges its kind into a new summary or appends it. A changed entry moves to the end, so
 * the front is the one longest unchanged and the first pushed out. Nothing here runs a timer: the
 * caller reads next_expiry() and calls expire() once that time has come.
 */
#include "shell/notices.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace orv::shell {

namespace {

constexpr std::string_view kOpen = "Open";
constexpr std::string_view kShowInFolder = "Show in folder";

// A text fit for one line of a notice: control characters become spaces.
std::string one_line(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        // Bytes of a UTF-8 sequence are 0x80 or above and pass unchanged; the cast keeps them from
        // comparing as negative where char is signed.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return line;
}

std::string files(std::size_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

}  // namespace

Notice saved_notice(std::string_view name, std::function<void()> open, std::function<void()> show_in_folder,
                    std::string_view folder) {
    Notice notice{NoticeKind::Saved, "Saved to " + one_line(folder) + ": " + one_line(name), {}, {}};
    // Files saved elsewhere are not summed up as saved to Downloads.
    if (folder != "Downloads") notice.kind = NoticeKind::SavedElsewhere;
    notice.actions.push_back({std::string(kOpen), std::move(open)});
    notice.actions.push_back({std::string(kShowInFolder), std::move(show_in_folder)});
    return notice;
}

Notice save_failed_notice(std::string_view name, std::string_view reason) {
    // The reason is also stored apart from the text, because a summary rewrites the text and still
    // has to compare and show the reason.
    return {NoticeKind::SaveFailed, "Could not save " + one_line(name) + ": " + one_line(reason), {},
            one_line(reason)};
}

Notice link_failed_notice() { return {NoticeKind::LinkFailed, "No program is set up to open links like this", {}, {}}; }

Notice open_failed_notice(std::string_view name, std::string_view reason) {
    return {NoticeKind::OpenFailed, "Could not open " + one_line(name) + ": " + one_line(reason), {},
            one_line(reason)};
}

NoticeBoard::NoticeBoard(Now now) : now_(now ? std::move(now) : Now([] { return Clock::now(); })) {}

void NoticeBoard::summarise(Entry& entry) const {
    // The reason is shown only while all the notices counted gave the same one: four failures with
    // "disk full" read "Could not save 4 files: disk full", and a fifth with another reason leaves
    // "Could not save 5 files".
    const std::string tail = entry.shared_reason && !entry.notice.reason.empty() ? ": " + entry.notice.reason : "";
    switch (entry.notice.kind) {
        case NoticeKind::Saved:
            entry.notice.text = "Saved " + files(entry.count) + " to Downloads";
            // Show in folder, for the newest of them; opening one of many is no summary's business.
            std::erase_if(entry.notice.actions, [](const NoticeAction& a) { return a.label != kShowInFolder; });
            break;
        case NoticeKind::SaveFailed:
            entry.notice.text = "Could not save " + files(entry.count) + tail;
            break;
        case NoticeKind::OpenFailed:
            entry.notice.text = "Could not open " + files(entry.count) + tail;
            break;
        case NoticeKind::SavedElsewhere:
            entry.notice.text = "Saved " + files(entry.count);
            std::erase_if(entry.notice.actions, [](const NoticeAction& a) { return a.label != kShowInFolder; });
            break;
        case NoticeKind::LinkFailed:
            break;  // one text: never more than one shown
    }
}

void NoticeBoard::push_out_oldest() {
    while (entries_.size() > kMostShown) entries_.erase(entries_.begin());
}

void NoticeBoard::add(Notice notice) {
    const Clock::time_point until = now_() + kShownFor;
    // Takes the entry out before the erase, which invalidates the iterator. The id moves with it,
    // so a backend still sees the same notice.
    auto move_to_end = [&](std::vector<Entry>::iterator it) {
        Entry entry = std::move(*it);
        entries_.erase(it);
        entries_.push_back(std::move(entry));
    };

    // The same text again: it stays one notice, shown for longer.
    if (auto same = std::ranges::find_if(entries_, [&](const Entry& e) {
            return e.count == 1 && e.notice.kind == notice.kind && e.notice.text == notice.text;
        });
        same != entries_.end()) {
        // Only the notice is replaced, not the id, so the buttons now run the newest actions.
        same->notice = std::move(notice);
        same->until = until;
        move_to_end(same);
        return;
    }

    // A summary of the kind is shown: it counts this one too.
    if (auto summary = std::ranges::find_if(
            entries_, [&](const Entry& e) { return e.count > 1 && e.notice.kind == notice.kind; });
        summary != entries_.end()) {
        summary->count += 1;
        // Once false this stays false: the summary keeps its first reason, and a later match with
        // it does not make the earlier ones agree.
        summary->shared_reason = summary->shared_reason && summary->notice.reason == notice.reason;
        summary->notice.actions = std::move(notice.actions);  // the newest's
        summarise(*summary);
        summary->until = until;
        move_to_end(summary);
        return;
    }

    const auto of_kind =
        std::ranges::count_if(entries_, [&](const Entry& e) { return e.notice.kind == notice.kind; });
    const bool full = entries_.size() >= kMostShown;
    // With three saves shown, a fourth finds of_kind at 3 and gives "Saved 4 files to Downloads".
    // With one save and two failures the board is full, so a second save gives "Saved 2 files to
    // Downloads".
    if (static_cast<std::size_t>(of_kind) >= kSeparateOfAKind || (full && of_kind > 0)) {
        // One too many of a kind, or no room while others of the kind are
        // shown: they become one summary, so none is lost from the count.
        Entry merged{next_id_++, std::move(notice), 1, true, until};
        // The count starts at 1 for the new notice and must be gathered before the erase below.
        // The merged entry has a new id, so a press meant for a replaced notice finds nothing.
        for (const Entry& e : entries_) {
            if (e.notice.kind != merged.notice.kind) continue;
            merged.count += e.count;
            merged.shared_reason = merged.shared_reason && e.notice.reason == merged.notice.reason;
        }
        std::erase_if(entries_, [&](const Entry& e) { return e.notice.kind == merged.notice.kind; });
        summarise(merged);
        entries_.push_back(std::move(merged));
        push_out_oldest();
        return;
    }

    entries_.push_back({next_id_++, std::move(notice), 1, true, until});
    push_out_oldest();
}

std::vector<ShownNotice> NoticeBoard::shown() const {
    std::vector<ShownNotice> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) {
        ShownNotice shown{e.id, e.notice.kind, e.notice.text, {}};
        // A label's position here is the index press() takes, so the order must stay that of the
        // actions.
        for (const NoticeAction& action : e.notice.actions) shown.actions.push_back(action.label);
        out.push_back(std::move(shown));
    }
    return out;
}

std::optional<NoticeBoard::Clock::time_point> NoticeBoard::next_expiry() const {
    std::optional<Clock::time_point> next;
    for (const Entry& e : entries_) {
        if (!next || e.until < *next) next = e.until;
    }
    return next;
}

bool NoticeBoard::expire() {
    const Clock::time_point now = now_();
    // A deadline equal to the present time is over, so a wake-up exactly at next_expiry() does
    // remove its notice.
    return std::erase_if(entries_, [&](const Entry& e) { return e.until <= now; }) > 0;
}

bool NoticeBoard::press(std::uint64_t id, std::size_t index) {
    auto it = std::ranges::find_if(entries_, [&](const Entry& e) { return e.id == id; });
    if (it == entries_.end() || index >= it->notice.actions.size()) return false;
    // Gone before the action runs: whatever the action adds stays.
    std::function<void()> run = std::move(it->notice.actions[index].run);
    // The action was moved out first, since this destroys the entry that held it. The iterator is
    // not used again, so the action may change the list.
    entries_.erase(it);
    if (run) run();
    return true;
}

bool NoticeBoard::dismiss(std::uint64_t id) {
    return std::erase_if(entries_, [&](const Entry& e) { return e.id == id; }) > 0;
}

}  // namespace orv::shell

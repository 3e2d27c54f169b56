// Notices: short messages inside a window about something that happened away
// from the page (a download saved or failed, a link no program would take).
// They are never dialogs: they sit over the page, take no keyboard focus and
// go by themselves. This holds what is shown and for how long; each backend
// only draws the list it is given (notices_{gtk,win32}.cpp).
//
// The rules, so that a page cannot bury the window under them:
//   - Notices of one kind that come while others of that kind are shown join
//     them: up to kSeparateOfAKind stand one by one; one more turns them all
//     into one summary of the kind ("Saved 200 files to Downloads"), which
//     counts each later one for as long as it is shown. They merge sooner
//     when the window has no room for one more and others of the kind are
//     shown, so that a summary's count leaves none out.
//   - A notice whose text is already shown replaces it: never two alike.
//   - At most kMostShown notices are shown; a new one of a kind not shown
//     pushes out the oldest.
//   - Each goes kShownFor after it last changed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::shell {

enum class NoticeKind { Saved, SavedElsewhere, SaveFailed, LinkFailed, OpenFailed };

// A button of a notice; pressing it runs `run` and dismisses the notice.
struct NoticeAction {
    std::string label;
    std::function<void()> run;
};

struct Notice {
    NoticeKind kind = NoticeKind::Saved;
    std::string text;
    std::vector<NoticeAction> actions;
    // Why it failed, for a failure: a summary of failures that share one says it.
    std::string reason;
};

// "Saved to Downloads: name", with Open and Show in folder; with `folder`,
// a file saved elsewhere than the Downloads folder: "Saved to folder: name".
Notice saved_notice(std::string_view name, std::function<void()> open, std::function<void()> show_in_folder,
                    std::string_view folder = "Downloads");
// "Could not save name: reason".
Notice save_failed_notice(std::string_view name, std::string_view reason);
// "No program is set up to open links like this".
Notice link_failed_notice();
// "Could not open name: reason", for a saved file the desktop would not open.
Notice open_failed_notice(std::string_view name, std::string_view reason);

// What a backend draws of one notice.
struct ShownNotice {
    std::uint64_t id = 0;  // the same for as long as this notice is shown, even as its text changes
    NoticeKind kind = NoticeKind::Saved;
    std::string text;
    std::vector<std::string> actions;  // button labels, in order
    friend bool operator==(const ShownNotice&, const ShownNotice&) = default;
};

class NoticeBoard {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    static constexpr std::size_t kMostShown = 3;
    static constexpr std::size_t kSeparateOfAKind = 3;
    static constexpr std::chrono::milliseconds kShownFor{6000};

    // `now` answers the time; by default the steady clock's.
    explicit NoticeBoard(Now now = {});

    void add(Notice notice);

    // Oldest first.
    std::vector<ShownNotice> shown() const;
    bool empty() const noexcept { return entries_.empty(); }

    // When the next notice is due to go; nothing when none is shown.
    std::optional<Clock::time_point> next_expiry() const;
    // Removes the notices whose time is over; true when any went.
    bool expire();

    // Runs the action `index` of the notice `id` and dismisses it; false when
    // there is no such notice or action (it went meanwhile).
    bool press(std::uint64_t id, std::size_t index);
    bool dismiss(std::uint64_t id);

private:
    struct Entry {
        std::uint64_t id = 0;
        Notice notice;
        std::size_t count = 1;  // how many this stands for
        bool shared_reason = true;  // a summary's notices all failed for the same reason
        Clock::time_point until;
    };

    void summarise(Entry& entry) const;
    void push_out_oldest();

    Now now_;
    std::uint64_t next_id_ = 1;
    std::vector<Entry> entries_;  // oldest first
};

}  // namespace orv::shell

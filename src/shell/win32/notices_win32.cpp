// The window's notices on Win32: a strip the program draws itself, a child
// window over the bottom edge of the web view, one dark row a notice with its
// buttons drawn in it. It has no child controls and is never activated, so
// the keyboard focus stays in the page while a notice is up and when its
// buttons are pressed. Its window text is the notices' text, a line each, as
// the system's accessibility tools read it.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "base/gdi_handle_win32.hpp"
#include "base/wide_win32.hpp"
#include "shell/win32/backend_win32.hpp"
#include "shell/win32/boundary_win32.hpp"
#include "shell/win32/dpi_win32.hpp"

namespace orv::shell::win32 {

namespace {

// The id is shared by every arming of the timer, so one strip has at most one expiry wait pending.
constexpr UINT_PTR kExpiryTimer = 1;
// Action indices count up from zero, so the largest value of the type cannot be mistaken for one.
constexpr std::size_t kClose = static_cast<std::size_t>(-1);  // the close button's index
constexpr COLORREF kRowColor = RGB(0x2B, 0x2B, 0x2B);
constexpr COLORREF kButtonColor = RGB(0x45, 0x45, 0x45);
constexpr COLORREF kTextColor = RGB(0xFF, 0xFF, 0xFF);

using FontHandle = UniqueHandle<GdiObjectTraits<HFONT>>;
using BrushHandle = UniqueHandle<GdiObjectTraits<HBRUSH>>;

// A pressable part of a row.
struct Hit {
    RECT rect{};
    std::uint64_t id = 0;
    std::size_t index = 0;
    std::wstring label;
};

// What lay_out computed for one notice, kept for paint and click. The buttons run from right to
// left, the close button first, so the last entry is the leftmost.
struct Row {
    RECT rect{};
    std::wstring text;
    std::vector<Hit> buttons;
};

}  // namespace

struct NoticeStrip::State {
    HWND parent = nullptr;
    HWND hwnd = nullptr;
    // Not owned: the board must outlive the strip, whose timer and clicks call into it.
    NoticeBoard* board = nullptr;
    FontHandle font;
    UINT font_dpi = 0;
    std::vector<Row> rows;

    // The user data is cleared first, so messages sent during DestroyWindow get default handling
    // instead of reaching a State that is being destroyed. When the parent went first,
    // WM_NCDESTROY has already nulled hwnd and nothing is destroyed twice.
    ~State() {
        if (hwnd != nullptr) {
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            ::DestroyWindow(hwnd);
        }
    }

    int scaled(int logical) const { return scale_to_dpi(logical, window_dpi(parent)); }

    // The system's message font at the window's DPI.
    HFONT message_font() {
        const UINT dpi = window_dpi(parent);
        // The font is kept until the parent's DPI changes; the next layout or paint then makes a
        // new one.
        if (font && font_dpi == dpi) return font.get();
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        LOGFONTW face{};
        if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
            face = metrics.lfMessageFont;
            face.lfHeight = ::MulDiv(face.lfHeight, static_cast<int>(dpi), 96);
        } else {
            // A negative height asks for the character height, a positive one for the whole cell.
            face.lfHeight = -scaled(12);
            face.lfWeight = FW_NORMAL;
        }
        font = FontHandle(::CreateFontIndirectW(&face));
        font_dpi = dpi;
        return font.get();
    }

    // Measures with the font selected in the DC, so the caller selects the message font first.
    int text_width(HDC dc, const std::wstring& text) const {
        SIZE size{};
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return size.cx;
    }

    // Lays the rows out in the strip's own coordinates; answers its size.
    SIZE lay_out(const std::vector<ShownNotice>& shown) {
        rows.clear();
        RECT client{};
        ::GetClientRect(parent, &client);
        // With scaled sizes taken as they stand, a parent 1000 wide gives min(976, 640) = 640, one
        // 500 wide gives 476, and one narrower than the margin still gives 1.
        const int width = std::max(1, std::min(static_cast<int>(client.right) - scaled(24), scaled(640)));
        const int row_height = scaled(44);
        const int button_height = scaled(28);
        HDC dc = ::GetDC(hwnd);
        HGDIOBJ old = ::SelectObject(dc, message_font());
        int top = 0;
        for (const ShownNotice& notice : shown) {
            Row row;
            row.rect = {0, top, width, top + row_height};
            row.text = to_wide(notice.text);
            // The right edge of the next button, moving left as buttons are added. In a row 640
            // wide the close button spans 604 to 632, and the next one ends at 596.
            int right = width - scaled(8);
            const int button_top = top + (row_height - button_height) / 2;
            auto add = [&](std::wstring label, std::size_t index, int w) {
                row.buttons.push_back({{right - w, button_top, right, button_top + button_height}, notice.id, index,
                                       std::move(label)});
                right -= w + scaled(8);
            };
            add(L"\u00D7", kClose, button_height);
            // Placed from the last action to the first, so they read in their own order from left
            // to right. The test comes before the decrement, so an empty list ends at once without
            // the unsigned index wrapping.
            for (std::size_t i = notice.actions.size(); i-- > 0;) {
                std::wstring label = to_wide(notice.actions[i]);
                add(label, i, text_width(dc, label) + scaled(24));
            }
            rows.push_back(std::move(row));
            top += row_height + scaled(1);
        }
        ::SelectObject(dc, old);
        ::ReleaseDC(hwnd, dc);
        // Takes off the gap after the last row: two rows of 44 with gaps of 1 give 90 - 1 = 89.
        // Without rows the result would be -1, hence the floor of zero.
        return {width, std::max(0, top - scaled(1))};
    }

    // Brings window text, rows, size, visibility and timer in line with the board; clicks and
    // expiry both end here.
    void draw() {
        const auto shown = board->shown();
        std::wstring text;
        for (const ShownNotice& notice : shown) text += (text.empty() ? L"" : L"\n") + to_wide(notice.text);
        ::SetWindowTextW(hwnd, text.c_str());
        if (shown.empty()) {
            ::ShowWindow(hwnd, SW_HIDE);
            rows.clear();
        } else {
            place(lay_out(shown));
            ::InvalidateRect(hwnd, nullptr, TRUE);
        }
        ::KillTimer(hwnd, kExpiryTimer);
        if (const auto next = board->next_expiry()) {
            // Rounded up so the timer does not fire before the notice is due: 12.3 ms becomes 13.
            // An expiry already past gives zero or less, which the minimum of 1 keeps from turning
            // into a huge unsigned wait.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - NoticeBoard::Clock::now());
            ::SetTimer(hwnd, kExpiryTimer, static_cast<UINT>(std::max<std::chrono::milliseconds::rep>(1, wait.count())),
                       nullptr);
        }
    }

    // Over the bottom edge of the page, in the middle, above the engine's own window.
    void place(SIZE size) {
        RECT client{};
        ::GetClientRect(parent, &client);
        const int x = (client.right - size.cx) / 2;
        const int y = client.bottom - size.cy - scaled(16);
        ::SetWindowPos(hwnd, HWND_TOP, x, y, size.cx, size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }

    // Draws the rows of the last layout without asking the board, so what is seen matches what
    // click tests.
    void paint() {
        PAINTSTRUCT ps{};
        HDC dc = ::BeginPaint(hwnd, &ps);
        HGDIOBJ old_font = ::SelectObject(dc, message_font());
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, kTextColor);
        const BrushHandle row_brush(::CreateSolidBrush(kRowColor));
        const BrushHandle button_brush(::CreateSolidBrush(kButtonColor));
        for (const Row& row : rows) {
            ::FillRect(dc, &row.rect, row_brush.get());
            RECT text = row.rect;
            text.left += scaled(16);
            // The text stops short of the leftmost button, and a longer one is cut with an
            // ellipsis.
            text.right = row.buttons.empty() ? text.right : row.buttons.back().rect.left - scaled(8);
            ::DrawTextW(dc, row.text.c_str(), static_cast<int>(row.text.size()), &text,
                        DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
            for (const Hit& button : row.buttons) {
                RECT r = button.rect;
                if (button.index != kClose) ::FillRect(dc, &r, button_brush.get());
                ::DrawTextW(dc, button.label.c_str(), static_cast<int>(button.label.size()), &r,
                            DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
            }
        }
        ::SelectObject(dc, old_font);
        ::EndPaint(hwnd, &ps);
    }

    void click(POINT at) {
        for (const Row& row : rows) {
            for (const Hit& button : row.buttons) {
                if (!::PtInRect(&button.rect, at)) continue;
                if (button.index == kClose) {
                    board->dismiss(button.id);
                } else {
                    board->press(button.id, button.index);
                }
                // This rebuilds the rows, which leaves row and button dangling, so the loops must
                // be left at once.
                draw();
                return;
            }
        }
    }

    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) {
        switch (message) {
            case WM_MOUSEACTIVATE:
                return MA_NOACTIVATE;  // a click leaves the window's activation, and its focus, as they are
            case WM_SETFOCUS:
                // Never the strip's: the focus goes back where it came from.
                if (wparam != 0 && ::IsWindow(reinterpret_cast<HWND>(wparam))) {
                    ::SetFocus(reinterpret_cast<HWND>(wparam));
                }
                return 0;
            case WM_LBUTTONUP:
                // The coordinates are signed 16-bit values: 0xFFFF means -1, not 65535.
                click({static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))});
                return 0;
            case WM_TIMER:
                // A Win32 timer repeats until killed; draw arms a new one if another notice is due
                // to expire.
                if (wparam == kExpiryTimer) {
                    ::KillTimer(hwnd, kExpiryTimer);
                    board->expire();
                    draw();
                }
                return 0;
            case WM_PAINT:
                paint();
                return 0;
            case WM_ERASEBKGND:
                return 1;  // the rows cover it
            case WM_NCDESTROY:
                ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
                // The window may go with its parent before this State does; the null handle then
                // stops later draws and a second destroy.
                hwnd = nullptr;
                break;
            default:
                break;
        }
        return ::DefWindowProcW(hwnd, message, wparam, lparam);
    }

    static LRESULT procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_NCCREATE) {
            auto* self = static_cast<State*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
            // Stored during creation, so the constructor needs no return value; if creation fails,
            // hwnd ends up null and draw and fit do nothing.
            self->hwnd = hwnd;
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<State*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // No State is attached before WM_NCCREATE or after the user data is cleared.
        if (self == nullptr) return ::DefWindowProcW(hwnd, message, wparam, lparam);
        return self->handle(message, wparam, lparam);
    }
};

NoticeStrip::NoticeStrip(HINSTANCE instance, HWND parent, NoticeBoard& board) : state_(std::make_unique<State>()) {
    state_->parent = parent;
    state_->board = &board;
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = &guarded_window_procedure<&State::procedure>;
    cls.hInstance = instance;
    cls.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    cls.lpszClassName = kNoticeStripClass;
    ::RegisterClassExW(&cls);  // once a process; later calls find it there
    // Hidden until there is a notice; clipped by its siblings' drawing as
    // they are by its own.
    ::CreateWindowExW(WS_EX_NOACTIVATE, kNoticeStripClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                      nullptr, instance, state_.get());
}

// Defined here because deleting the State needs its complete type.
NoticeStrip::~NoticeStrip() = default;

void NoticeStrip::draw() {
    if (state_->hwnd != nullptr) state_->draw();
}

// Lays a visible strip out again for the parent's present size and DPI; a hidden one is measured
// when it is next drawn.
void NoticeStrip::fit() {
    if (state_->hwnd != nullptr && ::IsWindowVisible(state_->hwnd)) state_->draw();
}

}  // namespace orv::shell::win32

// The basic URL parser: the URL Standard's state machine, without state
// overrides.
//
// Instead of building a URL record and serializing it afterwards, each state
// appends its component straight to the serialization buffer (Url::href_) and
// records offsets. That works because the states meet the components in the
// order in which they are serialized; the few places where the Standard edits
// an earlier component (removing path segments, copying parts of the base) only
// touch the end of the buffer. A typical URL is parsed with one allocation:
// the buffer is reserved once, for the input, the base and the bytes that
// percent-encoding may lengthen.
//
// The loops over paths, queries and fragments copy runs of bytes that need no
// work with one append each, finding the end of a run 16 bytes at a time
// (byte_scan.hpp); the common authority of a special URL, an ASCII domain and
// perhaps a port, takes one pass.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "url/byte_scan.hpp"
#include "url/chars.hpp"
#include "url/host.hpp"
#include "url/percent_encoding.hpp"
#include "url/url.hpp"

namespace orv::url {

using namespace detail;

namespace {

// Offsets are 32-bit; with percent-encoding tripling the input at worst, this
// keeps every offset in range.
constexpr std::size_t kMaxInputLength = std::size_t{1} << 30;

constexpr int kEof = -1;

enum class Scheme : std::uint8_t { Other, Http, Https, Ws, Wss, Ftp, File };

Scheme classify_scheme(std::string_view s) noexcept {
    if (s == "http") return Scheme::Http;
    if (s == "https") return Scheme::Https;
    if (s == "ws") return Scheme::Ws;
    if (s == "wss") return Scheme::Wss;
    if (s == "ftp") return Scheme::Ftp;
    if (s == "file") return Scheme::File;
    return Scheme::Other;
}

// The port a special scheme implies, which is never serialized; -1 for none.
int default_port(Scheme s) noexcept {
    switch (s) {
        case Scheme::Http:
        case Scheme::Ws:
            return 80;
        case Scheme::Https:
        case Scheme::Wss:
            return 443;
        case Scheme::Ftp:
            return 21;
        default:
            return -1;
    }
}

// Bytes that end an authority, host, port or path segment: "/", "?", "#" for
// every URL (bit 1) and "\\" for special URLs only (bit 2).
struct DelimiterTable {
    std::uint8_t bits[256];
};
constexpr DelimiterTable make_delimiter_table() {
    DelimiterTable t{};
    for (unsigned char c : {'/', '?', '#'}) t.bits[c] = 1;
    t.bits[static_cast<unsigned char>('\\')] = 2;
    return t;
}
inline constexpr DelimiterTable kDelimiters = make_delimiter_table();

// The bytes that the loops over a path, a query or a fragment stop at; every
// other byte is copied as it is, in runs.
//
// Path: the path percent-encode set (with "?" and "#", where the path ends),
// "." and "%" (a segment that starts with one may be a dot segment) and, for
// special URLs, "\\" (a slash there). "/" is copied with the rest.
using PathStops = StopBytes<'"', '#', '<', '>', '?', '^', '`', '{', '}', '.', '%'>;
using SpecialPathStops = StopBytes<'"', '#', '<', '>', '?', '^', '`', '{', '}', '.', '%', '\\'>;
static_assert(same_bytes<PathStops>([](unsigned char c) {
    return in_encode_set(c, EncodeSet::Path) || c == '.' || c == '%';
}));
static_assert(same_bytes<SpecialPathStops>([](unsigned char c) { return PathStops::has(c) || c == '\\'; }));
// Query: its percent-encode sets, which hold "#", where the query ends.
using QueryStops = StopBytes<'"', '#', '<', '>'>;
using SpecialQueryStops = StopBytes<'"', '#', '<', '>', '\''>;
static_assert(same_bytes<QueryStops>([](unsigned char c) { return in_encode_set(c, EncodeSet::Query); }));
static_assert(same_bytes<SpecialQueryStops>([](unsigned char c) { return in_encode_set(c, EncodeSet::SpecialQuery); }));
using FragmentStops = StopBytes<'"', '<', '>', '`'>;
static_assert(same_bytes<FragmentStops>([](unsigned char c) { return in_encode_set(c, EncodeSet::Fragment); }));
// A domain's bytes that need more than lower-casing: all but printable ASCII
// outside the forbidden domain code points (which hold "%", for percent-
// decoding, and the delimiters). A host without them is an ASCII domain as it
// stands.
using DomainStops = StopBytes<'#', '%', '/', ':', '<', '>', '?', '@', '[', '\\', ']', '^', '|'>;
static_assert(same_bytes<DomainStops>([](unsigned char c) {
    return c <= ' ' || c >= 0x7F || is_forbidden_domain_code_point(c);
}));

constexpr bool is_scheme_code_point(unsigned char c) noexcept {
    return is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.';
}

// "." and its percent-encoded spellings.
bool is_single_dot_segment(std::string_view s) noexcept {
    return s == "." || equals_ascii_lower(s, "%2e");
}

// ".." and its percent-encoded spellings.
bool is_double_dot_segment(std::string_view s) noexcept {
    return s == ".." || equals_ascii_lower(s, ".%2e") || equals_ascii_lower(s, "%2e.") ||
           equals_ascii_lower(s, "%2e%2e");
}

// Dot segments are at most six bytes ("%2e%2e") and start with "." or "%".
bool might_be_dot_segment(std::string_view s) noexcept {
    return !s.empty() && s.size() <= 6 && (s[0] == '.' || s[0] == '%');
}

// A first look at the whole input, 16 bytes at a time.
struct InputScan {
    bool tab_or_newline = false;  // the parser must skip them: "\t", "\n", "\r"
    std::size_t expandable = 0;   // bytes of ExpandableBytes
};

// What percent-encoding in a path, query or fragment may turn into three
// bytes: their encode sets but "#" and "?", which end a path or a query there
// and are never encoded.
using ExpandableBytes = StopBytes<'"', '\'', '<', '>', '^', '`', '{', '}'>;
static_assert(same_bytes<ExpandableBytes>([](unsigned char c) {
    return c != '#' && c != '?' &&
           (in_encode_set(c, EncodeSet::Path) || in_encode_set(c, EncodeSet::SpecialQuery) ||
            in_encode_set(c, EncodeSet::Fragment));
}));

InputScan scan_input(std::string_view input) noexcept {
    InputScan scan;
    const char* const data = input.data();
    const std::size_t n = input.size();
    if (n < 16) {
        // Too short for a block: byte by byte.
        for (char ch : input) {
            const auto c = static_cast<unsigned char>(ch);
            scan.expandable += ExpandableBytes::kTable.has[c];
            scan.tab_or_newline |= is_ascii_tab_or_newline(c);
        }
        return scan;
    }

    // Lanes count up to 255 (each 0xFF lane subtracted adds one); they are
    // summed every 255 blocks and at the end.
    Bytes16 counts{};
    Bytes16 controls{};  // lanes that saw a byte from "\t" to "\r"
    const auto sum = [&] {
        std::uint64_t halves[2];
        std::memcpy(halves, &counts, sizeof halves);
        for (std::uint64_t h : halves) {
            // Pairs, then quads, then octets of lanes: no sum outgrows its field.
            h = (h & 0x00FF00FF00FF00FFu) + ((h >> 8) & 0x00FF00FF00FF00FFu);
            h = (h & 0x0000FFFF0000FFFFu) + ((h >> 16) & 0x0000FFFF0000FFFFu);
            scan.expandable += (h & 0xFFFFFFFFu) + (h >> 32);
        }
        counts = Bytes16{};
    };
    std::size_t i = 0;
    for (int blocks = 1; i + 16 <= n; i += 16, ++blocks) {
        const Bytes16 v = load16(data + i);
        controls |= (Bytes16)((Bytes16)(v - '\t') <= '\r' - '\t');
        counts -= ExpandableBytes::lanes(v);
        if (blocks == 255) {
            sum();
            blocks = 0;
        }
    }
    if (i < n) {
        // The last 16 bytes, without the lanes that the blocks above saw.
        const Bytes16 fresh = lanes_from(16 - (n - i));
        const Bytes16 v = load16(data + n - 16);
        controls |= (Bytes16)((Bytes16)(v - '\t') <= '\r' - '\t') & fresh;
        counts -= ExpandableBytes::lanes(v) & fresh;
    }
    sum();
    // Vertical tabs and form feeds share the range; they are rarer still.
    if (any_lane(controls))
        scan.tab_or_newline = input.find_first_of("\t\n\r") != std::string_view::npos;
    return scan;
}

void append_decimal(std::string& out, std::uint32_t value) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) out.push_back(digits[--n]);
}

}  // namespace

class Parser {
public:
    // `expandable` bytes of the input may be percent-encoded. The buffer is
    // reserved for all of them, so that, ill-formed UTF-8 and userinfo aside,
    // the serialization never outgrows it: one allocation per URL.
    Parser(std::string_view input, const Url* base, std::size_t expandable)
        : in_(input), base_(base), out_(url_.href_) {
        out_.reserve(input.size() + 2 * expandable + (base ? base->href_.size() : 0) + 8);
    }

    expected<Url, ParseError> run() {
        State state = State::SchemeStart;
        while (state != State::Done) {
            switch (state) {
                case State::SchemeStart: state = scheme_start(); break;
                case State::NoScheme: state = no_scheme(); break;
                case State::SpecialRelativeOrAuthority: state = special_relative_or_authority(); break;
                case State::PathOrAuthority: state = path_or_authority(); break;
                case State::Relative: state = relative(); break;
                case State::RelativeSlash: state = relative_slash(); break;
                case State::SpecialAuthoritySlashes: state = special_authority_slashes(); break;
                case State::Authority: state = authority(); break;
                case State::Host: state = host(); break;
                case State::Port: state = port(); break;
                case State::File: state = file(); break;
                case State::FileSlash: state = file_slash(); break;
                case State::FileHost: state = file_host(); break;
                case State::PathStart: state = path_start(); break;
                case State::Path: state = path(); break;
                case State::OpaquePath: state = opaque_path(); break;
                case State::Query: state = query(); break;
                case State::Fragment: state = fragment(); break;
                case State::Failed: return unexpected(error_);
                case State::Done: break;
            }
        }
        mark_empty_first_segment();
        return std::move(url_);
    }

private:
    enum class State : std::uint8_t {
        SchemeStart,
        NoScheme,
        SpecialRelativeOrAuthority,
        PathOrAuthority,
        Relative,
        RelativeSlash,
        SpecialAuthoritySlashes,
        Authority,
        Host,
        Port,
        File,
        FileSlash,
        FileHost,
        PathStart,
        Path,
        OpaquePath,
        Query,
        Fragment,
        Done,
        Failed,
    };

    // ---- Input ------------------------------------------------------------

    // The byte `offset` places after the current one, or kEof.
    int peek(std::size_t offset = 0) const noexcept {
        const std::size_t i = pos_ + offset;
        return i < in_.size() ? static_cast<unsigned char>(in_[i]) : kEof;
    }

    bool is_slash(int c) const noexcept { return c == '/' || (url_.special_ && c == '\\'); }

    // What ends an authority, a host, a port or a path segment.
    bool is_delimiter(int c) const noexcept {
        return c == kEof || (kDelimiters.bits[c] & (url_.special_ ? 3 : 1)) != 0;
    }

    // The index of the first delimiter at or after `from`, or the input's end.
    std::size_t find_delimiter(std::size_t from) const noexcept {
        const std::uint8_t mask = url_.special_ ? 3 : 1;
        const char* data = in_.data();
        const std::size_t n = in_.size();
        while (from < n && (kDelimiters.bits[static_cast<unsigned char>(data[from])] & mask) == 0) ++from;
        return from;
    }

    // Whether the input from `pos_` on starts with a Windows drive letter that
    // is a whole segment ("C:", "C|/", "c:?x", but not "C:x").
    bool input_starts_with_windows_drive_letter() const noexcept {
        const std::size_t left = in_.size() - pos_;
        if (left < 2 || !is_windows_drive_letter(in_.substr(pos_, 2))) return false;
        if (left == 2) return true;
        const char third = in_[pos_ + 2];
        return third == '/' || third == '\\' || third == '?' || third == '#';
    }

    State fail(ParseError e) noexcept {
        error_ = e;
        return State::Failed;
    }

    // ---- Output -----------------------------------------------------------

    std::uint32_t out_size() const noexcept { return static_cast<std::uint32_t>(out_.size()); }

    void set_scheme(Scheme scheme) noexcept {
        scheme_ = scheme;
        url_.special_ = scheme != Scheme::Other;
        url_.scheme_end_ = out_size() - 1;
        // Until an authority says otherwise, there is no userinfo and no host.
        url_.username_start_ = url_.username_end_ = url_.password_end_ = out_size();
        url_.host_start_ = url_.host_end_ = out_size();
    }

    // Writes "//" and places the (empty) userinfo and host after it.
    void start_authority() {
        out_ += "//";
        url_.username_start_ = url_.username_end_ = url_.password_end_ = out_size();
        url_.host_start_ = url_.host_end_ = out_size();
    }

    // A file URL's host starts out as the empty host.
    void write_empty_host() {
        start_authority();
        url_.host_kind_ = HostKind::Empty;
    }

    // Everything written from here on is the path (until a query or fragment).
    void begin_path() noexcept { url_.path_start_ = out_size(); }

    std::string_view current_path() const noexcept {
        return std::string_view(out_).substr(url_.path_start_);
    }

    // Removes the last path segment, except a file URL's lone drive letter.
    void shorten_path() {
        const std::string_view path = current_path();
        if (scheme_ == Scheme::File && path.size() == 3 && is_normalized_windows_drive_letter(path.substr(1)))
            return;
        const std::size_t slash = path.rfind('/');
        if (slash != std::string_view::npos) out_.resize(url_.path_start_ + slash);
    }

    // A path whose first segment is empty would read as an authority ("//x")
    // when there is no host; the serialization then puts "/." in front of it.
    void mark_empty_first_segment() {
        if (url_.has_host() || url_.opaque_path_) return;
        const std::string_view path = current_path();
        if (path.size() < 2 || path[0] != '/' || path[1] != '/') return;
        out_.insert(url_.path_start_, "/.");
        url_.path_start_ += 2;
        if (url_.query_start_ != Url::npos) url_.query_start_ += 2;
        if (url_.fragment_start_ != Url::npos) url_.fragment_start_ += 2;
    }

    // ---- Copying from the base --------------------------------------------
    //
    // When the Standard takes a component from the base URL, the base's
    // serialization already holds it in the same place: the scheme is the same
    // text, so every offset up to the path carries over unchanged.

    bool base_is_file() const noexcept { return base_ != nullptr && base_->scheme() == "file"; }

    // Scheme, userinfo, host and port of the base; the path starts after them.
    void copy_base_authority() {
        const Url& b = *base_;
        out_.assign(b.href_, 0, b.authority_end());
        url_.scheme_end_ = b.scheme_end_;
        url_.username_start_ = b.username_start_;
        url_.username_end_ = b.username_end_;
        url_.password_end_ = b.password_end_;
        url_.host_start_ = b.host_start_;
        url_.host_end_ = b.host_end_;
        url_.port_value_ = b.port_value_;
        url_.host_kind_ = b.host_kind_;
        url_.special_ = b.special_;
        begin_path();
    }

    // The base's path, without the "/." that may stand before it.
    void copy_base_path() {
        const Url& b = *base_;
        out_.append(b.href_, b.path_start_, b.path_end() - b.path_start_);
        url_.opaque_path_ = b.opaque_path_;
    }

    void copy_base_query() {
        const Url& b = *base_;
        if (!b.has_query()) return;
        const std::uint32_t end = b.has_fragment() ? b.fragment_start_ : static_cast<std::uint32_t>(b.href_.size());
        url_.query_start_ = out_size();
        out_.append(b.href_, b.query_start_, end - b.query_start_);
    }

    // ---- States -----------------------------------------------------------

    // scheme start state and scheme state: an ASCII letter, then letters,
    // digits, "+", "-" or ".", then ":". Anything else means the input has no
    // scheme and is read again from its start as a relative URL.
    State scheme_start() {
        if (peek() == kEof || !is_ascii_alpha(static_cast<unsigned char>(peek()))) return State::NoScheme;
        std::size_t end = 1;
        while (end < in_.size() && is_scheme_code_point(static_cast<unsigned char>(in_[end]))) ++end;
        if (end == in_.size() || in_[end] != ':') return State::NoScheme;

        out_.append(in_.data(), end + 1);  // with the ":"
        for (std::size_t i = 0; i < end; ++i) out_[i] = ascii_lower(out_[i]);
        pos_ = end + 1;
        const std::string_view scheme = std::string_view(out_).substr(0, end);
        set_scheme(classify_scheme(scheme));

        if (scheme_ == Scheme::File) return State::File;
        if (url_.special_ && base_ != nullptr && base_->scheme() == scheme) return State::SpecialRelativeOrAuthority;
        if (url_.special_) return State::SpecialAuthoritySlashes;
        if (peek() == '/') {
            ++pos_;
            return State::PathOrAuthority;
        }
        return State::OpaquePath;
    }

    // A relative URL: resolved against the base, if there is one to resolve
    // against. A base with an opaque path ("mailto:x") only takes a fragment.
    State no_scheme() {
        if (base_ == nullptr) return fail(ParseError::MissingSchemeNonRelativeUrl);
        if (base_->opaque_path_) {
            if (peek() != '#') return fail(ParseError::MissingSchemeNonRelativeUrl);
            copy_base_authority();
            copy_base_path();
            copy_base_query();
            ++pos_;
            return State::Fragment;
        }
        out_.assign(base_->href_, 0, base_->scheme_end_ + 1);
        set_scheme(classify_scheme(base_->scheme()));
        return scheme_ == Scheme::File ? State::File : State::Relative;
    }

    // "http:" with an http base: "//" starts an authority, else it is relative.
    State special_relative_or_authority() {
        if (peek() == '/' && peek(1) == '/') {
            pos_ += 2;
            return State::SpecialAuthoritySlashes;
        }
        return State::Relative;
    }

    // Non-special "scheme:/": a second "/" starts an authority.
    State path_or_authority() {
        if (peek() == '/') {
            ++pos_;
            return State::Authority;
        }
        begin_path();
        return State::Path;
    }

    // A relative reference to a non-file base.
    State relative() {
        const int c = peek();
        if (is_slash(c)) {
            ++pos_;
            return State::RelativeSlash;
        }
        copy_base_authority();
        copy_base_path();
        if (c == '?') {
            ++pos_;
            return State::Query;
        }
        if (c == '#') {
            copy_base_query();
            ++pos_;
            return State::Fragment;
        }
        if (c == kEof) {
            copy_base_query();
            return State::Done;
        }
        shorten_path();
        return State::Path;
    }

    // A relative reference that began with one slash: a second one starts an
    // authority, otherwise it is a path from the root of the base's host.
    State relative_slash() {
        const int c = peek();
        if (url_.special_ && (c == '/' || c == '\\')) {
            ++pos_;
            return State::SpecialAuthoritySlashes;
        }
        if (c == '/') {
            ++pos_;
            return State::Authority;
        }
        copy_base_authority();
        return State::Path;
    }

    // Special URLs take any number of slashes and backslashes (even none)
    // before the authority.
    State special_authority_slashes() {
        while (peek() == '/' || peek() == '\\') ++pos_;
        return State::Authority;
    }

    // The userinfo, if any: everything up to the last "@" of the authority.
    // Earlier "@"s are part of it (and percent-encoded); the first ":" splits
    // username from password.
    State authority() {
        start_authority();
        if (url_.special_ && plain_domain_authority()) return State::PathStart;
        const std::size_t end = find_delimiter(pos_);
        const std::string_view authority = in_.substr(pos_, end - pos_);
        const std::size_t at = authority.rfind('@');
        if (at == std::string_view::npos) return State::Host;

        const std::string_view userinfo = authority.substr(0, at);
        const std::size_t colon = userinfo.find(':');
        append_percent_encoded(out_, userinfo.substr(0, colon), EncodeSet::Userinfo);
        url_.username_end_ = out_size();
        if (colon != std::string_view::npos) {
            out_.push_back(':');
            append_percent_encoded(out_, userinfo.substr(colon + 1), EncodeSet::Userinfo);
            if (out_size() == url_.username_end_ + 1) out_.pop_back();  // an empty password is not written
        }
        url_.password_end_ = out_size();
        if (url_.password_end_ != url_.username_start_) out_.push_back('@');
        url_.host_start_ = url_.host_end_ = out_size();

        pos_ += at + 1;
        if (pos_ == end) return fail(ParseError::InvalidCredentials);  // "user@" and no host
        return State::Host;
    }

    // The common authority of a special URL in one pass: an ASCII domain that
    // needs no more than lower-casing, then perhaps ":" and a port, then the
    // authority's end. Writes the host and port and returns true; anything
    // else (userinfo, percent-encoded or non-ASCII hosts, IP addresses, bad
    // bytes, a bad port) returns false with nothing written, for the general
    // states to take from the start.
    bool plain_domain_authority() {
        const char* const data = in_.data();
        const std::size_t n = in_.size();
        const std::size_t end = find_stop<DomainStops>(in_, pos_);
        if (end == pos_) return false;
        std::size_t after = end;  // the authority's end: after the port, if any
        std::uint32_t port = Url::npos;
        if (end < n && data[end] == ':') {
            std::uint32_t value = 0;
            for (after = end + 1; after < n && is_ascii_digit(static_cast<unsigned char>(data[after])); ++after) {
                value = value * 10 + static_cast<std::uint32_t>(data[after] - '0');
                if (value > 65535) return false;
            }
            if (after > end + 1) port = value;
        }
        if (!is_delimiter(after < n ? static_cast<unsigned char>(data[after]) : kEof)) return false;

        const std::string_view domain = in_.substr(pos_, end - pos_);
        if (ends_in_a_number(domain)) return false;  // an IPv4 address, or no host at all
        out_.append(domain);
        for (std::size_t i = url_.host_start_; i < out_.size(); ++i) out_[i] = ascii_lower(out_[i]);
        url_.host_kind_ = HostKind::Domain;
        url_.host_end_ = out_size();
        if (port != Url::npos && static_cast<int>(port) != default_port(scheme_)) {
            out_.push_back(':');
            append_decimal(out_, port);
            url_.port_value_ = port;
        }
        pos_ = after;
        return true;
    }

    // host state: up to a ":" (outside an IPv6 literal's brackets) or the end
    // of the authority.
    State host() {
        const std::size_t start = pos_;
        bool inside_brackets = false;
        for (int c = peek(); !is_delimiter(c) && !(c == ':' && !inside_brackets); c = peek()) {
            if (c == '[') inside_brackets = true;
            if (c == ']') inside_brackets = false;
            ++pos_;
        }
        const std::string_view text = in_.substr(start, pos_ - start);
        const bool port_follows = peek() == ':';
        if (text.empty() && (port_follows || url_.special_)) return fail(ParseError::HostMissing);

        const std::optional<HostKind> kind = append_host(text, url_.special_, out_);
        if (!kind) return fail(ParseError::HostInvalid);
        url_.host_kind_ = *kind;
        url_.host_end_ = out_size();
        if (port_follows) {
            ++pos_;
            return State::Port;
        }
        return State::PathStart;
    }

    // Decimal digits (leading zeros allowed) up to the end of the authority.
    // The scheme's default port is dropped.
    State port() {
        const std::size_t start = pos_;
        std::uint32_t value = 0;
        while (peek() != kEof && is_ascii_digit(static_cast<unsigned char>(peek()))) {
            value = value * 10 + static_cast<std::uint32_t>(peek() - '0');
            if (value > 65535) value = 65536;  // out of range already; stop growing
            ++pos_;
        }
        if (!is_delimiter(peek())) return fail(ParseError::PortInvalid);
        if (pos_ == start) return State::PathStart;
        if (value > 65535) return fail(ParseError::PortOutOfRange);
        if (static_cast<int>(value) != default_port(scheme_)) {
            out_.push_back(':');
            append_decimal(out_, value);
            url_.port_value_ = value;
        }
        return State::PathStart;
    }

    // "file:" followed by something other than a slash: relative to a file
    // base if there is one, else a path with the empty host.
    State file() {
        const int c = peek();
        if (c == '/' || c == '\\') {
            ++pos_;
            return State::FileSlash;
        }
        if (!base_is_file()) {
            write_empty_host();
            begin_path();
            return State::Path;
        }
        copy_base_authority();
        copy_base_path();
        if (c == '?') {
            ++pos_;
            return State::Query;
        }
        if (c == '#') {
            copy_base_query();
            ++pos_;
            return State::Fragment;
        }
        if (c == kEof) {
            copy_base_query();
            return State::Done;
        }
        // A drive letter replaces the whole base path; anything else replaces
        // its last segment.
        if (input_starts_with_windows_drive_letter())
            out_.resize(url_.path_start_);
        else
            shorten_path();
        return State::Path;
    }

    // "file:/": a second slash starts a host. Otherwise the path is absolute on
    // the base's host, and keeps the base's drive letter unless it has one.
    State file_slash() {
        const int c = peek();
        if (c == '/' || c == '\\') {
            ++pos_;
            return State::FileHost;
        }
        if (!base_is_file()) {
            write_empty_host();
            begin_path();
            return State::Path;
        }
        copy_base_authority();
        if (!input_starts_with_windows_drive_letter()) {
            const std::string_view base_path =
                std::string_view(base_->href_).substr(base_->path_start_, base_->path_end() - base_->path_start_);
            if (base_path.size() >= 3 && is_normalized_windows_drive_letter(base_path.substr(1, 2)) &&
                (base_path.size() == 3 || base_path[3] == '/'))
                out_.append(base_path.substr(0, 3));
        }
        return State::Path;
    }

    // "file://host": up to the first slash, "?" or "#". A drive letter there
    // ("file://C:/") is the start of the path, not a host; "localhost" is the
    // empty host.
    State file_host() {
        const std::size_t start = pos_;
        pos_ = find_delimiter(pos_);  // file URLs are special: "\\" ends the host too
        const std::string_view text = in_.substr(start, pos_ - start);

        write_empty_host();
        if (is_windows_drive_letter(text)) {
            begin_path();
            pos_ = start;  // the path state reads the drive letter again as its first segment
            return State::Path;
        }
        if (!text.empty()) {
            const std::optional<HostKind> kind = append_host(text, true, out_);
            if (!kind) return fail(ParseError::HostInvalid);
            url_.host_kind_ = *kind;
            if (std::string_view(out_).substr(url_.host_start_) == "localhost") {
                out_.resize(url_.host_start_);
                url_.host_kind_ = HostKind::Empty;
            }
            url_.host_end_ = out_size();
        }
        return State::PathStart;
    }

    // After an authority: special URLs always have a path; other URLs may go
    // straight to a query or fragment, or end.
    State path_start() {
        begin_path();
        const int c = peek();
        if (url_.special_) {
            if (is_slash(c)) ++pos_;
            return State::Path;
        }
        if (c == '?' || c == '#') {
            ++pos_;
            return c == '?' ? State::Query : State::Fragment;
        }
        if (c == kEof) return State::Done;
        if (c == '/') ++pos_;
        return State::Path;
    }

    // The path of any URL but a file URL, in runs: every byte that needs no
    // encoding and cannot start a dot segment is copied as it is, slashes
    // included, so an ordinary path is one or a few appends. A "." or "%" at
    // the start of a segment is checked for a dot segment, which is resolved
    // on the spot.
    State path() {
        if (scheme_ == Scheme::File) return file_path();
        const bool special = url_.special_;
        const char* const data = in_.data();
        const std::size_t n = in_.size();
        std::size_t i = pos_;
        out_.push_back('/');
        while (true) {
            const std::size_t run = special ? find_stop<SpecialPathStops>(in_, i) : find_stop<PathStops>(in_, i);
            out_.append(data + i, run - i);
            i = run;
            if (i == n) break;

            const auto c = static_cast<unsigned char>(data[i]);
            if (c == '?' || c == '#') break;
            if (c == '\\') {  // only a stop in special URLs, where it is a slash
                out_.push_back('/');
                ++i;
            } else if ((c == '.' || c == '%') && out_.back() == '/') {
                const DotSegment dots = dot_segment_at(i);
                if (dots.kind == DotSegment::None) {
                    out_.push_back(static_cast<char>(c));
                    ++i;
                    continue;
                }
                // The segment and its "/" are dropped, for ".." the segment
                // before it too; a path that ends with one of them ends in an
                // empty segment, and the "/" written for it is also the one
                // of the next segment, if there is one.
                out_.pop_back();
                if (dots.kind == DotSegment::Two) shorten_path();
                out_.push_back('/');
                i = dots.end;
                if (i == n || !is_slash(static_cast<unsigned char>(data[i]))) break;
                ++i;
            } else if (c == '.' || c == '%') {
                out_.push_back(static_cast<char>(c));
                ++i;
            } else {
                i = append_encoded_one(i);
            }
        }
        pos_ = i;
        if (i == n) return State::Done;
        ++pos_;
        return data[i] == '?' ? State::Query : State::Fragment;
    }

    // Whether the segment that starts at `from` is "." or ".." (in any of
    // their spellings), and where it ends: the index of the "/", "?" or "#"
    // after it, or the input's end.
    struct DotSegment {
        enum Kind : std::uint8_t { None, One, Two } kind;
        std::size_t end;
    };
    DotSegment dot_segment_at(std::size_t from) const noexcept {
        const std::size_t end = find_delimiter(from);
        const std::string_view text = in_.substr(from, end - from);
        if (!might_be_dot_segment(text)) return {DotSegment::None, end};
        if (is_double_dot_segment(text)) return {DotSegment::Two, end};
        if (is_single_dot_segment(text)) return {DotSegment::One, end};
        return {DotSegment::None, end};
    }

    // Percent-encodes the byte at `i`, which is in the encode set at hand, or
    // the UTF-8 sequence that starts there (an ill-formed one as U+FFFD), and
    // returns the index after it.
    std::size_t append_encoded_one(std::size_t i) {
        const auto c = static_cast<unsigned char>(in_[i]);
        if (c < 0x80) {
            append_percent_byte(out_, c);
            return i + 1;
        }
        const int step = utf8_step(in_, i);
        if (step < 0) {
            out_.append("%EF%BF%BD");  // U+FFFD REPLACEMENT CHARACTER
            return i + static_cast<std::size_t>(-step);
        }
        for (int k = 0; k < step; ++k) append_percent_byte(out_, static_cast<unsigned char>(in_[i + k]));
        return i + static_cast<std::size_t>(step);
    }

    // A file URL's path: one segment per turn of the loop, each written as
    // "/" plus its percent-encoded text. "." and ".." segments are resolved as
    // they end, and a drive letter as the first segment is normalized.
    State file_path() {
        int c;
        while (true) {
            const std::size_t segment = out_.size();
            out_.push_back('/');
            const std::size_t end = find_delimiter(pos_);
            append_percent_encoded(out_, in_.substr(pos_, end - pos_), EncodeSet::Path);
            pos_ = end;
            c = peek();

            const bool more = is_slash(c);
            const std::string_view text = std::string_view(out_).substr(segment + 1);
            if (might_be_dot_segment(text) && is_double_dot_segment(text)) {
                out_.resize(segment);
                shorten_path();
                if (!more) out_.push_back('/');  // "a/.." ends in an empty segment
            } else if (might_be_dot_segment(text) && is_single_dot_segment(text)) {
                out_.resize(segment);
                if (!more) out_.push_back('/');
            } else if (scheme_ == Scheme::File && segment == url_.path_start_ && is_windows_drive_letter(text)) {
                out_[segment + 2] = ':';  // "C|" is written "C:"
            }
            if (!more) break;
            ++pos_;
        }
        if (c == kEof) return State::Done;
        ++pos_;
        return c == '?' ? State::Query : State::Fragment;
    }

    // "mailto:x", "data:...": one opaque string, only controls and non-ASCII
    // encoded. A space right before "?" or "#" is encoded so that the path
    // cannot end in a space that would vanish when the query or fragment is
    // later removed.
    State opaque_path() {
        begin_path();
        url_.opaque_path_ = true;
        std::size_t end = pos_;
        while (end < in_.size() && in_[end] != '?' && in_[end] != '#') ++end;
        const bool space_before_delimiter = end < in_.size() && end > pos_ && in_[end - 1] == ' ';
        const std::size_t text_end = space_before_delimiter ? end - 1 : end;
        append_percent_encoded(out_, in_.substr(pos_, text_end - pos_), EncodeSet::C0Control);
        if (space_before_delimiter) out_.append("%20");
        pos_ = end;
        const int c = peek();
        if (c == kEof) return State::Done;
        ++pos_;
        return c == '?' ? State::Query : State::Fragment;
    }

    // Up to the first "#", in runs as the path: both query percent-encode
    // sets hold "#", so the one scan finds the bytes to encode and the end.
    State query() {
        url_.query_start_ = out_size();
        out_.push_back('?');
        const bool special = url_.special_;
        const char* const data = in_.data();
        const std::size_t n = in_.size();
        std::size_t i = pos_;
        while (true) {
            const std::size_t run = special ? find_stop<SpecialQueryStops>(in_, i) : find_stop<QueryStops>(in_, i);
            out_.append(data + i, run - i);
            i = run;
            if (i == n || data[i] == '#') break;
            i = append_encoded_one(i);
        }
        pos_ = i;
        if (i == n) return State::Done;
        ++pos_;
        return State::Fragment;
    }

    State fragment() {
        url_.fragment_start_ = out_size();
        out_.push_back('#');
        const std::size_t n = in_.size();
        for (std::size_t i = pos_; i < n;) {
            const std::size_t run = find_stop<FragmentStops>(in_, i);
            out_.append(in_.data() + i, run - i);
            if (run == n) break;
            i = append_encoded_one(run);
        }
        pos_ = n;
        return State::Done;
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    const Url* base_;
    Url url_;
    std::string& out_;  // url_.href_
    Scheme scheme_ = Scheme::Other;
    ParseError error_ = ParseError::HostInvalid;
};

expected<Url, ParseError> parse(std::string_view input, const Url* base) {
    // A default-constructed Url is no URL at all; it cannot serve as a base.
    if (base != nullptr && base->href().empty()) base = nullptr;

    // Leading and trailing C0 controls and spaces are dropped...
    while (!input.empty() && is_c0_control_or_space(static_cast<unsigned char>(input.front()))) input.remove_prefix(1);
    while (!input.empty() && is_c0_control_or_space(static_cast<unsigned char>(input.back()))) input.remove_suffix(1);
    if (input.size() + (base ? base->href().size() : 0) > kMaxInputLength) return unexpected(ParseError::TooLong);

    // ...and tabs and newlines anywhere are ignored. They are rare, so only
    // then is a cleaned copy made.
    const InputScan scan = scan_input(input);
    if (!scan.tab_or_newline) return Parser(input, base, scan.expandable).run();

    std::string cleaned;
    cleaned.reserve(input.size());
    for (char c : input)
        if (!is_ascii_tab_or_newline(static_cast<unsigned char>(c))) cleaned.push_back(c);
    return Parser(cleaned, base, scan.expandable).run();
}

expected<Url, ParseError> parse(std::string_view input, std::string_view base_text) {
    const expected<Url, ParseError> base = parse(base_text, nullptr);
    if (!base) return unexpected(base.error());
    return parse(input, &*base);
}

}  // namespace orv::url

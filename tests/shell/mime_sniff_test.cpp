/*
 * Feeds byte strings to the content sniffers and paths to the extension table, and compares the
 * media types that come back. Most tests build a list of Case rows and hand it to
 * expect_sniffed(), which runs each through sniff_unknown_type(); fonts go through
 * sniff_font_type() instead. Many rows sit just beside a signature. Those fall back to the last
 * rule, where a binary control byte gives application/octet-stream and its absence text/plain, so
 * the expected fallback depends on the other bytes in the row.
 */
#include "shell/mime_sniff.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace orv::shell {
namespace {

using namespace std::string_literals;

// The bytes are a std::string because many rows contain zeros. Such literals need the s suffix, as
// conversion from a plain literal stops at the first zero.
struct Case {
    std::string bytes;
    std::string_view type;
};

std::string_view sniff(const std::string& s) {
    return sniff_unknown_type({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}
std::string_view sniff_font(const std::string& s) {
    return sniff_font_type({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

// Renders bytes for a failure message.
std::string printable(const std::string& s) {
    std::string out;
    // The bytes are read as unsigned char: where char is signed, 0x89 would be negative and kHex
    // would be indexed out of bounds. Here it gives the digits 8 and 9. The cut at 48 bytes keeps
    // messages about padded rows short.
    for (unsigned char c : s.substr(0, 48)) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

void expect_sniffed(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(sniff(c.bytes), c.type) << printable(c.bytes);
}

TEST(SniffUnknownType, HtmlOpeningsNeedATagTerminator) {
    const std::vector<std::string> openings = {"<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1",
                                               "<DIV", "<FONT", "<TABLE", "<A", "<STYLE", "<TITLE", "<B",
                                               "<BODY", "<BR", "<P", "<!--"};
    for (const std::string& opening : openings) {
        std::string lower = opening;
        // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
        // char first.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // Only a space or ">" ends an opening. Without that rule the short "<B" would also match
        // the start of other names, and "<!--x>" would count as a comment. Leading white space is
        // skipped, but any other byte in front makes it plain text.
        expect_sniffed({
            {opening + ">", "text/html"},
            {opening + " x", "text/html"},
            {lower + ">", "text/html"},
            {" \t\r\n\f" + lower + " ", "text/html"},
            {opening, "text/plain"},          // nothing after it
            {opening + "\n", "text/plain"},   // a newline does not end a tag here
            {opening + "x>", "text/plain"},
            {"x" + opening + ">", "text/plain"},
        });
    }
}

TEST(SniffUnknownType, StartPageIsHtml) {
    expect_sniffed({{"<!doctype html>\r\n<meta charset=\"utf-8\" />\r\n", "text/html"}});
}

TEST(SniffUnknownType, XmlAndPdf) {
    // Unlike the HTML openings, "<?xml" needs nothing after it, as the second row shows.
    expect_sniffed({
        {"<?xml version=\"1.0\"?><svg/>", "text/xml"},
        {"\n  <?xml", "text/xml"},
        {"<?XML", "text/plain"},  // compared with case
        {"%PDF-1.7\n", "application/pdf"},
        {" %PDF-1.7", "text/plain"},  // no white space allowed before it
    });
}

TEST(SniffUnknownType, PostScriptAndByteOrderMarks) {
    // The PostScript signature includes the final "-". In the last row only three bytes are
    // present, so the mark is not recognized and the zero byte makes the content binary.
    expect_sniffed({
        {"%!PS-Adobe-3.0", "application/postscript"},
        {"%!PS-Adobe", "text/plain"},
        // Each mark makes text of what follows, even bytes that look binary.
        {"\xFE\xFF\x00\x41"s, "text/plain"},
        {"\xFF\xFE\x41\x00"s, "text/plain"},
        {"\xEF\xBB\xBF\x01"s, "text/plain"},
        {"\xEF\xBB\xBF<html>", "text/plain"},
        {"\xFE\xFF\x00"s, "application/octet-stream"},  // too short for the mark's row
    });
}

TEST(SniffUnknownType, Images) {
    // The size field after RIFF is ignored, while "WEBPVP" must match in full. The truncated PNG
    // row is text/plain because none of its bytes is a binary one; the GIF88a row has 01 and 00
    // and so is binary.
    expect_sniffed({
        {"\x00\x00\x01\x00\x01\x00"s, "image/x-icon"},
        {"\x00\x00\x02\x00\x01\x00"s, "image/x-icon"},
        {"BM\x36\x00\x00\x00"s, "image/bmp"},
        {"GIF87a\x01\x00"s, "image/gif"},
        {"GIF89a\x01\x00"s, "image/gif"},
        {"GIF88a\x01\x00"s, "application/octet-stream"},
        {"RIFF\x24\x00\x00\x00WEBPVP8 "s, "image/webp"},
        {"RIFF\x24\x00\x00\x00WEBPXX"s, "application/octet-stream"},
        {"\x89PNG\r\n\x1A\n\x00"s, "image/png"},
        {"\x89PNG\r\n"s, "text/plain"},
        {"\xFF\xD8\xFF\xE0"s, "image/jpeg"},
    });
}

// An MPEG audio frame header and the rest of a frame of `size` bytes.
std::string mp3_frame(std::string header, std::size_t size) {
    // resize() pads with zeros but would also cut a longer header, so size must be at least the
    // header's length.
    header.resize(size, '\0');
    return header;
}

TEST(SniffUnknownType, AudioAndVideoSignatures) {
    // FORM and RIFF are only containers: the four letters after the size field decide the type.
    // The AIFF and AVI literals are split because "A" is a hex digit and would be read as part of
    // the escape before it.
    expect_sniffed({
        {"FORM\x00\x00\x10\x00" "AIFF"s, "audio/aiff"},
        {"ID3\x03\x00"s, "audio/mpeg"},
        {"OggS\x00\x02"s, "application/ogg"},
        {"OggS\x01"s, "application/octet-stream"},
        {"MThd\x00\x00\x00\x06\x00"s, "audio/midi"},
        {"RIFF\x00\x10\x00\x00" "AVI LIST"s, "video/avi"},
        {"RIFF\x00\x10\x00\x00WAVEfmt "s, "audio/wave"},
    });
}

TEST(SniffUnknownType, Mp4BoxParsing) {
    // The size 0x18 is 24 bytes: size, "ftyp", major brand and minor version take 16, and two
    // compatible brands take 8.
    const std::string major_brand = "\x00\x00\x00\x18" "ftypmp42" "\x00\x00\x00\x00" "isomavc1"s;
    // The major brand is not an MP4 one, so the match has to come from "mp41", the second
    // compatible brand at offset 20.
    const std::string compatible_brand = "\x00\x00\x00\x18" "ftypisom" "\x00\x00\x02\x00" "iso2mp41"s;
    const std::string no_mp4_brand = "\x00\x00\x00\x18" "ftypisom" "\x00\x00\x02\x00" "iso2avc1"s;
    // 0x15 is 21, which is also the real length, so only the multiple-of-4 rule can reject this
    // box, even with mp42 as its major brand.
    const std::string size_not_multiple_of_4 = "\x00\x00\x00\x15" "ftypmp42" "\x00\x00\x00\x00" "isomX"s;
    // The box claims 0x104, or 260 bytes, but only 16 are there.
    const std::string box_larger_than_data = "\x00\x00\x01\x04" "ftypmp42" "\x00\x00\x00\x00"s;
    // "mp41" stands at offset 12, where the minor version belongs, and must not be taken for a
    // brand.
    const std::string brand_in_minor_version = "\x00\x00\x00\x10" "ftypisom" "mp41"s;
    expect_sniffed({
        {major_brand, "video/mp4"},
        {compatible_brand, "video/mp4"},
        {no_mp4_brand, "application/octet-stream"},
        {size_not_multiple_of_4, "application/octet-stream"},
        {box_larger_than_data, "application/octet-stream"},
        {brand_in_minor_version, "application/octet-stream"},
        {"\x00\x00\x00\x0C" "ftypmp4"s, "application/octet-stream"},  // under 12 bytes
    });
}

TEST(SniffUnknownType, WebmDocType) {
    const std::string ebml = "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01"s;
    // After the DocType id 42 82 comes its size: 0x84 means 4 in one byte, 40 04 means 4 in two,
    // and 0x88 means 8, which leaves room for four zeros before "webm".
    expect_sniffed({
        {ebml + "\x42\x82\x84" "webm" "\x42\x87"s, "video/webm"},
        {ebml + "\x42\x82\x40\x04" "webm" "\x42\x87"s, "video/webm"},  // two-byte size
        {ebml + "\x42\x82\x88" "\x00\x00\x00\x00" "webm" "\x42\x87"s, "video/webm"},  // zero padding
        {ebml + "\x42\x82\x88" "matroska"s, "application/octet-stream"},
        {ebml + "\x42\x82\x84" "webm"s, "application/octet-stream"},  // nothing after the name
        {std::string("\x1A\x45\xDF\xA3") + std::string(40, 'x') + "\x42\x82\x84" "webm" "\x42\x87",
         "application/octet-stream"},  // DocType beyond the first 38 bytes
    });
}

TEST(SniffUnknownType, Mp3WithoutId3NeedsTwoFrames) {
    // MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 417-byte frames (418 padded).
    const std::string mpeg1 = "\xFF\xFB\x90\x00"s;
    // 0x92 differs from 0x90 only in the padding bit, which makes the frame one byte longer.
    const std::string mpeg1_padded = "\xFF\xFB\x92\x00"s;
    // MPEG-2 layer III, 64 kbit/s, 22.05 kHz: 208-byte frames.
    const std::string mpeg2 = "\xFF\xF3\x80\x00"s;
    // The first header gives the frame length, and a second valid header must start exactly there:
    // 144 * 128000 / 44100 rounds down to 417. Rejected rows end as binary because of their zero
    // bytes.
    expect_sniffed({
        {mp3_frame(mpeg1, 417) + mpeg1, "audio/mpeg"},
        {mp3_frame(mpeg1_padded, 418) + mpeg1, "audio/mpeg"},
        {mp3_frame(mpeg2, 208) + mpeg2, "audio/mpeg"},
        {mp3_frame(mpeg1, 417), "application/octet-stream"},            // one frame only
        {mp3_frame(mpeg1, 416) + mpeg1, "application/octet-stream"},    // second header misplaced
        {mp3_frame("\xFF\xFB\xF0\x00"s, 417) + mpeg1, "application/octet-stream"},  // bad bit rate
        {mp3_frame("\xFF\xFB\x9C\x00"s, 417) + mpeg1, "application/octet-stream"},  // bad sample rate
        {mp3_frame("\xFF\xF9\x90\x00"s, 417) + mpeg1, "application/octet-stream"},  // layer 0
        {mp3_frame("\xFF\xFB\x00\x00"s, 417) + mpeg1, "application/octet-stream"},  // free format
    });
}

TEST(SniffUnknownType, Archives) {
    // Only the "PK" record with 03 04 counts as a zip; 05 06 is left to the binary check.
    expect_sniffed({
        {"\x1F\x8B\x08\x00"s, "application/x-gzip"},
        {"PK\x03\x04\x14\x00"s, "application/zip"},
        {"PK\x05\x06"s, "application/octet-stream"},
        {"Rar \x1A\x07\x00\xCF"s, "application/x-rar-compressed"},
    });
}

TEST(SniffUnknownType, TextOrBinaryByTheBinaryBytes) {
    // The single-byte rows probe the edges of the binary ranges. Tab, line feed, form feed,
    // carriage return and escape lie between them and stay text. Empty content is text too.
    expect_sniffed({
        {"", "text/plain"},
        {"hello, world\n", "text/plain"},
        {"tab\tform\fcr\r esc\x1B", "text/plain"},
        {"caf\xC3\xA9 \xFF\xFE", "text/plain"},  // high bytes are not binary
        {"a\x00" "b"s, "application/octet-stream"},
        {"\x08", "application/octet-stream"},
        {"\x0B", "application/octet-stream"},
        {"\x0E", "application/octet-stream"},
        {"\x1A", "application/octet-stream"},
        {"\x1C", "application/octet-stream"},
        {"\x1F", "application/octet-stream"},
    });
}

TEST(SniffUnknownType, LooksOnlyAtTheResourceHeader) {
    const std::string text(kSniffHeaderLength, 'a');
    // With N as the header length, a zero at index N is not seen, but one at N - 1 is. In the same
    // way N - 2 spaces push the ">" of "<p>" to index N, leaving an unterminated "<p", while N - 3
    // spaces keep it inside.
    expect_sniffed({
        {text + '\0', "text/plain"},
        {text.substr(1) + '\0', "application/octet-stream"},
        {std::string(kSniffHeaderLength - 2, ' ') + "<p>", "text/plain"},
        {std::string(kSniffHeaderLength - 3, ' ') + "<p>", "text/html"},
    });
}

TEST(SniffFontType, WebFontSignatures) {
    // The embedded OpenType mark "LP" counts only at offset 34, so 33 filler bytes give no match.
    // Signatures are compared with case, and an empty type means that no font was recognized.
    const std::vector<Case> cases = {
        {"\x00\x01\x00\x00\x00\x0A"s, "font/ttf"},
        {"OTTO\x00\x0A"s, "font/otf"},
        {"ttcf\x00\x01"s, "font/collection"},
        {"wOFF\x00\x01"s, "font/woff"},
        {"wOF2\x00\x01"s, "font/woff2"},
        {std::string(34, '\x07') + "LP\x01", "application/vnd.ms-fontobject"},
        {std::string(33, '\x07') + "LP\x01", ""},
        {"woff", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(sniff_font(c.bytes), c.type) << printable(c.bytes);
}

TEST(SniffUnknownType, FontsAreNotIdentifiedWithoutAFontContext) {
    // sniff_font() calls the same signature font/woff; here the zero bytes make it binary.
    EXPECT_EQ(sniff("wOFF\x00\x01\x00\x00"s), "application/octet-stream");
}

TEST(TypeForExtension, CommonWebExtensions) {
    struct Ext {
        std::string_view path;
        std::string_view type;
    };
    // Only the part after the last dot of the file name counts, in either case: "x.tar.gz" is
    // looked up as "gz", and the dot in "dir.d/file" belongs to a directory. An unknown or absent
    // extension gives an empty type, while ".html" counts as an extension by itself.
    for (const Ext& e : {
             Ext{"index.html", "text/html"},   Ext{"a/b/page.HTM", "text/html"},
             Ext{"app.js", "text/javascript"}, Ext{"app.mjs", "text/javascript"},
             Ext{"site.css", "text/css"},      Ext{"data.json", "application/json"},
             Ext{"logo.svg", "image/svg+xml"}, Ext{"pic.jpeg", "image/jpeg"},
             Ext{"pic.JPG", "image/jpeg"},     Ext{"icon.ico", "image/x-icon"},
             Ext{"f.woff2", "font/woff2"},     Ext{"m.wasm", "application/wasm"},
             Ext{"clip.mp4", "video/mp4"},     Ext{"song.mp3", "audio/mpeg"},
             Ext{"x.tar.gz", ""},              Ext{"dir.d/file", ""},
             Ext{"trailing.", ""},             Ext{"noext", ""},
             Ext{"", ""},                      Ext{".html", "text/html"},
         }) {
        EXPECT_EQ(type_for_extension(e.path), e.type) << e.path;
    }
}

}  // namespace
}  // namespace orv::shell

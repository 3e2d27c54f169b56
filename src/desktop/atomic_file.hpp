// The program's own small files. Replacing one never leaves it half written
// after a crash or on a full disk: the new content goes to a temporary file
// beside it, is flushed to the disk, and the temporary file is then renamed
// over the old one. A reader sees the old content or the new, nothing in
// between. Reading one refuses, without waiting, whatever is not a plain file
// (opening a FIFO for reading waits for a writer).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace orv::desktop {

// Replaces the file at `path` (UTF-8) with `bytes`, creating its folder and any
// missing parent folders first. On failure the old file is untouched and no
// temporary file is left behind. On POSIX systems the file is created with mode
// 0600; when `path` is a symbolic link (or a chain of them) the file it leads
// to is replaced and the links are kept; and temporary files of this target
// that earlier saves left behind when they were killed are removed first.
Result<> write_file_atomically(const std::string& path, std::string_view bytes);

// Called with each piece read; returns false to stop reading.
using PieceReader = std::function<bool(std::string_view piece)>;

// Opens the regular file at `path` (UTF-8; symbolic links are followed) and
// passes its content to `read` in pieces of at most `piece_size` bytes, the
// last one possibly empty. Fails, without having waited, when the path is not
// a regular file, and when opening or reading fails.
Result<> read_regular_file(const std::string& path, std::size_t piece_size, const PieceReader& read);

}  // namespace orv::desktop

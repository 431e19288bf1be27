// Telling an image from whatever else a server may send in its place (an error or challenge
// page, an empty reply) by its first bytes, and a whole image from one cut short by its last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

/// Bytes enough to recognise every format below.
constexpr size_t kImageSignatureBytes = 12;
/// Bytes enough at the end of a file to see every format's ending.
constexpr size_t kImageTrailerBytes = 12;

/// True when the bytes begin with the signature of a JPEG, PNG, GIF or WebP file.
bool HasImageSignature(std::string_view first_bytes);

/// True when an image of `size` bytes, which begins with `first_bytes` and ends with
/// `last_bytes`, ends as its format must: a JPEG with its end marker, a PNG with its IEND chunk,
/// a GIF with its trailer, a WebP file where its RIFF header says.
bool EndsAsItsFormatMust(std::string_view first_bytes, std::string_view last_bytes, int64_t size);

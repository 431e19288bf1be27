// Telling an image from whatever else a server may send in its place (an error or challenge
// page, an empty reply) by its first bytes.
#pragma once

#include <cstddef>
#include <string_view>

/// Bytes enough to recognise every format below.
constexpr size_t kImageSignatureBytes = 12;

/// True when the bytes begin with the signature of a JPEG, PNG, GIF or WebP file.
bool HasImageSignature(std::string_view first_bytes);

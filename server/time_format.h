#pragma once

#include <cstdint>
#include <string>

namespace quibly {

// The service's clock: microseconds since the Unix epoch (UTC).
std::int64_t now_micros();

// "2025-06-01T12:34:56.789012+00:00": fixed width with an explicit offset, so that text order
// is time order, as the client library and the pages parse it.
std::string format_timestamp(std::int64_t micros);

// The same instant written with a trailing "Z", as live change frames date their commits.
std::string format_commit_timestamp(std::int64_t micros);

}  // namespace quibly

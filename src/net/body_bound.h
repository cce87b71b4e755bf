// net::body_bound: how many bytes one download may write, the same for every download the program
// makes (installers and the self-update's new build). A download never writes past the size its
// server announced, nor past a fixed cap when none was announced; an announced size above the cap
// is refused before anything is written, since it is no bound at all.
//
// Thread-safety: plain functions, callable from any thread.
#pragma once

#include "base/result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace net {

// The most bytes a download may write: `announced` when given, else `cap`. Error: the text of
// announced_above_cap_text when `announced` is above the cap.
base::Result<std::uint64_t> body_bound(std::optional<std::uint64_t> announced, std::uint64_t cap);

// "16 GiB", "3 MiB" or "1000 字节": a byte count as a person would write it.
std::string byte_count_text(std::uint64_t bytes);

// The failure texts, each after "下载失败: ".
std::string announced_above_cap_text(std::uint64_t announced, std::uint64_t cap);
std::string longer_than_announced_text();
std::string past_cap_text(std::uint64_t cap);

}

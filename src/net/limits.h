// net::Limits: the time and size limits of the program's transfers, in one object that the
// commands hand down to the code that sets up each request. The defaults are the program's own
// values; tests pass shorter ones. Nothing here is global: each call uses the limits it was given.
#pragma once

#include <chrono>
#include <cstdint>

namespace net {

// The installer downloads (winget::download).
struct TransferLimits {
    // Connecting to the server, for every request.
    std::chrono::milliseconds connect_timeout { 30000 };
    // The whole size request.
    std::chrono::milliseconds size_request_timeout { 60000 };
    // A transfer slower than low_speed_limit bytes per second for low_speed_time ends with
    // "下载超时".
    long low_speed_limit = 1;
    std::chrono::seconds low_speed_time { 30 };
    // The most bytes a file may reach when the size request announced no size; more ends the
    // download with a failure. With a size, the size is the bound, and a size above this cap is
    // refused (net/body_bound.h).
    std::uint64_t unknown_size_cap = std::uint64_t { 16 } << 30;
    // A server that answers each ranged request with a byte or two keeps a download going for
    // days while every request looks healthy. Requests that end before the file is complete are
    // counted: more than short_requests_base plus short_requests_per_mib for every announced
    // mebibyte end the download with its own failure. An honest server sends the whole rest in
    // one request; one that cuts its answers into pieces of 256 KiB or more stays within this.
    unsigned short_requests_base = 16;
    unsigned short_requests_per_mib = 4;
    // A server can keep each request just above the low-speed rule (3 bytes a second in one
    // request lives for days). Over the whole download, across its requests and without the time
    // it was paused, fewer than slow_floor bytes per second during any slow_window end it with
    // "下载超时". A slow but usable line (16 KiB/s) delivers four times the floor.
    std::chrono::milliseconds slow_window { 60000 };
    std::uint64_t slow_floor = 4096;
};

// The self-update's version file and build download (service::update).
struct UpdateLimits {
    std::chrono::milliseconds connect_timeout { 30000 };
    // The whole version-file request.
    std::chrono::milliseconds info_timeout { 60000 };
    // The build download ends with a time-out when slower than low_speed_limit bytes per second
    // for low_speed_time.
    long low_speed_limit = 1;
    std::chrono::seconds low_speed_time { 60 };
    // The build download keeps to the same bounds as an installer's: never past the size its
    // response announced, never past this cap without one, and an announced size above it refused.
    std::uint64_t size_cap = std::uint64_t { 16 } << 30;
};

struct Limits {
    TransferLimits transfer;
    UpdateLimits update;
};

}

// How fast one download goes, over a sliding window that spans its requests.
//
// libcurl's low-speed rule looks at one request and at a rate low enough for a stalled line only,
// so a server that trickles a few bytes a second, in one request or in many, keeps a download alive
// for days. The meter adds up what every request of the download delivered and tells when a whole
// window went by at less than a floor; a slow but honest line stays well above it.
//
// Thread-safety: none; the worker's thread alone uses a meter (libcurl runs the callbacks there).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

namespace winget::download {

class SpeedMeter {
public:
    using Clock = std::chrono::steady_clock;

    // A window of 0 or a floor of 0 never finds a download too slow.
    SpeedMeter(std::chrono::milliseconds window, std::uint64_t floor_bytes_per_second);

    // Begins a new window at `now`: when the download starts, resumes after a pause or starts over.
    void restart(Clock::time_point now);
    // Counts bytes received.
    void add(std::uint64_t bytes) { m_total += bytes; }
    // Whether fewer than the floor's bytes per second arrived over the last whole window before
    // `now`. False until a whole window has gone by since the last restart.
    bool too_slow(Clock::time_point now);

private:
    struct Sample {
        Clock::time_point at;
        std::uint64_t total = 0;
    };

    std::chrono::milliseconds m_window;
    std::uint64_t m_floor;
    std::uint64_t m_total = 0;
    // One sample every sixteenth of the window, so the meter stays small however long it runs.
    std::deque<Sample> m_samples;
};

}

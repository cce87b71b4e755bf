#include "winget/download_speed.h"

#include <algorithm>

namespace winget::download {

SpeedMeter::SpeedMeter(std::chrono::milliseconds window, std::uint64_t floor_bytes_per_second)
    : m_window(window)
    , m_floor(floor_bytes_per_second)
{
}

void SpeedMeter::restart(Clock::time_point now)
{
    m_samples.clear();
    m_samples.push_back({ now, m_total });
}

bool SpeedMeter::too_slow(Clock::time_point now)
{
    if (m_window.count() <= 0 || m_floor == 0)
        return false;
    if (m_samples.empty()) {
        restart(now);
        return false;
    }
    auto step = std::max(m_window / 16, std::chrono::milliseconds(1));
    if (now - m_samples.back().at >= step)
        m_samples.push_back({ now, m_total });
    // Keep the newest sample that is at least a window old: it starts the window measured.
    while (m_samples.size() >= 2 && m_samples[1].at <= now - m_window)
        m_samples.pop_front();
    auto span = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_samples.front().at);
    if (span < m_window)
        return false;
    std::uint64_t received = m_total - m_samples.front().total;
    // received / seconds < floor, in whole numbers: at most 16 GiB * 1000 on the left.
    return received * 1000 < m_floor * static_cast<std::uint64_t>(span.count());
}

}

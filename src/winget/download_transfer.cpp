#include "winget/download_transfer.h"

#include "net/curl_handle.h"
#include "platform/file_io.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace winget::download {

namespace {

constexpr long k_max_redirects = 20;
constexpr long k_receive_buffer = 256 * 1024;

std::uint64_t to_u64(double value)
{
    if (std::isnan(value) || value <= 0)
        return 0;
    if (value >= 18446744073709551615.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

// Accepts the response status the first time body data arrives: 200 for a request from byte 0,
// 206 for a ranged one. Anything else is never written into the installer file.
bool status_fits(TransferState& state)
{
    if (state.status_checked)
        return state.bad_status == 0 && !state.range_ignored;
    state.status_checked = true;
    long status = 0;
    curl_easy_getinfo(state.curl, CURLINFO_RESPONSE_CODE, &status);
    if (state.start > 0 && status == 200)
        state.range_ignored = true;
    else if (status != (state.start > 0 ? 206 : 200))
        state.bad_status = status;
    return state.bad_status == 0 && !state.range_ignored;
}

// libcurl write callback: writes one received chunk at the running offset.
std::size_t write_chunk(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& state = *static_cast<TransferState*>(user);
    std::size_t length = size * count;
    if (state.task->paused() || state.task->cancelled())
        return CURL_WRITEFUNC_PAUSE; // the progress callback then ends the transfer
    if (!status_fits(state))
        return 0;
    // Nothing is written past the limit: a body longer than announced ends the transfer (libcurl's
    // write error) and what runs over is dropped.
    std::size_t keep = length;
    if (state.offset >= state.limit)
        keep = 0;
    else if (length > state.limit - state.offset)
        keep = static_cast<std::size_t>(state.limit - state.offset);
    std::lock_guard lock(state.file->mutex());
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(data), keep);
    if (keep > 0 && !platform::file_io::write_all_at(state.file->fd(), state.offset, bytes).ok()) {
        state.write_failed = true;
        return 0;
    }
    state.offset += keep;
    if (state.speed)
        state.speed->add(keep);
    if (state.hash)
        state.hash->advance(state.offset);
    if (keep < length) {
        state.over_limit = true;
        return 0;
    }
    return length;
}

// libcurl progress callback: stores (start + received, size) and stops a paused or cancelled task.
int update_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t)
{
    auto& state = *static_cast<TransferState*>(user);
    store_progress(state, state.start + to_u64(static_cast<double>(received)));
    if (state.task->paused() || state.task->cancelled())
        return 1;
    // libcurl calls this about once a second even while nothing arrives, so a trickle is seen.
    if (state.speed && state.speed->too_slow(SpeedMeter::Clock::now())) {
        state.too_slow = true;
        return 1;
    }
    return 0;
}

int abort_when_cancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<DownloadTask*>(user)->cancelled() ? 1 : 0;
}

}

void store_progress(const TransferState& state, std::uint64_t done)
{
    done = std::min(done, state.limit);
    // 100 per cent is the page's sign that the download is over, so only the worker's last step
    // reports it: a complete file may still fail its digest, or the body may run on past the size.
    if (state.size > 0 && done >= state.size)
        done = state.size - 1;
    state.task->set_progress(done, state.size);
}

CURLcode prepare_transfer(CURL* curl, TransferState& state, const net::TransferLimits& limits)
{
    const std::uint64_t start = state.start;
    return net::first_failure({
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L),
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, k_max_redirects),
        curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(start)),
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count())),
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_limit),
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count())),
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, k_receive_buffer),
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L),
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, update_progress),
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state),
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_chunk),
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state),
    });
}

SizeOutcome request_size(const std::string& url, DownloadTask& task, const net::TransferLimits& limits,
    std::uint64_t& size)
{
    size = 0;
    auto handle = net::CurlHandle::create();
    if (!handle) {
        task.set_fail_reason("获取文件大小失败: " + handle.error());
        return SizeOutcome::Failed;
    }
    if (auto set = handle->set_url(url); !set) {
        task.set_fail_reason("获取文件大小失败: " + set.error());
        return SizeOutcome::Failed;
    }
    CURL* curl = handle->get();
    CURLcode set = net::first_failure({
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L),
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L),
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, k_max_redirects),
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count())),
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.size_request_timeout.count())),
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L),
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abort_when_cancelled),
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &task),
    });
    if (set != CURLE_OK) {
        task.set_fail_reason("获取文件大小失败: " + handle->error_text(set));
        return SizeOutcome::Failed;
    }
    CURLcode code = handle->perform();
    if (code == CURLE_ABORTED_BY_CALLBACK && task.cancelled())
        return SizeOutcome::Cancelled;
    if (code != CURLE_OK) {
        task.set_fail_reason("获取文件大小失败: " + handle->error_text(code));
        return SizeOutcome::Failed;
    }
    long status = handle->response_code();
    if (status >= 200 && status < 300) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
            size = static_cast<std::uint64_t>(length);
    }
    return SizeOutcome::Known;
}

}

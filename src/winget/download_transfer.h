// One request of the download worker: the size request, and the ranged transfer whose libcurl
// callbacks write the body into the target file at the running offset and keep the task's
// progress.
#pragma once

#include "net/limits.h"
#include "winget/download_file.h"
#include "winget/download_hash.h"
#include "winget/download_speed.h"
#include "winget/download_task.h"

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>

namespace winget::download {

// What the two callbacks of one transfer share with the worker.
struct TransferState {
    std::shared_ptr<DownloadTask> task;
    std::shared_ptr<SharedFile> file;
    BackgroundHash* hash = nullptr; // set when the file is hashed while it is written
    CURL* curl = nullptr;
    std::uint64_t start = 0;  // the file's length when the transfer started
    std::uint64_t offset = 0; // where the next chunk goes
    std::uint64_t size = 0;   // from the size request; 0 when unknown
    std::uint64_t limit = 0;  // the most bytes the file may hold: the size, or the cap without one
    bool over_limit = false;  // the body ran past the limit; its surplus was not written
    bool status_checked = false;
    long bad_status = 0;        // a response status that does not fit the request
    bool range_ignored = false; // a ranged request answered with the whole file
    bool write_failed = false;
    SpeedMeter* speed = nullptr; // the download's meter, across its requests
    bool too_slow = false;       // the meter ended the transfer
};

// Stores (done, size) as the task's progress, done kept within the limit and below 100 per cent
// (only the worker's last step reports a download as over).
void store_progress(const TransferState& state, std::uint64_t done);

// Sets `curl` up for the transfer `state` describes: from byte state.start (a ranged request when
// it is not 0), redirects followed, within `limits`, the body written by the write callback and
// the progress kept by the progress callback. `state` must outlive the transfer. Answers the first
// option libcurl refused, or CURLE_OK.
[[nodiscard]] CURLcode prepare_transfer(CURL* curl, TransferState& state, const net::TransferLimits& limits);

enum class SizeOutcome { Known, Failed, Cancelled };

// The HEAD request. A response that is not 2xx gives no size (some servers refuse HEAD but serve
// GET); the GET that follows then reports the status itself. Stores the failure text on `task`
// when it answers Failed.
SizeOutcome request_size(const std::string& url, DownloadTask& task, const net::TransferLimits& limits,
    std::uint64_t& size);

}

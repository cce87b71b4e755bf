#include "service/update.h"

#include "formats/sha256.h"
#include "net/body_bound.h"
#include "net/curl_handle.h"
#include "net/transfer_error.h"
#include "platform/file_io.h"
#include "utils/get_fliename.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <optional>

namespace service::update {

namespace {

namespace io = platform::file_io;

void print_out(const std::string& line)
{
    std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

struct BuildFile {
    const platform::Fd* fd = nullptr;
    CURL* curl = nullptr;
    std::uint64_t cap = 0;
    bool status_checked = false;
    long bad_status = 0;
    // From the response's headers: the most bytes to write, or why none may be.
    std::optional<std::uint64_t> announced;
    base::Result<std::uint64_t> bound = std::uint64_t { 0 };
    std::uint64_t written = 0;
    bool over_bound = false;
};

// Checks the response the first time body data arrives: a status that is not 2xx, or an announced
// size above the cap, is refused before anything is written.
void check_response(BuildFile& file)
{
    file.status_checked = true;
    long status = 0;
    curl_easy_getinfo(file.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        file.bad_status = status;
    curl_off_t length = -1;
    if (curl_easy_getinfo(file.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
        file.announced = static_cast<std::uint64_t>(length);
    file.bound = net::body_bound(file.announced, file.cap);
}

// Writes each chunk whole, in order, up to the bound; refuses the body of a response that is not
// 2xx and ends the transfer at the bound.
std::size_t write_update_chunk(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& file = *static_cast<BuildFile*>(user);
    std::size_t length = size * count;
    if (!file.status_checked)
        check_response(file);
    if (file.bad_status != 0 || !file.bound)
        return 0;
    std::size_t keep = length;
    if (*file.bound - file.written < length) {
        keep = static_cast<std::size_t>(*file.bound - file.written);
        file.over_bound = true;
    }
    if (keep > 0 && !io::write_all(*file.fd, std::string_view(data, keep)).ok())
        return 0;
    file.written += keep;
    return file.over_bound ? 0 : length;
}

}

base::Result<bool> update(const std::string& remote_uri_info, const std::string& download_url,
    const std::string& local_version, const std::string& location, const net::Limits& limits)
{
    auto info = fetch_update_info(remote_uri_info, limits.update);
    if (!info)
        return base::err("获取版本信息失败: " + info.error());
    auto remote = parse_version(info->version);
    if (!remote)
        return base::err("版本对比失败: " + remote.error());
    auto local = parse_version(local_version);
    if (!local)
        return base::err("版本对比失败: " + local.error());
    if (!is_newer(*remote, *local)) {
        print_out("已是最新版本，无需更新");
        return false;
    }
    print_out("有新版本，开始下载...");

    auto handle = net::CurlHandle::create();
    if (!handle)
        return base::err("设置下载 URL 失败: " + handle.error());
    if (auto set = handle->set_url(download_url); !set)
        return base::err("设置下载 URL 失败: " + set.error());

    // The build goes to a name of its own and replaces `location` only when it is complete, so a
    // failed or refused download never leaves something that looks like the new build.
    const std::string partial = location + ".download";
    // A symbolic link in its place was not made here: it is refused, never written through.
    auto opened = io::open(partial,
        { .access = io::Access::Write,
            .create = io::Create::IfMissing,
            .truncate = true,
            .links = io::Links::Refuse,
            .mode = 0755 });
    if (!opened.ok()) {
        if (io::refused_link(opened.failure()))
            return base::err("创建目标文件失败: " + partial + " 是符号链接，拒绝通过它写入");
        return base::err("创建目标文件失败: " + opened.error());
    }
    platform::Fd fd = std::move(*opened);
    auto fail = [&](std::string text) -> base::Result<bool> {
        fd.reset();
        (void)io::remove(partial);
        return base::err(std::move(text));
    };

    CURL* curl = handle->get();
    BuildFile file { &fd, curl, limits.update.size_cap };
    CURLcode set = net::first_failure({
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.update.connect_timeout.count())),
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.update.low_speed_limit),
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.update.low_speed_time.count())),
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_update_chunk),
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &file),
    });
    if (set != CURLE_OK)
        return fail("下载失败: " + handle->error_text(set));
    CURLcode code = handle->perform();
    long status = handle->response_code();
    if (file.bad_status != 0)
        return fail("下载失败: HTTP 错误 " + std::to_string(file.bad_status));
    if (!file.bound)
        return fail("下载失败: " + file.bound.error());
    if (file.over_bound)
        return fail("下载失败: "
            + (file.announced ? net::longer_than_announced_text() : net::past_cap_text(limits.update.size_cap)));
    if (code != CURLE_OK)
        return fail("下载失败: " + handle->error_text(code));
    if (status < 200 || status > 299)
        return fail("下载失败: HTTP 错误 " + std::to_string(status));
    auto synced = io::sync(fd);
    auto closed = io::close(std::move(fd));
    if (!synced.ok() || !closed.ok()) {
        (void)io::remove(partial);
        return base::err("下载失败: " + (!synced.ok() ? synced.error() : closed.error()));
    }
    if (auto renamed = io::rename(partial, location); !renamed.ok()) {
        (void)io::remove(partial);
        return base::err("创建目标文件失败: " + renamed.error());
    }
    print_out("下载完成");
    return true;
}

base::Result<bool> check_sha256(const std::string& info, const std::string& update_location, const net::Limits& limits)
{
    auto update_info = fetch_update_info(info, limits.update);
    if (!update_info)
        return base::err("获取版本信息失败: " + update_info.error());

    auto digest = TRY(formats::sha256_file(update_location));
    return utils::get_fliename::same_digest(formats::digest_to_hex(digest), update_info->sha256);
}

}

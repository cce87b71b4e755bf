/*
 * Starts, reports on and steers package downloads, which the manager in winget::download holds
 * under the package id. A start parses the request, checks the id, looks up the details, then
 * either records an already verified file as finished or hands the transfer to the manager. The
 * other commands find their task by the same id. They do not create the manager: while there is
 * none, asking for progress is an error, and pause, resume, cancel and clear do nothing.
 */
#include "service/main/download.h"

#include "base/log.h"
#include "platform/file_io.h"
#include "utils/get_fliename.h"
#include "winget/download.h"
#include "winget/download_status.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace service::main {

namespace {

constexpr const char* k_target = "halvorn_lib::service::main";

void print_out(const std::string& line)
{
    std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

void print_err(const std::string& line)
{
    // No flush is needed here, unlike in print_out: stderr is not fully buffered by default and
    // the text ends its line.
    std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
}

// Thrown out of the parser's callback to stop at a repeated key. It is not a std::exception, so it
// needs its own handler, which names the key.
struct DuplicateField {
    std::string key;
};

// Reads a record of text fields from an object (all keys required, each at most once, others
// skipped) or an array of exactly as many texts.
base::Result<std::vector<std::string>> read_text_record(const std::string& json_text, const std::string& record,
    const std::vector<const char*>& keys)
{
    // The reader keeps the last of two equal keys; a record field given twice is refused instead,
    // so that no other reader of the same text can see another package than this one.
    std::vector<std::string> seen;
    // Depth 1 means the keys of the outermost object. With the key "id", {"id":"a","x":{"id":"b"}}
    // passes, while {"id":"a","id":"b"} is refused. Repeats of a key that is not in `keys` are let
    // through, as such keys are skipped anyway. Returning true keeps the parsed element.
    auto refuse_repeats = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (event != nlohmann::json::parse_event_t::key || depth != 1)
            return true;
        const auto& key = parsed.get_ref<const std::string&>();
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            return true;
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            throw DuplicateField { key };
        seen.push_back(key);
        return true;
    };
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(json_text, refuse_repeats);
    } catch (const DuplicateField& d) {
        return base::err("duplicate field `" + d.key + "`");
    } catch (const std::exception& e) {
        return base::err(e.what());
    }
    // Filled in the order of `keys`, whatever order an object's members have, so the caller can
    // read the values by position.
    std::vector<std::string> values;
    if (json.is_object()) {
        for (const char* key : keys) {
            auto it = json.find(key);
            if (it == json.end())
                return base::err(std::string("missing field `") + key + "`");
            if (!it->is_string())
                return base::err(std::string("invalid type for field `") + key + "`, expected a string");
            values.push_back(it->get<std::string>());
        }
        return values;
    }
    if (json.is_array()) {
        // Elements are checked from the front, so the first fault decides the message: with four
        // keys, three texts fail at i = 3 with "invalid length 3", but a number at index 1 is
        // reported before the short length is noticed.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i >= json.size())
                return base::err("invalid length " + std::to_string(json.size()) + ", expected " + record + " with "
                    + std::to_string(keys.size()) + " elements");
            if (!json[i].is_string())
                return base::err("invalid type for element " + std::to_string(i) + ", expected a string");
            values.push_back(json[i].get<std::string>());
        }
        // Too short an array has already returned, so only surplus elements get here: five texts
        // for four keys pass the loop and are refused now.
        if (json.size() != keys.size())
            return base::err(
                "trailing elements, expected " + record + " with " + std::to_string(keys.size()) + " elements");
        return values;
    }
    return base::err("invalid type: " + std::string(json.type_name()) + ", expected " + record);
}

}

base::Result<SoftwareInfo> parse_software_info(const std::string& json_text)
{
    // The order of these keys fixes the indexes below, and must stay in step with the order of
    // SoftwareInfo's fields.
    auto values = TRY(read_text_record(json_text, "struct SoftwareInfo", { "id", "name", "version", "source" }));
    return SoftwareInfo { values[0], values[1], values[2], values[3] };
}

base::Result<std::string> appstore_download_with(const std::string& software_uri, const std::string& location_dir,
    const AppInfoLookup& lookup, const net::Limits& limits)
{
    // Comes before the parsing, so after even a refused request get_progress reports an unknown
    // task, not a missing manager.
    auto& manager = winget::download::ensure_manager();

    auto software = parse_software_info(software_uri);
    if (!software)
        return base::err("解析失败: " + software.error());
    // The id names the file: it must not be able to point anywhere but into the download folder.
    TRY(utils::get_fliename::check_package_id(software->id));

    base::log::debug(k_target, "appstore_download: " + software->id);
    auto details = lookup(software->id);
    if (!details)
        return details.release_error();
    const auto& info = *details;

    std::string name = utils::get_fliename::file_name(software->id, info.installer_type);
    print_out(info.download_url);
    std::string path = utils::get_fliename::join_path(location_dir, name);

    // An existing file is accepted only when its digest matches the one from the lookup. A
    // mismatch falls through to a new download to the same path; a file that cannot be hashed ends
    // the command with an error.
    if (platform::file_io::path_exists(path)) {
        auto digest = utils::get_fliename::sha256_of_file(path);
        if (!digest)
            return base::err("验证文件失败: " + digest.error());
        if (utils::get_fliename::same_digest(*digest, info.sha256)) {
            auto task = winget::download::new_download_task(software->name, path, software->version,
                info.installer_type);
            // The task is completed before it is registered: register_task takes it over, and from
            // then on other commands can reach it by its id. At 100 of 100 it reads as finished
            // although nothing was transferred.
            task->set_progress(100, 100);
            task->set_fail_reason("");
            manager.register_task(software->id, std::move(task));
            return "文件已存在且验证通过: " + path;
        }
    }
    manager.start_download(software->id, software->name, software->version, info.download_url, path,
        info.installer_type, info.sha256, limits.transfer);
    return "已开始下载至 " + location_dir;
}

base::Result<std::string> get_progress(const std::string& id)
{
    auto* manager = winget::download::manager();
    if (!manager) {
        print_out("MANAGER 尚未初始化");
        return base::err("下载管理器未初始化");
    }
    // Stays empty when the manager has no task of this id, since the callback that fills it is
    // then not run. The status is built inside the callback and used after it, so the task itself
    // is not touched outside.
    std::optional<winget::download::DownloadStatus> status;
    manager->with_task(id,
        [&](const winget::download::DownloadTask& task) { status = winget::download::status_of(id, task); });
    print_out("status_opt: " + winget::download::debug_form(status));
    if (!status)
        return base::err("未找到下载任务: " + id);
    auto json = winget::download::to_json(*status);
    if (!json)
        return base::err("序列化失败: " + json.error());
    return json;
}

void appstore_download_pause(const std::string& id)
{
    if (auto* manager = winget::download::manager())
        manager->with_task(id, [](winget::download::DownloadTask& task) { task.set_paused(true); });
}

void appstore_download_resume(const std::string& id)
{
    if (auto* manager = winget::download::manager())
        manager->with_task(id, [](winget::download::DownloadTask& task) { task.set_paused(false); });
}

void appstore_download_cancel(const std::string& id)
{
    auto* manager = winget::download::manager();
    if (!manager)
        return;
    // The entry is removed from the manager only after this step, because the file's path is read
    // from the task. A failed deletion is printed and does not keep the entry.
    manager->with_task(id, [](winget::download::DownloadTask& task) {
        // Deleting and cancelling are one step against the worker's creation of the file.
        task.cancel_with([&] {
            print_out("删除文件: " + task.path());
            if (auto removed = platform::file_io::remove(task.path()); !removed.ok())
                print_err("删除文件失败: " + task.path() + "，错误: " + removed.error());
        });
    });
    (void)manager->remove(id);
}

void appstore_download_clear(const std::string& id)
{
    if (auto* manager = winget::download::manager())
        (void)manager->remove(id);
}

}

// Shared set-up of the download tests: a loopback server, a scratch folder, the download commands
// with fixed package details, and bounded polling.
#pragma once

#include "service/main/download.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "winget/download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace downloads_test {

// Polls `condition` every 10 ms for at most `limit`; true as soon as it holds.
inline bool eventually(const std::function<bool()>& condition,
    std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

class DownloadTest : public ::testing::Test {
protected:
    test_support::TempDir m_tmp;

    void SetUp() override
    {
        m_dir = m_tmp.path();
        m_limits.transfer.connect_timeout = std::chrono::seconds(5);
        m_limits.transfer.size_request_timeout = std::chrono::seconds(10);
        m_limits.transfer.low_speed_time = std::chrono::seconds(20);
    }

    void TearDown() override
    {
        // Every worker started here must have stopped before the server and the folder go.
        for (auto& task : m_tasks) {
            task->set_cancelled();
            EXPECT_TRUE(task->wait_worker_stopped(std::chrono::seconds(30))) << task->path();
        }
        m_tasks.clear();
    }

    // A download id no other test uses (MANAGER lives for the whole program).
    std::string new_id(const std::string& stem = "Vendor.App")
    {
        static int counter = 0;
        return stem + "." + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "."
            + std::to_string(++counter);
    }

    static std::string software_json(const std::string& id, const std::string& version = "1.0")
    {
        return R"({"id":")" + id + R"(","name":"Some App","version":")" + version + R"(","source":"winget"})";
    }

    // Runs appstore_download with the given details and remembers the task it registered.
    base::Result<std::string> download(const std::string& id, const std::string& url, const std::string& sha256,
        const std::string& installer_type = "exe")
    {
        winget::info::AppInfo info;
        info.installer_type = installer_type;
        info.sha256 = sha256;
        info.download_url = url;
        auto answer = service::main::appstore_download_with(
            software_json(id), m_dir.string(),
            [info](const std::string&) -> base::Result<winget::info::AppInfo> { return info; }, m_limits);
        remember(id);
        return answer;
    }

    void remember(const std::string& id)
    {
        if (auto* manager = winget::download::manager())
            if (auto task = manager->find(id))
                m_tasks.push_back(task);
    }

    std::shared_ptr<winget::download::DownloadTask> task_of(const std::string& id)
    {
        auto* manager = winget::download::manager();
        return manager ? manager->find(id) : nullptr;
    }

    // Waits until the task of `id` has a worker no more; its final state is then fixed.
    bool wait_ended(const std::shared_ptr<winget::download::DownloadTask>& task)
    {
        return task && task->wait_worker_stopped(std::chrono::seconds(30));
    }

    std::filesystem::path m_dir;
    // The limits every download of the test runs with; a test may shorten them before it starts one.
    net::Limits m_limits;
    test_support::HttpServer m_server;
    std::vector<std::shared_ptr<winget::download::DownloadTask>> m_tasks;
};

}

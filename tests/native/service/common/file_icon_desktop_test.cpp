// The real desktop road: a worker thread asks for an icon while the GTK main loop runs. Needs a
// display (the suite runs under Xvfb in CI); skipped without one.
#include "support/temp_dir.h"

#include "service/common/icon.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <thread>

using test_support::TempDir;
namespace {

struct IconRun {
    GMainLoop* loop = nullptr;
    std::string path;
    std::string answer;
    std::string main_thread_answer;
    std::thread worker;
};

gboolean start_worker(gpointer data)
{
    auto* run = static_cast<IconRun*>(data);
    // On the main thread, inside the loop, the theme is asked directly.
    run->main_thread_answer = service::common::get_file_icon(run->path);
    run->worker = std::thread([run] {
        run->answer = service::common::get_file_icon(run->path);
        g_main_loop_quit(run->loop);
    });
    return G_SOURCE_REMOVE;
}

}

TEST(FileIconDesktop, WorkerThreadGetsTheFolderIconThroughTheMainLoop)
{
    // The accessibility bridge keeps allocations for the life of the process, which the leak
    // checker would report; icons do not need it.
    ::setenv("NO_AT_BRIDGE", "1", 1);
    if (!gtk_init_check(nullptr, nullptr))
        GTEST_SKIP() << "no display";
    TempDir dir;
    IconRun run;
    run.loop = g_main_loop_new(nullptr, FALSE);
    run.path = dir.path().string();
    g_idle_add(start_worker, &run);
    g_main_loop_run(run.loop);
    run.worker.join();
    g_main_loop_unref(run.loop);
    EXPECT_EQ(run.answer.rfind("data:image/png;base64,", 0), 0u) << run.answer.substr(0, 40);
    EXPECT_EQ(run.main_thread_answer, run.answer);
}

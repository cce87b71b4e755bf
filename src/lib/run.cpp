#include "lib/run.h"

#include "base/os_error.h"
#include "context/app_context.h"
#include "framework/app.h"
#include "lib/dispatch.h"
#include "lib/plugins.h"
#include "lib/setup.h"
#include "lib/start_failure.h"
#include "platform/thread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace lib {

namespace {

struct ContextJob {
    std::optional<framework::Context> context;
};

void make_context(ContextJob& job)
{
    try {
        job.context = context::app_context();
    } catch (...) {
        job.context.reset();
    }
}

// The application context is built on a thread of its own with an 8 MiB stack, and waited for.
framework::Context context_on_own_thread()
{
    ContextJob job;
    auto ran = platform::thread::run_and_wait(8 * 1024 * 1024, "generated-context", [&job] { make_context(job); });
    if (!ran.ok()) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", ran.error().c_str());
        std::exit(1); // NOLINT(concurrency-mt-unsafe): ending the process here is the intent
    }
    if (!job.context) {
        std::fprintf(stderr, "the generated application context failed during its creation\n");
        std::exit(101); // NOLINT(concurrency-mt-unsafe): ending the process here is the intent
    }
    return std::move(*job.context);
}

}

void run(int argc, char** argv)
{
    framework::Options options;
    for (int i = 0; i < argc; ++i)
        options.args.emplace_back(argv[i]);
    // A test switch: lets WebKitWebDriver drive the program. The program reads no other argument.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--automation") == 0)
            options.automation = true;

    framework::Builder builder;
    builder.options(options)
        .setup([](framework::App& app) -> base::Result<void> {
            auto done = app_setup(app);
            if (!done.ok()) {
                auto folder = winget_folder(app);
                auto data = app.app_data_dir();
                report_start_failure(done.error(), folder.ok() ? folder.value() : std::filesystem::path {},
                    data.ok() ? data.value() : std::filesystem::path {});
            }
            return done;
        })
        .invoke_handler(invoke_handler);
    for (auto& plugin : registered_plugins())
        builder.plugin(std::move(plugin));

    auto app = builder.build(context_on_own_thread());
    if (!app.ok()) {
        report_start_failure(app.error());
        std::fprintf(stderr, "error while running application: %s\n", app.error().c_str());
        std::exit(1); // NOLINT(concurrency-mt-unsafe): ending the process here is the intent
    }
    int code = (*app)->run();
    std::exit(code); // NOLINT(concurrency-mt-unsafe): ending the process here is the intent
}

}

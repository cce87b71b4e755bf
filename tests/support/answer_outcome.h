// The one answer of a page call in a test, which may come from another thread: a responder that
// keeps it, with the thread it came on and how many answers came, and a bounded wait for it.
#pragma once

#include "framework/responder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace test_support {

struct Outcome {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<framework::Answer> answer;
    std::thread::id thread;
    int count = 0;

    framework::Responder responder()
    {
        return framework::Responder([this](framework::Answer a) {
            std::lock_guard lock(mutex);
            answer = std::move(a);
            thread = std::this_thread::get_id();
            ++count;
            cv.notify_all();
        });
    }

    framework::Answer wait()
    {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, std::chrono::seconds(10), [this] { return answer.has_value(); });
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(framework::Answer { false, nullptr, "no answer" });
    }
};

}

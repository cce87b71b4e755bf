#include "platform/thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <pthread.h>

TEST(Threads, RunOnTheStackSizeAsked)
{
    // Sizes above the default of 8 MiB show that the size asked was applied. (A smaller size is not
    // checked from above: the C library may hand out a larger cached stack.)
    for (std::size_t asked : { std::size_t(12) << 20, std::size_t(24) << 20 }) {
        std::size_t seen = 0;
        auto ran = platform::thread::run_and_wait(asked, "stack-test", [&] {
            pthread_attr_t attr;
            ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
            pthread_attr_getstacksize(&attr, &seen);
            pthread_attr_destroy(&attr);
        });
        ASSERT_TRUE(ran.ok()) << ran.error();
        EXPECT_GE(seen, asked);
    }

    std::promise<std::size_t> detached_stack;
    auto started = platform::thread::start_detached(std::size_t(16) << 20, [&] {
        pthread_attr_t attr;
        std::size_t size = 0;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
        detached_stack.set_value(size);
    });
    ASSERT_TRUE(started.ok()) << started.error();
    auto future = detached_stack.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_GE(future.get(), std::size_t(16) << 20);
}

TEST(Threads, AStackTheSystemRefusesIsAnErrorAndTheBodyDoesNotRun)
{
    bool ran = false;
    // More address space than a 64-bit process has.
    auto started = platform::thread::start_detached(std::size_t(1) << 62, [&] { ran = true; });
    ASSERT_FALSE(started.ok());
    EXPECT_STREQ(started.failure().syscall, "pthread_create");
    EXPECT_NE(started.failure().code, 0);
    EXPECT_FALSE(ran);
}

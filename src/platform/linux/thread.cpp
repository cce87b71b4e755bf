/*
 * Starts POSIX threads with a requested stack size, either detached or joined before returning.
 * Both entry points share one start helper, which moves the body to the heap and passes it to the
 * new thread as a raw pointer. Ownership changes hands only when creation succeeds; until then the
 * starting side frees it.
 */
#include "platform/thread.h"

#include "platform/linux/syscall_error.h"

#include <pthread.h>

#include <memory>

namespace platform::thread {

using linux_impl::syscall_error;

namespace {

// Takes ownership before the call, so the body and its captures are destroyed on this thread,
// before a join returns.
void* run_body(void* data)
{
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(data));
    (*body)();
    return nullptr;
}

// Owns the attribute object so every return releases it.
struct Attributes {
    pthread_attr_t attr;
    int init_error;

    Attributes()
        : init_error(pthread_attr_init(&attr))
    {
    }
    ~Attributes()
    {
        // An attribute object whose initialisation failed must not be destroyed.
        if (init_error == 0)
            pthread_attr_destroy(&attr);
    }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

base::Result<pthread_t> start(std::size_t stack_bytes, bool detached, std::function<void()> body)
{
    Attributes a;
    if (a.init_error != 0)
        return syscall_error("pthread_attr_init", a.init_error);
    if (detached)
        pthread_attr_setdetachstate(&a.attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&a.attr, stack_bytes);
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread;
    if (int e = pthread_create(&thread, &a.attr, run_body, owned.get()); e != 0)
        return syscall_error("pthread_create", e);
    (void)owned.release(); // the thread owns it now
    return thread;
}

}

base::Result<void> start_detached(std::size_t stack_bytes, std::function<void()> body)
{
    TRY(start(stack_bytes, true, std::move(body)));
    return {};
}

base::Result<void> run_and_wait(std::size_t stack_bytes, const char* name, std::function<void()> body)
{
    pthread_t thread = TRY(start(stack_bytes, false, std::move(body)));
    // The thread is joinable, so its handle stays valid here even if the body has already ended.
    pthread_setname_np(thread, name);
    pthread_join(thread, nullptr);
    return {};
}

}

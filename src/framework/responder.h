// The answer channel of one IPC call: answered exactly once, with a JSON value or an error text.
//
// A Responder may be moved to any thread and answered there; the delivery function decides where
// the answer goes (the web view's reply on the main loop, or a test's record). A Responder that is
// destroyed unanswered answers an error, so a page's promise always settles.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

namespace framework {

struct Answer {
    bool ok = true;
    // Ordered, so an object answer keeps the key order its command gives it.
    nlohmann::ordered_json value; // when ok
    std::string error;            // when !ok
    // When ok and not empty: the value as JSON text already (`value` is then null), for answers
    // so large that a tree of them would cost many times their size.
    std::string json_text;
};

class Responder {
public:
    using Deliver = std::function<void(Answer)>;

    Responder() = default;
    explicit Responder(Deliver deliver);
    Responder(Responder&&) noexcept = default;
    Responder& operator=(Responder&&) noexcept = default;
    ~Responder();

    void resolve(nlohmann::ordered_json value);
    // Resolves with a value given as its JSON text, which must be well-formed.
    void resolve_json_text(std::string text);
    void reject(std::string error);
    bool answered() const { return !m_deliver; }

private:
    void answer(Answer);
    std::unique_ptr<Deliver> m_deliver;
};

}

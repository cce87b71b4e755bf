/*
 * Sends a call's single answer: resolve, reject and the destructor all go through answer, and
 * m_deliver is set only while the call is open.
 */
#include "framework/responder.h"

namespace framework {

Responder::Responder(Deliver deliver)
    : m_deliver(std::make_unique<Deliver>(std::move(deliver)))
{
}

Responder::~Responder()
{
    if (m_deliver)
        answer(Answer { false, nullptr, "the command ended without an answer" });
}

void Responder::resolve(nlohmann::ordered_json value) { answer(Answer { true, std::move(value), {} }); }

void Responder::resolve_json_text(std::string text) { answer(Answer { true, nullptr, {}, std::move(text) }); }

void Responder::reject(std::string error) { answer(Answer { false, nullptr, std::move(error) }); }

void Responder::answer(Answer a)
{
    if (!m_deliver)
        return;
    // Emptied before the call, so a second answer, even one made during delivery, does nothing.
    auto deliver = std::move(m_deliver);
    (*deliver)(std::move(a));
}

}

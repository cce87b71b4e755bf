#include "framework/ipc.h"

#include "base/log.h"
#include "framework/app.h"
#include "framework/runtime.h"
#include "framework/window.h"
#include "platform/memory.h"

#include <webkit2/webkit2.h>

#include <random>

// ipc_bridge.js, compiled in by the build (cmake/Embed.cmake).
extern "C" const unsigned char halvorn_ipc_bridge_script[];
extern "C" const unsigned char halvorn_ipc_bridge_script_end[];

namespace framework::ipc {

namespace {

constexpr std::string_view k_target = "halvorn_lib::framework::ipc";

// Answers from this size on return their freed memory to the system.
constexpr std::size_t k_large_answer_bytes = 1024 * 1024;

std::string make_key()
{
    std::random_device rd;
    static constexpr char k_hex[] = "0123456789abcdef";
    std::string key;
    for (int i = 0; i < 32; ++i) {
        unsigned v = rd();
        key.push_back(k_hex[v & 15]);
        key.push_back(k_hex[(v >> 4) & 15]);
    }
    return key;
}

// JSON allows U+2028 and U+2029 raw, older script grammars do not: escape them so the text is
// always a valid script literal.
void escape_line_separators(std::string& text)
{
    auto is_separator = [&](std::size_t pos) {
        return pos + 2 < text.size() && (text[pos + 2] == '\xA8' || text[pos + 2] == '\xA9');
    };
    std::size_t pos = text.find("\xE2\x80");
    while (pos != std::string::npos && !is_separator(pos))
        pos = text.find("\xE2\x80", pos + 2);
    if (pos == std::string::npos)
        return;
    // Built anew in one pass: replacing in place would move the rest of a large text once for
    // every separator in it.
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    out.append(text, 0, pos);
    while (pos < text.size()) {
        if (text[pos] == '\xE2' && text.compare(pos + 1, 1, "\x80") == 0 && is_separator(pos)) {
            out.append(text[pos + 2] == '\xA8' ? "\\u2028" : "\\u2029");
            pos += 3;
        } else {
            out.push_back(text[pos++]);
        }
    }
    text = std::move(out);
}

template<typename Json>
std::string to_json(const Json& value)
{
    std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    escape_line_separators(text);
    return text;
}

std::string to_json(const std::string& text) { return to_json(nlohmann::json(text)); }

// The envelope's text around a value that is JSON text already, built in the value's own buffer
// when it has room, so a large answer is not held twice.
std::string envelope_around(std::string value)
{
    constexpr std::string_view head = R"({"ok":true,"value":)";
    value.insert(0, head);
    value.push_back('}');
    escape_line_separators(value);
    return value;
}

// The bridge script as ipc_bridge.js holds it, its two names for the key and the label unfilled.
std::string_view bridge_template()
{
    return { reinterpret_cast<const char*>(halvorn_ipc_bridge_script),
        static_cast<std::size_t>(halvorn_ipc_bridge_script_end - halvorn_ipc_bridge_script) };
}

// Puts a JSON text in place of the one name the script holds for it.
void fill(std::string& script, std::string_view name, const std::string& json_text)
{
    if (std::size_t pos = script.find(name); pos != std::string::npos)
        script.replace(pos, name.size(), json_text);
}

// Where an answer goes: the call on the page of one window. Answers are delivered as a script, as
// events are, not through the message's reply: WebKit lends each message a JavaScript context that it
// drops after ten idle seconds, and a reply built after that (a slow winget) or in a context of the
// program's own (a large library's rows at start) brought the program down inside JavaScriptCore.
// The message is acknowledged at once, in its own context, as WebKit intends.
struct Caller {
    App* app;
    std::string window;
    std::string id;
};

void deliver(const Caller& caller, Answer answer)
{
    std::string text;
    if (answer.ok && !answer.json_text.empty()) {
        text = envelope_around(std::move(answer.json_text));
    } else {
        nlohmann::ordered_json envelope = answer.ok
            ? nlohmann::ordered_json { { "ok", true }, { "value", std::move(answer.value) } }
            : nlohmann::ordered_json { { "ok", false }, { "error", std::move(answer.error) } };
        text = to_json(envelope);
    }
    bool large = text.size() >= k_large_answer_bytes;
    // The envelope travels as a JSON text inside a script literal, so the page reads it with
    // JSON.parse exactly as it was written (an object literal would read a "__proto__" key otherwise).
    std::string script = "window.__ipc && window.__ipc.__answer(" + to_json(caller.id) + ", " + to_json(text) + ");";
    text = {};
    runtime::post_to_main([caller, script = std::move(script)] {
        // A window closed meanwhile has no call left to answer.
        if (Window* window = caller.app->window(caller.window))
            window->evaluate(script);
    });
    // A large answer leaves its freed tree in this thread's malloc arena; give those pages back
    // (after the answer is on its way), or each worker that built one keeps that much resident.
    if (large)
        platform::memory::release_free_memory();
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data)
{
    auto* window = static_cast<Window*>(data);
    auto refuse = [&](const std::string& why) {
        base::log::warn(k_target, "refused an IPC message: " + why);
        webkit_script_message_reply_return_error_message(reply, why.c_str());
        return TRUE;
    };

    const char* uri = webkit_web_view_get_uri(window->web_view());
    if (!uri || !is_trusted_uri(uri))
        return refuse(std::string("IPC is only accepted from the application's own pages, not from ")
            + (uri ? uri : "an unknown page"));
    if (!jsc_value_is_string(value))
        return refuse("malformed IPC message: not a text");

    g_autofree gchar* raw = jsc_value_to_string(value);
    std::string text(raw ? raw : "");
    auto message = parse_message(text, process_key());
    if (!message.ok())
        return refuse(message.error());

    g_autoptr(JSCValue) accepted = jsc_value_new_null(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, accepted);

    Caller caller { &window->app(), window->label(), std::move(message->id) };
    Invoke call {
        std::move(message->cmd),
        std::move(message->payload),
        window->label(),
        Responder([caller = std::move(caller)](Answer a) { deliver(caller, std::move(a)); }),
    };
    window->app().dispatch(std::move(call));
    return TRUE;
}

}

const std::string& process_key()
{
    static const std::string key = make_key();
    return key;
}

bool is_trusted_uri(std::string_view uri)
{
    constexpr std::string_view prefix = "app://localhost";
    if (uri.substr(0, prefix.size()) != prefix)
        return false;
    // "app://localhost.evil/" and "app://localhost@evil/" name other hosts.
    return uri.size() == prefix.size() || uri[prefix.size()] == '/' || uri[prefix.size()] == '?'
        || uri[prefix.size()] == '#';
}

std::string bridge_script(const std::string& window_label)
{
    std::string script(bridge_template());
    fill(script, "__IPC_KEY__", to_json(process_key()));
    fill(script, "__IPC_WINDOW_LABEL__", to_json(window_label));
    return script;
}

std::string event_script(const std::string& event, const nlohmann::json& payload)
{
    return "window.__ipc && window.__ipc.__emit(" + to_json(event) + ", " + to_json(payload) + ");";
}

void attach(App&, Window& window, WebKitUserContentManager* manager)
{
    std::string script = bridge_script(window.label());
    WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, user_script);
    webkit_user_script_unref(user_script);

    g_signal_connect(manager, "script-message-with-reply-received::ipc", G_CALLBACK(on_message), &window);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "ipc", nullptr);
}

}

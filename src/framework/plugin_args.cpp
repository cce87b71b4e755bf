#include "framework/plugin_args.h"

namespace framework {

PluginArgs::PluginArgs(std::string command, const Payload& payload)
    : m_command(std::move(command))
{
    if (const auto* json = std::get_if<nlohmann::json>(&payload)) {
        if (json->is_object())
            m_object = json;
    } else {
        m_bytes = true;
    }
}

base::Error PluginArgs::fail(const char* key, const std::string& what) const
{
    return base::err("invalid args `" + std::string(key) + "` for command `" + m_command + "`: " + what);
}

const nlohmann::json* PluginArgs::find(const char* key) const
{
    if (!m_object)
        return nullptr;
    auto it = m_object->find(key);
    if (it == m_object->end() || it->is_null())
        return nullptr;
    return &*it;
}

bool PluginArgs::has(const char* key) const { return find(key) != nullptr; }

nlohmann::json PluginArgs::value(const char* key) const
{
    const auto* v = find(key);
    return v ? *v : nlohmann::json();
}

base::Result<std::optional<std::string>> PluginArgs::optional_text(const char* key) const
{
    const auto* v = find(key);
    if (!v)
        return std::optional<std::string>();
    if (!v->is_string())
        return fail(key, "expected a text, got " + std::string(v->type_name()));
    return std::optional<std::string>(v->get<std::string>());
}

base::Result<std::string> PluginArgs::text(const char* key) const
{
    if (m_bytes)
        return fail(key, "expected an object of arguments, got bytes");
    auto v = TRY(optional_text(key));
    if (!v)
        return fail(key, "missing required key " + std::string(key));
    return *v;
}

namespace {

bool holds_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

const char* expected_bytes(PluginArgs::Bytes form)
{
    return form == PluginArgs::Bytes::TextOrList ? "expected a text or a list of byte values"
                                                 : "expected a list of byte values";
}

}

base::Result<std::string> PluginArgs::path(const char* key) const
{
    auto v = TRY(text(key));
    if (holds_nul(v))
        return fail(key, k_nul_refused);
    return v;
}

base::Result<std::optional<std::string>> PluginArgs::optional_path(const char* key) const
{
    auto v = TRY(optional_text(key));
    if (v && holds_nul(*v))
        return fail(key, k_nul_refused);
    return v;
}

base::Result<std::vector<std::string>> PluginArgs::path_list(const char* key) const
{
    const auto* list = find(key);
    if (!list || !list->is_array())
        return fail(key, "expected a list of texts");
    std::vector<std::string> out;
    for (const auto& p : *list) {
        if (!p.is_string())
            return fail(key, "expected a list of texts");
        if (holds_nul(p.get_ref<const std::string&>()))
            return fail(key, k_nul_refused);
        out.push_back(p.get<std::string>());
    }
    return out;
}

base::Result<std::optional<std::string>> PluginArgs::optional_bytes(const char* key, Bytes form,
    const char* alias) const
{
    const auto* v = find(key);
    if (!v && alias)
        v = find(alias);
    if (!v)
        return std::optional<std::string>();
    const std::string wrong = expected_bytes(form);
    if (v->is_string() && form == Bytes::TextOrList)
        return std::optional<std::string>(v->get<std::string>());
    if (!v->is_array())
        return fail(key, wrong);
    std::string out;
    out.reserve(v->size());
    for (const auto& b : *v) {
        if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255)
            return fail(key, wrong);
        out.push_back(static_cast<char>(b.get<std::uint64_t>()));
    }
    return std::optional<std::string>(std::move(out));
}

base::Result<std::string> PluginArgs::bytes(const char* key, Bytes form) const
{
    auto v = TRY(optional_bytes(key, form));
    if (!v)
        return fail(key, expected_bytes(form));
    return std::move(*v);
}

base::Result<std::optional<std::int64_t>> PluginArgs::optional_integer(const char* key) const
{
    const auto* v = find(key);
    if (!v)
        return std::optional<std::int64_t>();
    if (v->is_number_integer())
        return std::optional<std::int64_t>(v->get<std::int64_t>());
    if (v->is_number_float()) {
        double d = v->get<double>();
        if (d == static_cast<double>(static_cast<std::int64_t>(d)))
            return std::optional<std::int64_t>(static_cast<std::int64_t>(d));
    }
    return fail(key, "expected an integer, got " + v->dump());
}

base::Result<std::int64_t> PluginArgs::integer(const char* key) const
{
    if (m_bytes)
        return fail(key, "expected an object of arguments, got bytes");
    auto v = TRY(optional_integer(key));
    if (!v)
        return fail(key, "missing required key " + std::string(key));
    return *v;
}

base::Result<bool> PluginArgs::boolean(const char* key, bool fallback) const
{
    const auto* v = find(key);
    if (!v)
        return fallback;
    if (!v->is_boolean())
        return fail(key, "expected a boolean, got " + v->dump());
    return v->get<bool>();
}

}

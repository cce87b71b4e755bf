#include "lib/args.h"

namespace lib {

namespace {

std::string unexpected(const nlohmann::json& v)
{
    switch (v.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
        return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_unsigned:
        return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_float:
        return "floating point `" + v.dump() + "`";
    case nlohmann::json::value_t::string:
        return "string " + v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case nlohmann::json::value_t::array:
        return "sequence";
    case nlohmann::json::value_t::object:
        return "map";
    default:
        return "value";
    }
}

}

std::string describe_mismatch(const nlohmann::json& value, const char* expected)
{
    // A negative integer where an unsigned one is wanted has the right type but the wrong value.
    if (value.is_number_integer() && std::string_view(expected) == "u64")
        return "invalid value: " + unexpected(value) + ", expected u64";
    return "invalid type: " + unexpected(value) + ", expected " + expected;
}

base::Error Args::fail(const char* key, const std::string& inner) const
{
    return base::err("invalid args `" + std::string(key) + "` for command `" + m_command + "`: " + inner);
}

base::Result<const nlohmann::json*> Args::lookup(const char* key, bool optional) const
{
    if (!std::holds_alternative<nlohmann::json>(m_payload))
        return fail(key,
            "command " + m_command + " expected a value for key " + key + " but the IPC call used a bytes payload");
    const auto& obj = std::get<nlohmann::json>(m_payload);
    if (obj.is_object()) {
        auto it = obj.find(key);
        if (it != obj.end())
            return &*it;
    }
    if (optional)
        return static_cast<const nlohmann::json*>(nullptr);
    return fail(key, "command " + m_command + " missing required key " + key);
}

base::Result<std::string> Args::text(const char* key) const
{
    const nlohmann::json* v = TRY(lookup(key, false));
    if (!v->is_string())
        return fail(key, describe_mismatch(*v, "a string"));
    return v->get<std::string>();
}

base::Result<std::string> Args::path(const char* key) const
{
    std::string value = TRY(text(key));
    if (value.find('\0') != std::string::npos)
        return fail(key, framework::k_nul_refused);
    return value;
}

base::Result<bool> Args::boolean(const char* key) const
{
    const nlohmann::json* v = TRY(lookup(key, false));
    if (!v->is_boolean())
        return fail(key, describe_mismatch(*v, "a boolean"));
    return v->get<bool>();
}

base::Result<std::uint64_t> Args::u64(const char* key) const
{
    const nlohmann::json* v = TRY(lookup(key, false));
    if (v->is_number_unsigned())
        return v->get<std::uint64_t>();
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(v->get<std::int64_t>());
    return fail(key, describe_mismatch(*v, "u64"));
}

base::Result<std::vector<std::string>> Args::text_list(const char* key) const
{
    const nlohmann::json* v = TRY(lookup(key, false));
    if (!v->is_array())
        return fail(key, describe_mismatch(*v, "a sequence"));
    std::vector<std::string> out;
    out.reserve(v->size());
    for (const auto& item : *v) {
        if (!item.is_string())
            return fail(key, describe_mismatch(item, "a string"));
        out.push_back(item.get<std::string>());
    }
    return out;
}

base::Result<std::optional<std::string>> Args::optional_text(const char* key) const
{
    const nlohmann::json* v = TRY(lookup(key, true));
    if (!v || v->is_null())
        return std::optional<std::string>();
    if (!v->is_string())
        return fail(key, describe_mismatch(*v, "a string"));
    return std::optional<std::string>(v->get<std::string>());
}

}

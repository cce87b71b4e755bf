/*
 * Answers winget command lines from local files. run_command picks a handler by the first word,
 * and the handlers return text and an exit code as an Answer rather than printing. search, list
 * and show parse their options with parse_query, reject a bad option or source, and load the
 * catalogue anew on each call. search and show rank it with find, whose hits point into that
 * catalogue, while list starts from the installed-state file and looks each entry up. The source
 * subcommands work on a small text file beside the state file.
 */
#include "commands.h"

#include "catalogue.h"
#include "language.h"
#include "table.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace standin {

namespace {

// Exit codes: the low byte of winget's APPINSTALLER_CLI_ERROR_* values.
constexpr int invalid_arguments = 0x02;
constexpr int no_applications_found = 0x14;
constexpr int multiple_applications_found = 0x15;
constexpr int source_name_does_not_exist = 0x2B;
constexpr int source_name_already_exists = 0x25;

// Only ever printed, by source list and by source reset without --force. Package data comes from
// the folder in env.catalogue.
constexpr const char* default_source_url = "https://cdn.winget.microsoft.com/cache";

std::string text(std::string_view s) { return std::string(s); }

// A message on a line of its own.
std::string line(std::string_view s) { return std::string(s) + "\n"; }

// short_name may be null for options that have just a long form. long_name is required, because
// parse stores each option under it.
struct OptionSpec {
    const char* short_name;
    const char* long_name;
    bool takes_value;
};

// The outcome of parse. Options are keyed by long name whichever form was typed, so -q and --query
// both land under "query", and a flag holds "true". Check error first: when it is set, values and
// positionals hold only what came before the offending argument.
struct Parsed {
    std::map<std::string, std::string> values;
    std::vector<std::string> positionals;
    std::string error;

    // get returns an empty string both for an absent option and for one given an empty value; has
    // tells the two apart.
    bool has(const std::string& key) const { return values.count(key) != 0; }
    std::string get(const std::string& key) const
    {
        auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    }
};

// Reads args from index first up to the end or the first error. Names must match a spec in full:
// neither bundled short flags nor the --id=value form is split, so both count as unrecognized. A
// repeated option keeps its last value.
Parsed parse(const std::vector<std::string>& args, std::size_t first, const std::vector<OptionSpec>& specs,
    std::size_t max_positionals)
{
    Parsed parsed;
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is too short to be an option and is taken as a positional.
        if (arg.size() > 1 && arg[0] == '-') {
            bool is_long = arg.size() > 2 && arg[1] == '-';
            std::string name = arg.substr(is_long ? 2 : 1);
            const OptionSpec* spec = nullptr;
            for (const OptionSpec& s : specs) {
                // The null test must come before the comparison, since comparing a std::string
                // with a null pointer is undefined.
                if ((is_long && name == s.long_name) || (!is_long && s.short_name && name == s.short_name))
                    spec = &s;
            }
            if (!spec) {
                parsed.error = "Argument name was not recognized for the current command: '" + arg + "'\n";
                return parsed;
            }
            if (spec->takes_value) {
                // Like winget, the next argument is the value whatever it looks like.
                if (i + 1 >= args.size()) {
                    parsed.error = "Argument value required, but none found: '" + arg + "'\n";
                    return parsed;
                }
                // The increment consumes the value so that the loop does not read it again as an
                // argument: "-q --exact" searches for the text "--exact" and does not set the
                // exact flag.
                parsed.values[spec->long_name] = args[++i];
            } else {
                parsed.values[spec->long_name] = "true";
            }
            continue;
        }
        if (parsed.positionals.size() >= max_positionals) {
            parsed.error = "Found a positional argument when none was expected: '" + arg + "'\n";
            return parsed;
        }
        parsed.positionals.push_back(arg);
    }
    return parsed;
}

// Shared by search, list and show, so all three accept the same options even where one has no
// effect; locale and scope, for instance, are parsed but change no answer. Here -v takes a version
// as its value, unlike -v as the first word, which run_command answers with the program's own
// version.
const std::vector<OptionSpec> query_options {
    { "q", "query", true },
    { nullptr, "id", true },
    { nullptr, "name", true },
    { nullptr, "moniker", true },
    { nullptr, "tag", true },
    { nullptr, "cmd", true },
    { nullptr, "command", true },
    { "s", "source", true },
    { "n", "count", true },
    { "e", "exact", false },
    { nullptr, "accept-source-agreements", false },
    { nullptr, "disable-interactivity", false },
    { nullptr, "verbose", false },
    { nullptr, "verbose-logs", false },
    { nullptr, "nowarn", false },
    { nullptr, "ignore-warnings", false },
    { "v", "version", true },
    { nullptr, "versions", false },
    { "l", "locale", true },
    { nullptr, "scope", true },
    { "a", "architecture", true },
    { nullptr, "upgrade-available", false },
    { nullptr, "include-unknown", false },
};

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// How well `value` matches `query`: 0 exact, 1 prefix, 2 substring (all ignoring ASCII case);
// nothing when it does not match (or when `exact` asks for equality).
std::optional<int> match_kind(const std::string& value, const std::string& query, bool exact)
{
    std::string v = lower(value), q = lower(query);
    if (v == q)
        return 0;
    if (exact)
        return std::nullopt;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test that does not scan the rest of the string. An empty query matches here for any
    // non-empty value.
    if (v.rfind(q, 0) == 0)
        return 1;
    if (v.find(q) != std::string::npos)
        return 2;
    return std::nullopt;
}

// package points into the vector given to find, so that vector must stay alive and unchanged while
// hits are in use. A lower rank is a better match, and match is the text for the Match column,
// empty for an id or name hit.
struct Hit {
    const Package* package;
    int rank;
    std::string match;
};

// The query matches the id, the name, the moniker, a tag or a command; the Match column names
// the field only when neither the id nor the name matched. The filters (--id, --name, ...) must
// all match as well.
std::optional<Hit> match_package(const Package& package, const Parsed& options, bool with_tags)
{
    // Only the newest version is matched; older versions' names, tags and commands are not looked
    // at. latest() needs at least one version, which load_catalogue ensures by creating a package
    // only when it has a version to add.
    const PackageVersion& v = package.latest();
    bool exact = options.has("exact");
    // An option that was not given lets everything pass. One that was given follows the same rules
    // as the query, so --id accepts a prefix or a substring unless --exact is present.
    auto filter = [&](const char* key, const std::string& value) {
        return !options.has(key) || match_kind(value, options.get(key), exact).has_value();
    };
    auto any_of = [&](const char* key, const std::vector<std::string>& values) {
        if (!options.has(key))
            return true;
        return std::any_of(values.begin(), values.end(),
            [&](const std::string& x) { return match_kind(x, options.get(key), exact).has_value(); });
    };
    std::string command_filter = options.has("cmd") ? "cmd" : "command";
    if (!filter("id", v.id) || !filter("name", v.name) || !filter("moniker", v.moniker) || !any_of("tag", v.tags)
        || !any_of(command_filter.c_str(), v.commands))
        return std::nullopt;

    // Filters alone give every package the same rank, so the stable sort in find leaves them in
    // catalogue order.
    if (!options.has("query"))
        return Hit { &package, 0, "" };
    const std::string& query = options.values.at("query");
    std::optional<Hit> best;
    auto consider = [&](const std::string& value, int field, const std::string& label) {
        if (auto kind = match_kind(value, query, exact)) {
            // The kind of match weighs more than the field, because field numbers stay below 10.
            // An exact moniker gets 0 * 10 + 2 = 2 and beats an id prefix at 1 * 10 + 0 = 10,
            // while a tag substring comes last at 24. A new field needs a number from 5 to 9 to
            // keep this order.
            int rank = *kind * 10 + field;
            if (!best || rank < best->rank)
                best = Hit { &package, rank, label.empty() ? "" : label + ": " + value };
        }
    };
    consider(v.id, 0, "");
    consider(v.name, 1, "");
    if (!v.moniker.empty())
        consider(v.moniker, 2, "Moniker");
    // search looks at commands and tags too; show passes false, so there a query has to match an
    // id, name or moniker.
    if (with_tags) {
        for (const std::string& command : v.commands)
            consider(command, 3, "Command");
        for (const std::string& tag : v.tags)
            consider(tag, 4, "Tag");
    }
    return best;
}

std::vector<Hit> find(const std::vector<Package>& catalogue, const Parsed& options, bool with_tags)
{
    std::vector<Hit> hits;
    for (const Package& package : catalogue) {
        if (auto hit = match_package(package, options, with_tags))
            hits.push_back(*hit);
    }
    // The sort must be stable: packages of equal rank keep the catalogue's order by id.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.rank < b.rank; });
    return hits;
}

// Options after the command word; a leading positional is the query.
Parsed parse_query(const std::vector<std::string>& args, std::size_t first)
{
    Parsed parsed = parse(args, first, query_options, 1);
    // Moves the positional into "query" so that the commands have a single place to look. Giving
    // both, as in "-q foo bar", is an error and does not let one silently replace the other.
    if (parsed.error.empty() && !parsed.positionals.empty()) {
        if (parsed.has("query"))
            parsed.error = "Found a positional argument when none was expected: '" + parsed.positionals[0] + "'\n";
        else
            parsed.values["query"] = parsed.positionals[0];
    }
    return parsed;
}

Answer argument_error(const std::string& message, const std::string& usage)
{
    return Answer { message + "\nThe following arguments are available:\n  " + usage + "\n", invalid_arguments };
}

// -s names one source; only "winget" exists here. Without -s winget searches all sources and adds
// a Source column.
std::optional<Answer> check_source(const Parsed& options)
{
    // An empty result means the command may go on; otherwise the caller returns the Answer as it
    // is. The name is compared with case, so "Winget" is refused.
    if (!options.has("source") || options.get("source") == "winget")
        return std::nullopt;
    return Answer { "No sources match the given value: " + options.get("source")
            + "\nThe configured sources are:\n  winget\n",
        source_name_does_not_exist };
}

// 0 means no limit, and that is also the result for a missing, non-numeric or too long value: "25"
// gives 25, but "abc" and "10000" give 0. Holding the value to four digits keeps stoul from
// throwing.
std::size_t count_limit(const Parsed& options)
{
    std::string value = options.get("count");
    if (value.empty() || !std::all_of(value.begin(), value.end(), ::isdigit) || value.size() > 4)
        return 0;
    return static_cast<std::size_t>(std::stoul(value));
}

Answer search(const std::vector<std::string>& args, const Environment& env)
{
    Parsed options = parse_query(args, 1);
    if (!options.error.empty())
        return argument_error(options.error, "winget search [[-q] <query>] [<options>]");
    if (auto wrong = check_source(options))
        return *wrong;
    std::vector<Package> catalogue = load_catalogue(env.catalogue);
    std::vector<Hit> hits = find(catalogue, options, true);
    const Texts texts = texts_for(env.language);
    if (hits.empty())
        return Answer { line(texts.no_package), no_applications_found };

    std::size_t limit = count_limit(options);
    bool truncated = limit != 0 && hits.size() > limit;
    if (truncated)
        hits.resize(limit);
    // Checked after the cut to the limit, so the Match column appears only when a row that will be
    // printed has something to put in it. Titles and row cells are pushed under the same two
    // conditions, in the same order, and must stay in step.
    bool with_match = std::any_of(hits.begin(), hits.end(), [](const Hit& h) { return !h.match.empty(); });
    bool with_source = !options.has("source");
    std::vector<std::string> titles { text(texts.name), text(texts.id), text(texts.version) };
    if (with_match)
        titles.push_back(text(texts.match));
    if (with_source)
        titles.push_back(text(texts.source));
    std::vector<std::vector<std::string>> rows;
    for (const Hit& hit : hits) {
        const PackageVersion& v = hit.package->latest();
        std::vector<std::string> row { v.name, v.id, v.version };
        if (with_match)
            row.push_back(hit.match);
        if (with_source)
            row.push_back("winget");
        rows.push_back(std::move(row));
    }
    std::string out = render_table(titles, rows, env.width);
    if (truncated)
        out += "<" + text(texts.truncated) + ">\n";
    return Answer { out, 0 };
}

struct InstalledEntry {
    std::string id;
    std::string version;
    std::string name;
};

// A file that is missing, does not parse or does not hold a sequence reads as nothing installed.
// Items need an id to be kept; version and name may stay empty, and list fills in for them.
std::vector<InstalledEntry> read_installed(const std::filesystem::path& state)
{
    std::vector<InstalledEntry> entries;
    YAML::Node doc;
    try {
        doc = YAML::LoadFile(state.string());
    } catch (const std::exception&) {
        return entries;
    }
    if (!doc.IsSequence())
        return entries;
    for (const YAML::Node& node : doc) {
        // This test has to come first, since looking up a key in a scalar item would throw.
        if (!node.IsMap())
            continue;
        InstalledEntry entry;
        if (node["id"] && node["id"].IsScalar())
            entry.id = node["id"].Scalar();
        if (node["version"] && node["version"].IsScalar())
            entry.version = node["version"].Scalar();
        if (node["name"] && node["name"].IsScalar())
            entry.name = node["name"].Scalar();
        if (!entry.id.empty())
            entries.push_back(std::move(entry));
    }
    return entries;
}

Answer list(const std::vector<std::string>& args, const Environment& env)
{
    Parsed options = parse_query(args, 1);
    if (!options.error.empty())
        return argument_error(options.error, "winget list [[-q] <query>] [<options>]");
    if (auto wrong = check_source(options))
        return *wrong;
    std::vector<Package> catalogue = load_catalogue(env.catalogue);
    std::vector<InstalledEntry> installed = read_installed(env.state);

    std::vector<std::vector<std::string>> rows;
    bool with_available = false;
    for (const InstalledEntry& entry : installed) {
        const Package* package = nullptr;
        for (const Package& p : catalogue) {
            // Ids are compared without regard to case. An entry not in the catalogue is still
            // listed, under its own name or else its id.
            if (lower(p.id) == lower(entry.id))
                package = &p;
        }
        // check_source has let only "winget" through, so naming a source leaves out the entries
        // that the catalogue does not know.
        if (!package && options.has("source"))
            continue;
        std::string name = package ? package->latest().name : (entry.name.empty() ? entry.id : entry.name);
        std::string id = package ? package->id : entry.id;
        std::string version = entry.version.empty() ? "Unknown" : entry.version;
        if (options.has("query")) {
            std::string q = options.get("query");
            if (!match_kind(id, q, options.has("exact")) && !match_kind(name, q, options.has("exact")))
                continue;
        }
        std::string available;
        // An entry without a version is shown as "Unknown" and never offered an upgrade, as there
        // is nothing to compare. For an installed 1.9 and a latest 1.10 the parts 9 and 10 compare
        // as numbers, so 1.10 is offered.
        if (package && !entry.version.empty() && compare_versions(package->latest().version, entry.version) > 0) {
            available = package->latest().version;
            with_available = true;
        }
        // This drops only rows without an upgrade, so with_available can be true only when a row
        // that has one is kept.
        if (options.has("upgrade-available") && available.empty())
            continue;
        rows.push_back({ name, id, version, available, package ? "winget" : "" });
    }
    const Texts texts = texts_for(env.language);
    if (rows.empty())
        return Answer { line(texts.no_installed), no_applications_found };
    std::vector<std::string> titles { text(texts.name), text(texts.id), text(texts.version) };
    if (with_available)
        titles.push_back(text(texts.available));
    titles.push_back(text(texts.source));
    // Rows are built with five cells, the available version at index 3. When no row has one, that
    // cell is removed everywhere so that the rows match the four titles.
    if (!with_available) {
        for (auto& row : rows)
            row.erase(row.begin() + 3);
    }
    return Answer { render_table(titles, rows, env.width), 0 };
}

// `label` carries its own colon (or none, where a translation has none): winget prints the label,
// one blank and the value.
void field(std::string& out, std::string_view label, const std::string& value, const char* indent = "",
    Layout layout = Layout::Current)
{
    // An empty value prints nothing, not even its label, so callers can pass optional fields
    // without testing them.
    if (value.empty())
        return;
    // winget puts a value of several lines under its label, each line indented; older builds
    // printed it as it stands, its later lines at column 0.
    if (value.find('\n') == std::string::npos || layout == Layout::Older) {
        out += std::string(indent) + text(label) + " " + value + "\n";
        return;
    }
    out += std::string(indent) + text(label) + "\n";
    std::istringstream lines(value);
    // getline adds no extra line for a final line break: "a\nb\n" gives two indented lines. A
    // value of one line that ends in a break still takes this path and goes below its label.
    for (std::string line; std::getline(lines, line);)
        out += std::string(indent) + "  " + line + "\n";
}

std::string installer_type_text(const Installer& installer)
{
    // The type inside the archive comes first: a zip that holds a portable program is shown as
    // "portable (zip)". A zip without a nested type is just "zip".
    if (installer.type == "zip" && !installer.nested_type.empty())
        return installer.nested_type + " (zip)";
    return installer.type;
}

// The labels of an installer block: its heading and the four fields both layouts print.
struct InstallerLabels {
    std::string_view heading, type, url, sha256, release_date;
};

void installer_block(std::string& out, const Installer& installer, const InstallerLabels& labels)
{
    out += line(labels.heading);
    field(out, labels.type, installer_type_text(installer), "  ");
    field(out, labels.url, installer.url, "  ");
    field(out, labels.sha256, installer.sha256, "  ");
    field(out, labels.release_date, installer.release_date, "  ");
}

std::string found_line(const Texts& texts, const std::string& name, const std::string& id)
{
    return text(texts.found) + " " + name + " [" + id + "]\n";
}

// The order of the put calls is the order of the printed lines. Both layouts share them; after
// that the older one ends with its installer block, while the current one adds the tags, the
// installer block and the offline line.
std::string report(const PackageVersion& v, const Texts& texts, Layout layout)
{
    std::string out = found_line(texts, v.name, v.id);
    auto put = [&](std::string_view label, const std::string& value) { field(out, label, value, "", layout); };
    put(texts.label_version, v.version);
    put(texts.publisher, v.publisher);
    put(texts.publisher_url, v.publisher_url);
    put(texts.publisher_support_url, v.publisher_support_url);
    put(texts.author, v.author);
    put(texts.moniker, v.moniker);
    put(texts.description, v.description.empty() ? v.short_description : v.description);
    put(texts.homepage, v.homepage);
    put(texts.license, v.license);
    put(texts.license_url, v.license_url);
    put(texts.privacy_url, v.privacy_url);
    put(texts.copyright, v.copyright);
    put(texts.release_notes, v.release_notes);
    put(texts.release_notes_url, v.release_notes_url);
    put(texts.purchase_url, v.purchase_url);
    // Null when the version lists no installers; both layouts then leave the block out.
    const Installer* installer = preferred_installer(v);
    if (layout == Layout::Older) {
        // No tags; the installer block under its older heading and short labels.
        if (installer)
            installer_block(out, *installer,
                { texts.older_installer, texts.older_installer_type, texts.older_installer_url,
                    texts.older_installer_sha256, texts.older_release_date });
        return out;
    }
    if (!v.tags.empty()) {
        out += line(texts.tags);
        for (const std::string& tag : v.tags)
            out += "  " + tag + "\n";
    }
    if (installer) {
        installer_block(out, *installer,
            { texts.installer, texts.installer_type, texts.installer_url, texts.installer_sha256, texts.release_date });
        field(out, texts.offline_distribution, "true", "  ");
    }
    return out;
}

Answer show(const std::vector<std::string>& args, const Environment& env)
{
    Parsed options = parse_query(args, 1);
    if (!options.error.empty())
        return argument_error(options.error, "winget show [[-q] <query>] [<options>]");
    if (auto wrong = check_source(options))
        return *wrong;
    std::vector<Package> catalogue = load_catalogue(env.catalogue);
    std::vector<Hit> hits = find(catalogue, options, false);
    const Texts texts = texts_for(env.language);
    if (hits.size() > 1 && options.has("query")) {
        // An exact id among several hits is the package meant.
        std::vector<Hit> same_id;
        // With the query "Foo.Bar", "Foo.Bar.Beta" is a hit too, as a prefix match. Ids are unique
        // without regard to case in the catalogue, so at most one hit can equal the query, and it
        // replaces the list.
        for (const Hit& hit : hits) {
            if (lower(hit.package->id) == lower(options.get("query")))
                same_id.push_back(hit);
        }
        if (same_id.size() == 1)
            hits = same_id;
    }
    if (hits.empty())
        return Answer { line(texts.no_package), no_applications_found };
    // Still ambiguous, so the candidates are listed and the exit code differs from the one for no
    // match, letting a caller tell the two apart.
    if (hits.size() > 1) {
        std::vector<std::vector<std::string>> rows;
        for (const Hit& hit : hits)
            rows.push_back({ hit.package->latest().name, hit.package->id, "winget" });
        return Answer { line(texts.multiple)
                + render_table({ text(texts.name), text(texts.id), text(texts.source) }, rows, env.width),
            multiple_applications_found };
    }
    const Package& package = *hits.front().package;
    // --versions is handled first, so a --version given along with it has no effect.
    if (options.has("versions")) {
        std::string out = found_line(texts, package.latest().name, package.id);
        std::vector<std::vector<std::string>> rows;
        for (const PackageVersion& v : package.versions)
            rows.push_back({ v.version });
        return Answer { out + render_table({ text(texts.versions_title) }, rows, env.width), 0 };
    }
    const PackageVersion* chosen = &package.latest();
    if (options.has("version")) {
        chosen = nullptr;
        // The version must be the same text: asking for "1.0" does not find "1.0.0", although
        // compare_versions treats them as equal.
        for (const PackageVersion& v : package.versions) {
            if (v.version == options.get("version"))
                chosen = &v;
        }
        if (!chosen)
            return Answer { line(version_not_found_text(texts, options.get("version"))), no_applications_found };
    }
    return Answer { report(*chosen, texts, env.layout), 0 };
}

std::filesystem::path sources_file(const Environment& env) { return env.state.parent_path() / "sources.txt"; }

// Each line holds a name, a tab and a location, split at the first tab; lines without a tab are
// skipped. A file that does not exist gives an empty list, which is the state after a reset.
std::vector<std::pair<std::string, std::string>> read_sources(const Environment& env)
{
    std::vector<std::pair<std::string, std::string>> sources;
    std::ifstream in(sources_file(env));
    for (std::string line; std::getline(in, line);) {
        std::size_t tab = line.find('\t');
        if (tab != std::string::npos)
            sources.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return sources;
}

// args[0] is "source" and args[1] the subcommand, so options are parsed from index 2. For "source
// add -n ustc -a <url>", parse stores ustc under "name" and the address under "arg". A missing
// subcommand falls through to the unrecognized command error.
Answer source(const std::vector<std::string>& args, const Environment& env)
{
    std::string sub = args.size() > 1 ? args[1] : "";
    if (sub == "add") {
        Parsed options = parse(args, 2,
            { { "n", "name", true }, { "a", "arg", true }, { "t", "type", true }, { nullptr, "trust-level", true },
                { nullptr, "accept-source-agreements", false }, { nullptr, "explicit", false },
                { nullptr, "disable-interactivity", false } },
            2);
        if (!options.error.empty())
            return argument_error(options.error, "winget source add [-n] <name> [-a] <arg> [<options>]");
        // The options take precedence over the positional forms, where the first is the name and
        // the second the location.
        std::string name = options.has("name") ? options.get("name")
                                               : (options.positionals.size() > 0 ? options.positionals[0] : "");
        std::string url = options.has("arg") ? options.get("arg")
                                             : (options.positionals.size() > 1 ? options.positionals[1] : "");
        if (name.empty() || url.empty())
            return argument_error("Required argument not provided: 'name' or 'arg'\n",
                "winget source add [-n] <name> [-a] <arg>");
        auto sources = read_sources(env);
        for (const auto& [existing, location] : sources) {
            if (existing == name || name == "winget") {
                return Answer { "A source with the given name already exists and refers to a different location:\n  "
                        + existing + " -> " + location + "\n",
                    source_name_already_exists };
            }
        }
        // Append mode keeps the sources already recorded and creates the file if needed, but not
        // its folder. If the file cannot be opened, the stream is left failed, the write does
        // nothing, and the test below reports it.
        std::ofstream out(sources_file(env), std::ios::app);
        out << name << '\t' << url << '\n';
        if (!out)
            return Answer { "Failed to record the source: " + sources_file(env).string() + "\n", 1 };
        return Answer { "Adding source:\n  " + name + " -> " + url + "\nDone\n", 0 };
    }
    if (sub == "reset") {
        Parsed options = parse(args, 2,
            { { "n", "name", true }, { nullptr, "force", false }, { nullptr, "disable-interactivity", false } }, 1);
        if (!options.error.empty())
            return argument_error(options.error, "winget source reset [[-n] <name>] [<options>]");
        // Without --force nothing is changed; the answer only tells what would be reset, with exit
        // code 0.
        if (!options.has("force")) {
            std::string out = "The following sources will be reset if the --force option is given:\n  winget -> ";
            return Answer { out + default_source_url + "\n", 0 };
        }
        std::error_code ec;
        // Removing the file brings back the built-in state, since "winget" itself is never stored
        // in it. The error_code form does not throw, and a file that is already gone is no error.
        std::filesystem::remove(sources_file(env), ec);
        return Answer { "Resetting all sources...Done\n", 0 };
    }
    if (sub == "list") {
        // The built-in source is put in by hand as the first row; the file adds the rest in the
        // order they were recorded.
        std::vector<std::vector<std::string>> rows { { "winget", default_source_url } };
        for (const auto& [name, url] : read_sources(env))
            rows.push_back({ name, url });
        return Answer { render_table({ "Name", "Argument" }, rows, env.width), 0 };
    }
    return argument_error("Unrecognized command: '" + sub + "'\n", "winget source [<command>] [<options>]");
}

}

// These are the words that run_command sends to search, list and show, aliases included. An alias
// added there has to be added here as well.
bool shows_spinner(const std::vector<std::string>& args)
{
    return !args.empty()
        && (args[0] == "search" || args[0] == "find" || args[0] == "list" || args[0] == "ls" || args[0] == "show"
            || args[0] == "view");
}

// Words are matched exactly and with case. No command at all, like --help, gives the usage text
// with exit code 0, whereas an unknown word gives the same text after an error line and the
// invalid_arguments code.
Answer run_command(const std::vector<std::string>& args, const Environment& env)
{
    const std::string command = args.empty() ? "" : args[0];
    if (command == "search" || command == "find")
        return search(args, env);
    if (command == "list" || command == "ls")
        return list(args, env);
    if (command == "show" || command == "view")
        return show(args, env);
    if (command == "source")
        return source(args, env);
    if (command == "--version" || command == "-v")
        return Answer { "v1.9.25200\n", 0 };
    std::string usage = "Windows Package Manager v1.9.25200\n\n"
                        "usage: winget  [<command>] [<options>]\n\n"
                        "The following commands are available:\n"
                        "  search   Find and show basic info of packages\n"
                        "  list     Display installed packages\n"
                        "  show     Shows information about a package\n"
                        "  source   Manage sources of packages\n";
    if (command.empty() || command == "--help" || command == "-?")
        return Answer { usage, 0 };
    return Answer { "Unrecognized command: '" + command + "'\n" + usage, invalid_arguments };
}

}

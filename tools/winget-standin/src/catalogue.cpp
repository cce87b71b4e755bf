/*
 * Builds the package list from a tree of YAML manifests. load_catalogue parses one file at a time
 * and merges it into a PackageVersion kept per folder, with read_locale and read_installers
 * copying the fields that belong to their manifest type. Once the tree has been walked, the
 * versions are grouped by lower-cased id and sorted with compare_versions, which is what lets
 * latest() simply take the first one. Nothing is cached, so each call reads the tree again.
 */
#include "catalogue.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <system_error>

namespace standin {

namespace {

std::string text(const YAML::Node& node, const char* key)
{
    // An absent key gives an undefined node, and asking such a node for its type throws in
    // yaml-cpp, so the existence test has to come before IsScalar. Nulls, lists and maps also end
    // up as an empty string.
    YAML::Node value = node[key];
    if (!value || !value.IsScalar())
        return {};
    return value.Scalar();
}

std::vector<std::string> texts(const YAML::Node& node, const char* key)
{
    std::vector<std::string> out;
    YAML::Node value = node[key];
    if (value && value.IsSequence()) {
        for (const YAML::Node& item : value) {
            if (item.IsScalar())
                out.push_back(item.Scalar());
        }
    }
    return out;
}

// An absent or empty value leaves the field as it was. This lets several files of one folder add
// to the same record, and lets an installer entry override one default without erasing the others.
void set_if(std::string& field, const YAML::Node& node, const char* key)
{
    std::string value = text(node, key);
    if (!value.empty())
        field = value;
}

void read_locale(PackageVersion& v, const YAML::Node& doc)
{
    set_if(v.name, doc, "PackageName");
    set_if(v.publisher, doc, "Publisher");
    set_if(v.publisher_url, doc, "PublisherUrl");
    set_if(v.publisher_support_url, doc, "PublisherSupportUrl");
    set_if(v.author, doc, "Author");
    set_if(v.moniker, doc, "Moniker");
    set_if(v.short_description, doc, "ShortDescription");
    set_if(v.description, doc, "Description");
    set_if(v.homepage, doc, "PackageUrl");
    set_if(v.license, doc, "License");
    set_if(v.license_url, doc, "LicenseUrl");
    set_if(v.privacy_url, doc, "PrivacyUrl");
    set_if(v.copyright, doc, "Copyright");
    set_if(v.release_notes, doc, "ReleaseNotes");
    set_if(v.release_notes_url, doc, "ReleaseNotesUrl");
    set_if(v.purchase_url, doc, "PurchaseUrl");
    if (auto tags = texts(doc, "Tags"); !tags.empty())
        v.tags = tags;
}

// Top-level values are defaults: each entry of the list starts as a copy of them and overrides
// only what it states. With a top-level Scope of machine, an entry that gives just an architecture
// and a URL still gets machine.
void read_installers(PackageVersion& v, const YAML::Node& doc)
{
    Installer defaults;
    defaults.type = text(doc, "InstallerType");
    defaults.nested_type = text(doc, "NestedInstallerType");
    defaults.scope = text(doc, "Scope");
    defaults.release_date = text(doc, "ReleaseDate");
    for (const std::string& command : texts(doc, "Commands"))
        v.commands.push_back(command);
    YAML::Node list = doc["Installers"];
    if (!list || !list.IsSequence())
        return;
    for (const YAML::Node& node : list) {
        Installer installer = defaults;
        set_if(installer.architecture, node, "Architecture");
        set_if(installer.type, node, "InstallerType");
        set_if(installer.nested_type, node, "NestedInstallerType");
        set_if(installer.scope, node, "Scope");
        set_if(installer.url, node, "InstallerUrl");
        set_if(installer.sha256, node, "InstallerSha256");
        set_if(installer.release_date, node, "ReleaseDate");
        // Commands are kept per version, not per installer, so one named by both an x64 and an x86
        // entry is added once.
        for (const std::string& command : texts(node, "Commands")) {
            if (std::find(v.commands.begin(), v.commands.end(), command) == v.commands.end())
                v.commands.push_back(command);
        }
        v.installers.push_back(std::move(installer));
    }
}

std::string lower(std::string s)
{
    // tolower is undefined for negative values, which a plain char may hold for non-ASCII bytes,
    // hence the cast to unsigned char.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}

int compare_versions(const std::string& a, const std::string& b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        std::size_t ei = std::min(a.find('.', i), a.size());
        std::size_t ej = std::min(b.find('.', j), b.size());
        // A version that has run out of parts supplies 0, so 1.2 and 1.2.0 compare equal.
        std::string pa = i < a.size() ? a.substr(i, ei - i) : "0";
        std::string pb = j < b.size() ? b.substr(j, ej - j) : "0";
        bool na = !pa.empty() && std::all_of(pa.begin(), pa.end(), ::isdigit);
        bool nb = !pb.empty() && std::all_of(pb.begin(), pb.end(), ::isdigit);
        if (na && nb) {
            // With leading zeros gone, the longer number is the greater, and equal lengths can be
            // compared as text. 10 beats 9 by two digits to one, and no integer conversion can
            // overflow. A part of 0 becomes empty, equal to 00.
            pa.erase(0, std::min(pa.find_first_not_of('0'), pa.size()));
            pb.erase(0, std::min(pb.find_first_not_of('0'), pb.size()));
            if (pa.size() != pb.size())
                return pa.size() < pb.size() ? -1 : 1;
        }
        if (int c = pa.compare(pb); c != 0)
            return c < 0 ? -1 : 1;
        i = ei + 1;
        j = ej + 1;
    }
    return 0;
}

// The result points into v.installers and is valid only as long as v is neither destroyed nor
// changed there.
const Installer* preferred_installer(const PackageVersion& v)
{
    for (const char* architecture : { "x64", "neutral", "x86" }) {
        for (const Installer& installer : v.installers) {
            if (installer.architecture == architecture)
                return &installer;
        }
    }
    return v.installers.empty() ? nullptr : &v.installers.front();
}

std::vector<Package> load_catalogue(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    // One folder holds the manifests of one package version (the version, default locale,
    // other locales and installer files, or a single singleton file).
    std::map<fs::path, PackageVersion> by_folder;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& path = it->path();
        if (!it->is_regular_file(ec) || (path.extension() != ".yaml" && path.extension() != ".yml"))
            continue;
        YAML::Node doc;
        try {
            // A file that cannot be read or parsed is dropped alone; the other files of its folder
            // still count.
            doc = YAML::LoadFile(path.string());
        } catch (const std::exception&) {
            continue;
        }
        if (!doc.IsMap())
            continue;
        PackageVersion& v = by_folder[path.parent_path()];
        set_if(v.id, doc, "PackageIdentifier");
        set_if(v.version, doc, "PackageVersion");
        std::string type = text(doc, "ManifestType");
        if (type == "defaultLocale" || type == "singleton")
            read_locale(v, doc);
        if (type == "installer" || type == "singleton")
            read_installers(v, doc);
    }

    std::map<std::string, Package> by_id;
    for (auto& [_, v] : by_folder) {
        if (v.id.empty() || v.version.empty())
            continue;
        if (v.name.empty())
            v.name = v.id;
        // Ids that differ only in case share one package, spelled as in the folder that comes last
        // in path order. The map's key order is also the order of the returned list.
        Package& package = by_id[lower(v.id)];
        package.id = v.id;
        package.versions.push_back(std::move(v));
    }
    std::vector<Package> packages;
    for (auto& [_, package] : by_id) {
        std::sort(package.versions.begin(), package.versions.end(),
            [](const PackageVersion& a, const PackageVersion& b) {
                return compare_versions(a.version, b.version) > 0;
            });
        packages.push_back(std::move(package));
    }
    return packages;
}

}

// The stand-in's package catalogue: winget manifests (YAML, winget's manifest schema 1.x) laid
// out as in the community repository, manifests/<letter>/<publisher>/<package>/<version>/*.yaml.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace standin {

struct Installer {
    std::string architecture;
    std::string type;
    std::string nested_type;
    std::string scope;
    std::string url;
    std::string sha256;
    std::string release_date;
};

// One version of a package with its default locale's texts.
struct PackageVersion {
    std::string id;
    std::string version;
    std::string name;
    std::string publisher;
    std::string publisher_url;
    std::string publisher_support_url;
    std::string author;
    std::string moniker;
    std::string short_description;
    std::string description;
    std::string homepage;
    std::string license;
    std::string license_url;
    std::string privacy_url;
    std::string copyright;
    std::string release_notes;
    std::string release_notes_url;
    std::string purchase_url;
    std::vector<std::string> tags;
    std::vector<std::string> commands;
    std::vector<Installer> installers;
};

struct Package {
    std::string id;
    // Newest first.
    std::vector<PackageVersion> versions;

    const PackageVersion& latest() const { return versions.front(); }
};

// Loads every manifest under `folder`; unreadable or incomplete manifests are skipped. Packages
// come sorted by id (case-insensitive), as winget's index lists them.
std::vector<Package> load_catalogue(const std::filesystem::path& folder);

// winget's version order: dot-separated parts compared numerically where both are numbers, as
// text otherwise. Negative, zero or positive like strcmp.
int compare_versions(const std::string& a, const std::string& b);

// The installer winget would pick on an x64 machine: x64, then neutral, then x86, then the rest,
// first in manifest order; null when the version has none.
const Installer* preferred_installer(const PackageVersion&);

}

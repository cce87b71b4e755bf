// The texts winget prints in the user's display language: table titles, `show` labels and the
// answers without a single package. Each language holds winget's own published translations
// (its winget.resw resources), copied exactly, colons included: a label carries its own colon
// (":", the full-width "：" or, where the translators left it out, none) and winget prints
// label, one blank, value.
//
// A text a translation lacks is printed in English, as winget's resource loader falls back to
// the English resource. The French and traditional Chinese translations used here predate the
// `show` labels, so their reports keep English labels under translated titles and messages.
#pragma once

#include <string>
#include <string_view>

namespace standin {

struct Texts {
    // Table titles.
    std::string_view name, id, version, available, match, source;
    // `show --versions` title.
    std::string_view versions_title;
    // The last line of a search cut by --count, printed inside "<" ">".
    std::string_view truncated;

    std::string_view no_package, no_installed, multiple;
    // "Found": the first word of a report, before "<name> [<id>]".
    std::string_view found;
    // "No version found matching: {0}"; older translations end with a colon and take the
    // version after one blank.
    std::string_view version_not_found;

    // `show` labels, each with its colon.
    std::string_view label_version, publisher, publisher_url, publisher_support_url, author, moniker, description,
        homepage, license, license_url, privacy_url, copyright, release_notes, release_notes_url, purchase_url, tags;
    // The installer block's title and its indented labels.
    std::string_view installer, installer_type, installer_url, installer_sha256, release_date, offline_distribution;
    // The installer block as older winget builds printed it (`HALVORN_WINGET_LAYOUT=older`): its
    // heading and its "Type:", "Download Url:", "SHA256:" and release date labels. Every language
    // has them, French and traditional Chinese included.
    std::string_view older_installer, older_installer_type, older_installer_url, older_installer_sha256,
        older_release_date;
};

// The texts for a language tag as HALVORN_WINGET_LANG gives it: "zh-CN", "ja", "ja-JP",
// "pt_BR", "ko-KR.UTF-8" (case, "_" and an encoding or modifier suffix do not matter). A tag is
// matched on its language; Chinese goes by script or region (Hant, TW, HK and MO are
// traditional, the rest simplified). Empty or unknown tags give English.
Texts texts_for(std::string_view tag);

// "No version found matching" filled in with `version`.
std::string version_not_found_text(const Texts&, const std::string& version);

}

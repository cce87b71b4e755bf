#include "lib/setup.h"

#include "base/os_error.h"
#include "framework/app.h"
#include "lib/extract_embedded_zip.h"
#include "platform/file_io.h"
#include "winget/winget_path.h"

#include <system_error>

extern "C" const unsigned char halvorn_winget_zip[];
extern "C" const unsigned char halvorn_winget_zip_end[];

namespace lib {

std::span<const std::uint8_t> carried_winget_archive()
{
    return { halvorn_winget_zip, static_cast<std::size_t>(halvorn_winget_zip_end - halvorn_winget_zip) };
}

namespace {

// The carried winget's folder in the data folder.
std::filesystem::path winget_folder_in(const std::filesystem::path& app_data_dir) { return app_data_dir / "winget"; }

}

base::Result<std::filesystem::path> unpack_winget(const std::filesystem::path& app_data_dir,
    std::span<const std::uint8_t> archive)
{
    auto folder = winget_folder_in(app_data_dir);
    TRY(platform::file_io::create_folders(folder));
    TRY(extract_embedded_zip(folder, archive));
    return folder / "winget.exe";
}

base::Result<std::filesystem::path> winget_folder(const framework::App& app)
{
    return winget_folder_in(TRY(app.app_data_dir()));
}

base::Result<void> app_setup(framework::App& app)
{
    auto data_dir = TRY(app.app_data_dir());
    auto exe = TRY(unpack_winget(data_dir, carried_winget_archive()));
    // Paths are bytes on Linux; they are kept exactly, so the program can always be started from
    // them (a text with replacement characters would name no file).
    app.manage(winget::WingetPath { exe.string() });
    return {};
}

}

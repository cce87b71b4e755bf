// SHA-256 of a 1 GiB file with the program's hashing against `openssl dgst -sha256` of the same
// file in the same run (target: ratio <= 1.1). Usage: bench_sha256 [size in MiB, default 1024]
#include "formats/sha256.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

double seconds_of(auto&& f)
{
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}

int main(int argc, char** argv)
{
    std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    auto dir = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                   : std::filesystem::temp_directory_path();
    auto file = dir / ("halvorn-sha-bench-" + std::to_string(::getpid()));
    {
        std::ofstream out(file, std::ios::binary);
        std::vector<char> block(1 << 20);
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 2654435761u >> 13);
        for (std::size_t i = 0; i < mib; ++i) {
            block[0] = static_cast<char>(i);
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }

    std::string ours;
    double best_ours = 1e9, best_openssl = 1e9;
    for (int round = 0; round < 3; ++round) {
        best_ours = std::min(best_ours, seconds_of([&] {
            auto d = formats::sha256_file(file);
            ours = d.ok() ? formats::digest_to_hex(*d) : d.error();
        }));
        std::string cmd = "openssl dgst -sha256 -r '" + file.string() + "' > /dev/null";
        best_openssl = std::min(best_openssl, seconds_of([&] { (void)!std::system(cmd.c_str()); }));
    }
    std::filesystem::remove(file);
    std::printf("sha256 of %zu MiB: ours %.3f s, openssl dgst %.3f s, ratio %.2f (target <= 1.1)\n", mib, best_ours,
        best_openssl, best_ours / best_openssl);
    std::printf("digest %s\n", ours.c_str());
}

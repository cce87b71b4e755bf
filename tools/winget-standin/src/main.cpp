// A stand-in for the Windows Package Manager client: answers search, list, show and source
// commands from a folder of winget manifests, with winget's output forms, so the program's
// catalogue features run end to end on a machine without winget.
#include "commands.h"
#include "environment.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

// Copies the file's bytes to the stream unchanged, hence binary mode. False means the file could
// not be opened; an empty file prints nothing and still counts as success.
bool print_file(const std::string& path, std::FILE* stream)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fwrite(content.data(), 1, content.size(), stream);
    std::fflush(stream);
    return true;
}

std::string json_string(const std::string& text)
{
    std::string out = "\"";
    // The loop variable must be unsigned: as a signed char, a UTF-8 byte such as 0xC3 would be
    // negative, pass the `< 0x20` test and be escaped. Bytes from 0x80 up are copied as they are.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Appends one JSON array per run on its own line, so earlier runs stay in the log: the arguments
// `search` and `a"b` become `["search","a\"b"]`.
void log_arguments(const std::string& path, const std::vector<std::string>& args)
{
    std::string line = "[";
    for (std::size_t i = 0; i < args.size(); ++i)
        line += (i ? "," : "") + json_string(args[i]);
    line += "]\n";
    std::ofstream(path, std::ios::app) << line;
}

}

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    standin::Environment env = standin::read_environment();
    if (!env.args_log.empty())
        log_arguments(env.args_log, args);

    // Either replay file alone turns replay on. The spinner and run_command are then skipped,
    // while the argument log and the delay still apply.
    bool replay = !env.replay.empty() || !env.replay_stderr.empty();
    if (!replay && env.spinner && standin::shows_spinner(args)) {
        std::fputs(standin::spinner_text, stdout);
        // Flushed before the sleep, so a reader on a pipe sees the spinner during the delay and
        // not together with the answer.
        std::fflush(stdout);
    }
    if (env.delay_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(env.delay_ms));

    if (replay) {
        if (!env.replay.empty() && !print_file(env.replay, stdout)) {
            std::fprintf(stderr, "cannot read replay file %s\n", env.replay.c_str());
            return 1;
        }
        if (!env.replay_stderr.empty() && !print_file(env.replay_stderr, stderr)) {
            std::fprintf(stderr, "cannot read replay file %s\n", env.replay_stderr.c_str());
            return 1;
        }
        return 0;
    }

    standin::Answer answer = standin::run_command(args, env);
    std::fwrite(answer.out.data(), 1, answer.out.size(), stdout);
    std::fflush(stdout);
    return answer.code;
}

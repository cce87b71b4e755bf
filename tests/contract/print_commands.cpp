// Writes the program's command table as JSON (commands_table.h), or with --check FILE compares it
// with FILE and names every command that differs, with the command that writes the file anew.
#include "commands_table.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    try {
        nlohmann::json table = contract::commands_table();
        std::string text = contract::commands_text(table);
        // The table is built before the arguments are looked at, so two rows under one key end the
        // run with 1 in every mode.
        if (argc == 1) {
            std::cout << text;
            return 0;
        }
        if (argc != 3 || std::string(argv[1]) != "--check") {
            std::cerr << "usage: " << argv[0] << " [--check FILE]\n";
            return 2;
        }
        // Binary keeps line ends as they are, since the comparison below is byte for byte. A file
        // that does not open leaves the text empty and the stream failed, which is reported
        // further down.
        std::ifstream in(argv[2], std::ios::binary);
        std::string committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (committed == text)
            return 0;
        // With exceptions off, malformed text gives a discarded value instead of leaving through
        // the catch below.
        auto parsed = nlohmann::json::parse(committed, nullptr, false);
        std::cerr << argv[2] << " is not the program's command table:\n";
        // An array or a number must stop here: it contains no key, so differences would list every
        // command as missing.
        if (!in || parsed.is_discarded() || !parsed.is_object()) {
            std::cerr << "  it cannot be read as a JSON object\n";
        } else {
            auto lines = contract::differences(parsed, table);
            for (const auto& line : lines)
                std::cerr << "  " << line << "\n";
            // Equal values can still differ as text, for example in indentation or a missing final
            // newline.
            if (lines.empty())
                std::cerr << "  the same commands, written in another layout\n";
        }
        std::cerr << "When the program's table is right, write the file anew (from the top folder):\n"
                  << "  build/tests/halvorn_commands > frontend/src/bridge/commands.json\n"
                  << "and change the front end's calls of each command named above to match.\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "cannot list the commands: " << e.what() << "\n";
        return 1;
    }
}

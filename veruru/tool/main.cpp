// veruru: magic files and XTEA-encrypted files from the command line.
//
//   veruru encode IN OUT                  plaintext to magic form
//   veruru decode IN OUT                  magic form to plaintext; exit 1 when damaged
//   veruru fingerprint [FILE]             MD5 as 32 upper-case hexadecimal digits
//   veruru encrypt (--key HEX | --key-file FILE) IN OUT
//   veruru decrypt (--key HEX | --key-file FILE) IN OUT

#include "veruru/tool/Commands.h"

#include "platform/io/FileManager.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace VeruruTool;

const char Usage[] = "usage: veruru encode IN OUT\n"
                     "       veruru decode IN OUT\n"
                     "       veruru fingerprint [FILE]\n"
                     "       veruru encrypt (--key HEX | --key-file FILE) IN OUT\n"
                     "       veruru decrypt (--key HEX | --key-file FILE) IN OUT\n"
                     "IN or OUT \"-\" is standard input or output. A key is 32 hexadecimal digits;\n"
                     "--key-file keeps it out of the process list, which other users can read.\n";

int usage(const std::string& problem)
{
    std::fprintf(stderr, "veruru: %s\n%s", problem.c_str(), Usage);
    return ExitUsage;
}

// The key text of a key file: its first line, without surrounding blanks.
bool readKeyFile(const std::string& path, std::string& key)
{
    auto& files = platform::FileManager::defaultManager();
    platform::Ref<platform::Data> data = files->contentsAtPath(path, 4096);
    if (!data) {
        std::fprintf(stderr, "veruru: cannot read key file %s: %s\n", path.c_str(), files->lastError().c_str());
        return false;
    }
    std::string text(data->stringView());
    text = text.substr(0, text.find('\n'));
    const size_t first = text.find_first_not_of(" \t\r"), last = text.find_last_not_of(" \t\r");
    key = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // A closed pipe on standard output is a write error, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> args;
    std::string key;
    bool haveKey = false, operandsOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (operandsOnly || arg == "-" || arg.empty() || arg[0] != '-') {
            args.push_back(arg);
            continue;
        }
        if (arg == "--") {
            operandsOnly = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            std::fputs(Usage, stdout);
            return ExitOK;
        }
        if (arg == "--key" || arg == "--key-file") {
            if (i + 1 == argc)
                return usage(arg + " needs a value");
            if (haveKey)
                return usage("only one key may be given");
            haveKey = true;
            if (arg == "--key") {
                key = argv[++i];
                // Blank the key in our argument memory, so it shows in the
                // process list for as short a time as it can.
                std::memset(argv[i], 'x', std::strlen(argv[i]));
            } else if (!readKeyFile(argv[++i], key)) {
                return ExitFailure;
            }
            continue;
        }
        return usage("unknown option " + arg);
    }
    if (args.empty())
        return usage("no command given");

    const std::string command = args[0];
    const size_t operands = args.size() - 1;
    const bool keyed = command == "encrypt" || command == "decrypt";
    if (haveKey && !keyed)
        return usage(command + " takes no key");
    if (command == "encode" || command == "decode" || keyed) {
        if (operands != 2)
            return usage(command + " takes IN and OUT");
        if (keyed && !haveKey)
            return usage(command + " needs --key HEX or --key-file FILE");
        if (keyed && !isKeyText(key))
            return usage("the key must be 32 hexadecimal digits");
        if (command == "encode")
            return encode(args[1], args[2]);
        if (command == "decode")
            return decode(args[1], args[2]);
        return command == "encrypt" ? encrypt(key, args[1], args[2]) : decrypt(key, args[1], args[2]);
    }
    if (command == "fingerprint") {
        if (operands > 1)
            return usage("fingerprint takes at most one FILE");
        return fingerprint(operands ? args[1] : "-");
    }
    return usage("unknown command " + command);
}

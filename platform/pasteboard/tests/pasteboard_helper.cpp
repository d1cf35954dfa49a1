// A second process for the pasteboard tests and benchmarks:
//   write NAME TYPE TEXT      declare [TYPE] and write TEXT
//   stream NAME TYPE          write standard input to TYPE, without declaring
//   hammer NAME ID SECONDS    declare, write and read at random; exit 1 on a
//                             value that is not whole
//   types NAME                print the type list, one a line
// A store failure exits 3.
#include "platform/core/Exception.h"
#include "platform/pasteboard/Pasteboard.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>

using namespace platform;

// A self-checking value: "<type>|<length>|<fill byte>|" then fill bytes.
static std::string checkedValue(const std::string& type, size_t length, char fill)
{
    std::string head = type + "|" + std::to_string(length) + "|" + fill + "|";
    return head + std::string(length, fill);
}

static bool isWhole(const std::string& type, std::string_view v)
{
    std::string prefix = type + "|";
    if (v.substr(0, prefix.size()) != prefix)
        return false;
    v.remove_prefix(prefix.size());
    size_t bar = v.find('|');
    if (bar == std::string_view::npos)
        return false;
    size_t length = std::stoul(std::string(v.substr(0, bar)));
    v.remove_prefix(bar + 1);
    if (v.size() != length + 2 || v[1] != '|')
        return false;
    char fill = v[0];
    return v.substr(2).find_first_not_of(fill) == std::string_view::npos;
}

static int hammer(const String& name, int id, double seconds)
{
    std::mt19937 rng(unsigned(id * 7919 + ::getpid()));
    auto pb = Pasteboard::pasteboardWithName(name);
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long reads = 0;
    while (std::chrono::steady_clock::now() < end) {
        int action = int(rng() % 4);
        if (action == 0) {
            // Type names carry the writer, so a value from another writer's
            // list would show up under the wrong name.
            std::string a = "w" + std::to_string(id) + ".a", b = "w" + std::to_string(id) + ".b";
            pb->declareTypes_owner(*Array::of({ S(a), S(b) }), {});
            for (auto& t : { a, b }) {
                size_t length = rng() % 3 == 0 ? rng() % 300000 : rng() % 64;
                auto v = checkedValue(t, length, char('A' + rng() % 26));
                pb->setData_forType(*Data::withBytes(v), *S(t));
            }
        } else {
            auto types = pb->types();
            for (auto& t : *types) {
                auto type = cast<String>(t);
                if (auto v = pb->dataForType(*type)) {
                    ++reads;
                    if (!isWhole(type->utf8(), v->stringView())) {
                        std::fprintf(stderr, "torn value for %s (%zu bytes)\n", type->utf8().c_str(), v->length());
                        return 1;
                    }
                }
            }
        }
    }
    std::printf("%ld\n", reads);
    return 0;
}

int main(int argc, char** argv)
{
    try {
        std::string cmd = argc > 1 ? argv[1] : "";
        if (cmd == "write" && argc == 5) {
            auto pb = Pasteboard::pasteboardWithName(*S(argv[2]));
            pb->declareTypes_owner(*Array::of({ S(argv[3]) }), {});
            return pb->setString_forType(*S(argv[4]), *S(argv[3])) ? 0 : 1;
        }
        if (cmd == "stream" && argc == 4) {
            auto pb = Pasteboard::pasteboardWithName(*S(argv[2]));
            return pb->writeFromFileDescriptor_forType(0, *S(argv[3])) ? 0 : 1;
        }
        if (cmd == "types" && argc == 3) {
            auto types = Pasteboard::pasteboardWithName(*S(argv[2]))->types();
            for (auto& t : *types)
                std::printf("%s\n", cast<String>(t)->utf8().c_str());
            return 0;
        }
        if (cmd == "hammer" && argc == 5)
            return hammer(*S(argv[2]), std::atoi(argv[3]), std::atof(argv[4]));
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 3;
    }
    std::fprintf(stderr, "usage: pasteboard_helper write|stream|hammer|types ...\n");
    return 2;
}

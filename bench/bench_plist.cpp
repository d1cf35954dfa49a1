// Property lists against libplist 2.2 on the same bytes in the same run:
//   plist.xml.read      our XML reader vs plist_from_xml   (target <= 0.5)
//   plist.binary.read   our binary reader vs plist_from_bin (target <= 0.5)
//   plist.binary.write  our binary writer vs plist_to_bin   (target <= 0.2),
//                       at 5 MB and 13 MB, and how our time grows.
// The list: dictionaries of strings, integers, reals, dates and data.
#include "bench/BenchReport.h"

#include "platform/core/Array.h"
#include "platform/core/Data.h"
#include "platform/core/Date.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Number.h"
#include "platform/core/String.h"
#include "platform/plist/PropertyList.h"

#include <plist/plist.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

// Small dictionaries: a name and, in turn, an integer, a real, a date or a
// few bytes of data (50,000 of them make about 5 MB of XML).
Ref<Object> makeList(int count)
{
    std::vector<Ref<Object>> items;
    items.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        std::vector<Dictionary::Entry> e;
        e.emplace_back(S("name"), S("item " + std::to_string(i)));
        switch (i % 4) {
        case 0: e.emplace_back(S("id"), Number::withLongLong(int64_t(i) * 7919)); break;
        case 1: e.emplace_back(S("score"), Number::withDouble(i * 0.25 + 0.125)); break;
        case 2: e.emplace_back(S("when"), Date::withTimeIntervalSinceReferenceDate(600000000.0 + i)); break;
        default: e.emplace_back(S("blob"), Data::withBytes(std::string_view(reinterpret_cast<const char*>(&i), 4))); break;
        }
        items.push_back(Dictionary::withEntries(std::move(e)));
    }
    return Array::withVector(std::move(items));
}

double best(int runs, const std::function<void()>& fn)
{
    double bestTime = 1e300;
    for (int r = 0; r < runs; ++r) {
        auto t0 = Clock::now();
        fn();
        bestTime = std::min(bestTime, bench::secondsSince(t0));
    }
    return bestTime;
}

Ref<Data> write(const Object& plist, PropertyListFormat format)
{
    PropertyListError error;
    auto data = PropertyListSerialization::dataFromPropertyList(plist, format, &error);
    if (!data) {
        std::fprintf(stderr, "bench_plist: %s\n", error.message.c_str());
        std::exit(1);
    }
    return data;
}

void read(const Data& data)
{
    PropertyListError error;
    if (!PropertyListSerialization::propertyListFromData(data, PropertyListMutability::Immutable, nullptr, &error)) {
        std::fprintf(stderr, "bench_plist: %s\n", error.message.c_str());
        std::exit(1);
    }
}

// Our binary writer and libplist's on one list; the times in seconds.
struct WriteTimes {
    double ours;
    double theirs;
    double megabytes;
};

WriteTimes measureWrite(int count, int theirRuns)
{
    Ref<Object> list = makeList(count);
    auto xml = write(*list, PropertyListFormat::XML);
    plist_t node = nullptr;
    plist_from_xml(reinterpret_cast<const char*>(xml->bytes()), uint32_t(xml->length()), &node);
    WriteTimes t {};
    t.megabytes = double(xml->length()) / 1e6;
    t.ours = best(5, [&] { write(*list, PropertyListFormat::Binary); });
    t.theirs = best(theirRuns, [&] {
        char* bin = nullptr;
        uint32_t length = 0;
        plist_to_bin(node, &bin, &length);
        free(bin);
    });
    plist_free(node);
    return t;
}

} // namespace

int main()
{
    const int count = 50000;
    Ref<Object> list = makeList(count);
    auto xml = write(*list, PropertyListFormat::XML);
    auto bin = write(*list, PropertyListFormat::Binary);
    std::printf("plist: %d dictionaries, %.2f MB as XML, %.2f MB as binary\n", count, xml->length() / 1e6, bin->length() / 1e6);

    if (bench::selected("plist.xml.read")) {
        double ours = best(7, [&] { read(*xml); });
        double theirs = best(5, [&] {
            plist_t node = nullptr;
            plist_from_xml(reinterpret_cast<const char*>(xml->bytes()), uint32_t(xml->length()), &node);
            plist_free(node);
        });
        std::printf("plist.xml.read: ours %.1f ms (%.0f MB/s), libplist %.1f ms (%.0f MB/s)\n", ours * 1e3, xml->length() / 1e6 / ours,
            theirs * 1e3, xml->length() / 1e6 / theirs);
        bench::report("plist.xml.read", ours * 1e3, "ms", theirs * 1e3, ours / theirs, "<=0.5");
    }
    if (bench::selected("plist.binary.read")) {
        double ours = best(7, [&] { read(*bin); });
        double theirs = best(5, [&] {
            plist_t node = nullptr;
            plist_from_bin(reinterpret_cast<const char*>(bin->bytes()), uint32_t(bin->length()), &node);
            plist_free(node);
        });
        std::printf("plist.binary.read: ours %.1f ms, libplist %.1f ms\n", ours * 1e3, theirs * 1e3);
        bench::report("plist.binary.read", ours * 1e3, "ms", theirs * 1e3, ours / theirs, "<=0.5");
    }
    if (bench::selected("plist.binary.write")) {
        WriteTimes small = measureWrite(count, 3);
        // As many dictionaries again as make 13 MB of XML.
        WriteTimes large = measureWrite(int(count * 13e6 / double(xml->length())), 1);
        std::printf("plist.binary.write: %.1f MB ours %.1f ms, libplist %.1f ms; %.1f MB ours %.1f ms, libplist %.1f ms\n", small.megabytes,
            small.ours * 1e3, small.theirs * 1e3, large.megabytes, large.ours * 1e3, large.theirs * 1e3);
        bench::report("plist.binary.write", small.ours * 1e3, "ms", small.theirs * 1e3, small.ours / small.theirs, "<=0.2");
        bench::report("plist.binary.write.13mb", large.ours * 1e3, "ms", large.theirs * 1e3, large.ours / large.theirs, "<=0.2");
        // Linear growth: time per megabyte at 13 MB over that at 5 MB.
        double growth = (large.ours / large.megabytes) / (small.ours / small.megabytes);
        bench::report("plist.binary.write.growth", growth, "x", "<=1.3");
    }
    return 0;
}

// Benchmarks of the ratings job on its own: scanning a file, rewriting it, and the lookups
// that the rewrite (one FindRating per waypoint) and the reply handling (one SetRating per
// rated code) make. Sizes are numbers of waypoints; the files are lean pocket queries, one
// waypoint per cache, so that the cost per waypoint shows rather than the cost per byte,
// which the whole-run benchmark measures on full-size files.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/pocket_query.h"
#include "core/gpx_rewriter.h"
#include "core/messenger.h"
#include "core/waypoint_index.h"
#include "core/waypoint_pool.h"
#include "core/waypoints.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPlacementNone = 2;

class TCountingMessenger : public TMessenger {
public:
    void ShowMessage(const std::string& text, TMessageIcon) override { last = text, ++count; }
    void Report(const TMessage&) override { last.clear(), ++count; }
    int count = 0;
    std::string last;
};

// A folder of generated files that lives as long as the benchmark program.
class TScratchFolder {
public:
    TScratchFolder()
    {
        path_ = fs::temp_directory_path() / ("tavorine-bench-" + std::to_string(::getpid()));
        fs::create_directories(path_);
    }
    ~TScratchFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

struct TPocketQuery {
    fs::path gpx;
    std::vector<std::string> names; // file order
    std::vector<std::pair<std::string, std::string>> ratings;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Each size is generated once per program run.
const TPocketQuery& PocketQuery(int waypoints)
{
    static TScratchFolder folder;
    static std::map<int, TPocketQuery> made;
    auto found = made.find(waypoints);
    if (found != made.end())
        return found->second;

    TPocketQuery query;
    query.gpx = folder.path() / ("pq-" + std::to_string(waypoints) + ".gpx");
    TPocketQueryOptions options;
    options.caches = waypoints;
    options.lean = true;
    std::ofstream gpx(query.gpx, std::ios::binary);
    std::ostringstream ratings, names;
    WritePocketQuery(options, gpx, &ratings, &names);
    gpx.close();
    query.names = Lines(names.str());
    for (const std::string& line : Lines(ratings.str())) {
        const auto comma = line.find(',');
        query.ratings.emplace_back(line.substr(0, comma), line.substr(comma + 1));
    }
    return made.emplace(waypoints, std::move(query)).first->second;
}

void AddAll(TWaypoints& list, const TPocketQuery& query)
{
    for (const std::string& name : query.names)
        list.AddWaypoint(name);
}

// As replies bring them: in list order, newest first, only the codes the service knows.
void RateAll(TWaypoints& list, const TPocketQuery& query)
{
    for (auto entry = query.ratings.rbegin(); entry != query.ratings.rend(); ++entry)
        list.SetRating(entry->first, entry->second);
}

void BM_LoadGpx(benchmark::State& state)
{
    const TPocketQuery& query = PocketQuery(static_cast<int>(state.range(0)));
    TWaypoints list;
    TCountingMessenger messenger;
    for (auto _ : state)
        list.LoadGpx(query.gpx.string(), messenger);
    if (messenger.count || list.GetCount() != static_cast<int>(query.names.size()))
        state.SkipWithError(("LoadGpx did not read the file: " + messenger.last).c_str());
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(query.gpx)));
}

void BM_WriteRatings(benchmark::State& state)
{
    const TPocketQuery& query = PocketQuery(static_cast<int>(state.range(0)));
    TWaypoints list;
    AddAll(list, query);
    RateAll(list, query);
    const fs::path work = fs::path(query.gpx).replace_extension(".work.gpx");
    TCountingMessenger messenger;
    bool replaced = true;
    for (auto _ : state) {
        // As in a run: the scan of this very file before, whose layout spares the rewrite a
        // second reading.
        state.PauseTiming();
        fs::copy_file(query.gpx, work, fs::copy_options::overwrite_existing);
        list.LoadGpx(work.string(), messenger);
        RateAll(list, query);
        state.ResumeTiming();
        replaced
            = list.WriteRatings(work.string(), TPlacement::beginning, fs::temp_directory_path().string(), messenger)
            && replaced;
    }
    if (!replaced || messenger.count)
        state.SkipWithError(("WriteRatings failed: " + messenger.last).c_str());
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(query.gpx)));
    fs::remove(work);
}

// The rewrite's lookups: one FindRating per waypoint name, in file order.
void BM_FindRatingEveryName(benchmark::State& state)
{
    const TPocketQuery& query = PocketQuery(static_cast<int>(state.range(0)));
    TWaypoints list;
    AddAll(list, query);
    RateAll(list, query);
    std::size_t rated = 0;
    for (auto _ : state) {
        rated = 0;
        for (const std::string& name : query.names)
            rated += !list.FindRating(name).empty();
        benchmark::DoNotOptimize(rated);
    }
    state.counters["rated"] = static_cast<double>(rated);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The reply handling's lookups: one SetRating per code that the service rated.
void BM_SetRatingEveryRatedCode(benchmark::State& state)
{
    const TPocketQuery& query = PocketQuery(static_cast<int>(state.range(0)));
    TWaypoints list;
    AddAll(list, query);
    for (auto _ : state)
        RateAll(list, query);
    state.counters["rated"] = list.GetRatedCount();
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(query.ratings.size()));
}

// The same lookups asked of the index alone, as TWaypoints asks them.
void BM_IndexFindEveryName(benchmark::State& state)
{
    const TPocketQuery& query = PocketQuery(static_cast<int>(state.range(0)));
    TWaypointPool nodes;
    TWaypointIndex index(nodes);
    for (const std::string& name : query.names) {
        nodes.Add().name = name;
        index.AddNext();
    }
    for (auto _ : state) {
        std::size_t found = 0;
        for (const std::string& name : query.names)
            found += index.Find(name) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// What every lookup cost without an index: a walk from the head, for comparison.
void BM_WalkEveryName(benchmark::State& state)
{
    const TPocketQuery& query = PocketQuery(static_cast<int>(state.range(0)));
    TWaypoints list;
    AddAll(list, query);
    for (auto _ : state) {
        std::size_t found = 0;
        for (const std::string& name : query.names)
            for (const TWaypoint* node = list.head(); node; node = node->next)
                if (node->name.find(name) != std::string::npos) {
                    ++found;
                    break;
                }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Small blocks live in the heap, large ones (the index's tables, once they grow) in mappings of
// their own; both count.
std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Memory of the index beside that of an index of every distinct substring of every name,
// the obvious alternative. Measured on the heap, so it includes every allocation's overhead.
void BM_IndexMemory(benchmark::State& state)
{
    const TPocketQuery& query = PocketQuery(static_cast<int>(state.range(0)));
    TWaypointPool nodes;
    for (const std::string& name : query.names)
        nodes.Add().name = name;
    std::size_t indexBytes = 0, substringBytes = 0;
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        {
            TWaypointIndex index(nodes);
            for (std::size_t added = 0; added < nodes.size(); ++added)
                index.AddNext();
            indexBytes = HeapInUse() - before;
        }
        {
            std::unordered_map<std::string, TWaypoint*> substrings;
            for (std::size_t number = 0; number < nodes.size(); ++number) {
                TWaypoint& node = nodes[number];
                const std::string_view name = node.name;
                for (std::size_t from = 0; from <= name.size(); ++from)
                    for (std::size_t length = 0; from + length <= name.size(); ++length)
                        substrings[std::string(name.substr(from, length))] = &node;
            }
            substringBytes = HeapInUse() - before;
        }
    }
    state.counters["index_bytes"] = static_cast<double>(indexBytes);
    state.counters["substring_map_bytes"] = static_cast<double>(substringBytes);
    state.counters["node_bytes"] = static_cast<double>(sizeof(TWaypoint));
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)->Arg(10000)->Arg(100000);
}

BENCHMARK(BM_LoadGpx)->Apply(Sizes)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_WriteRatings)->Apply(Sizes)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_FindRatingEveryName)->Apply(Sizes)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_SetRatingEveryRatedCode)->Apply(Sizes)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_IndexFindEveryName)->Apply(Sizes)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_WalkEveryName)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IndexMemory)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();

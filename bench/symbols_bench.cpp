// The car symbol utility on a large SYMBOLS.AUT: each write-back and the
// index rebuild next to the durable copy of the same file (cp to a new file,
// the copy flushed to the disk, renamed over an old copy, the directory
// flushed): the same work for the disk as the durable replace that every
// write-back ends with, so the ratio between the two is what the write-back
// costs beyond moving the file. Each runs at 60,000 and 600,000 records, so
// that the growth shows: ten times the records should take about ten times
// the time.
//
// The file: 80 manufacturers, one of them (the 41st) with a tenth of all
// records as models (60,000 at the larger size, within the 16-bit count of
// a group), the rest shared among the others. Loading that group is timed
// as well.
//
// Loading one group of 60,000 or 120,000 models is also timed with the
// group stored in order and out of order: the last name first and the rest
// ascending, fully reversed, and shuffled. Out of order should cost at most
// about twice the group in order, and grow as it does.
//
// Files go to $BENCH_DIR (default: symbols-bench in the working directory),
// which should lie on the disk to be measured. bench/symbols_vs_cp.sh runs
// this and prints the ratios. StationLock and IndexCheck are what every
// selection does before its work, so that their cost shows beside the
// write-backs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "symbols/data/index.h"
#include "symbols/data/lists.h"
#include "symbols/data/loaders.h"
#include "symbols/data/operation.h"
#include "symbols/data/writeback.h"
#include "symbols/screens/screens.h"
#include "tests/support/script.h"
#include "toolkit/host/settings.h"
#include "toolkit/storage/checksum.h"
#include "toolkit/storage/locks.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/version.h"

extern char** environ;

namespace {

constexpr int kManufacturers = 80;
constexpr int kBigOne = 40;

std::string ManufacturerName(int i) { return "MAKE " + std::to_string(100 + i); }

std::string Record(const std::string& name, const std::string& symbols) {
    std::string out(47, '\0');
    out[0] = char(name.size());
    out.replace(1, name.size(), name);
    out[26] = char(symbols.size());
    out.replace(27, symbols.size(), symbols);
    return out;
}

std::string BuildFile(long records) {
    long big = records / 10;
    long rest = records - kManufacturers - big;
    std::string file;
    file.reserve(size_t(records) * 47);
    const std::string symbols = "123456789-FGHJK12345";
    for (int m = 0; m < kManufacturers; ++m) {
        file += Record(ManufacturerName(m), "");
        long models =
            m == kBigOne ? big : rest / (kManufacturers - 1) + (m < rest % (kManufacturers - 1) ? 1 : 0);
        for (long i = 0; i < models; ++i) file += Record("MODEL " + std::to_string(1000000 + i * 2), symbols);
    }
    return file;
}

// The directory of one file size, made once, with the file's bytes kept to
// put back before each run.
struct Fixture {
    std::string dir;
    std::string bytes;
};

Fixture& FixtureFor(long records) {
    static std::map<long, Fixture> fixtures;
    Fixture& f = fixtures[records];
    if (f.dir.empty()) {
        const char* base = std::getenv("BENCH_DIR");
        f.dir = std::string(base && *base ? base : "symbols-bench") + "/" + std::to_string(records);
        std::filesystem::create_directories(f.dir);
        f.dir = std::filesystem::canonical(f.dir).string();
        f.bytes = BuildFile(records);
    }
    return f;
}

// The file as it was, flushed to the disk, so that a timed run pays for
// its own writes only.
void PutBack(const Fixture& f) {
    std::string path = f.dir + "/SYMBOLS.AUT";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << f.bytes;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0 || fsync(fd) != 0) std::abort();
    close(fd);
    if (chdir(f.dir.c_str()) != 0) std::abort();
}

// SYMBOLS.AUT opened, and the version read kept, as the dispatcher does.
void OpenData(OpenOperation& operation) {
    if (OpenSymbolFile(operation) != kIoOk) std::abort();
}

void Report(benchmark::State& state, const Fixture& f) {
    state.counters["records"] = double(f.bytes.size() / 47);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}

// A loader on the whole file, opened anew each time as a selection opens it.
template <typename Load>
void TimeLoad(benchmark::State& state, Load load) {
    Fixture& f = FixtureFor(state.range(0));
    PutBack(f);
    SymbolList list;
    unsigned count = 0;
    OpenOperation reading(kUnguardedSave);  // read only
    for (auto _ : state) {
        OpenData(reading);
        NewList(list);
        count = load(list);
        CloseFile(symbolFile);
    }
    benchmark::DoNotOptimize(count);
    Report(state, f);
}

void BM_LoadModels(benchmark::State& state) {
    TimeLoad(state, [](SymbolList& list) { return LoadModels(list, ManufacturerName(kBigOne)); });
}

void BM_LoadManufacturers(benchmark::State& state) {
    TimeLoad(state, [](SymbolList& list) { return LoadManufacturers(list); });
}

// One group of `models` models between two small ones, stored in the given
// order. With the last name first, loading by one insert per record would
// walk the list from the head for every later record; reversed and shuffled
// are the other ways a file can stand badly ordered.
enum GroupOrder { InOrder, ZFirst, Reversed, Shuffled };

std::string BuildGroupFile(long models, GroupOrder order) {
    const std::string symbols = "123456789-FGHJK12345";
    std::vector<std::string> names;
    for (long i = 0; i < models; ++i) names.push_back("MODEL " + std::to_string(1000000 + i * 2));
    switch (order) {
    case InOrder: break;
    case ZFirst: names[0] = "ZZZZ"; break;
    case Reversed: std::reverse(names.begin(), names.end()); break;
    case Shuffled: std::shuffle(names.begin(), names.end(), std::mt19937(1)); break;
    }
    std::string file;
    file.reserve(size_t(models + 203) * 47);
    const std::pair<int, const std::vector<std::string>*> groups[] = {
        {0, nullptr}, {kBigOne, &names}, {kManufacturers - 1, nullptr}};
    for (const auto& [m, group] : groups) {
        file += Record(ManufacturerName(m), "");
        if (group)
            for (const std::string& name : *group) file += Record(name, symbols);
        else
            for (int i = 0; i < 100; ++i) file += Record("MODEL " + std::to_string(1000000 + i), symbols);
    }
    return file;
}

// In a directory of its own under $BENCH_DIR ("groups-MODELS/ORDER").
Fixture& GroupFixtureFor(long models, GroupOrder order) {
    static std::map<std::pair<long, int>, Fixture> fixtures;
    Fixture& f = fixtures[{models, int(order)}];
    if (f.dir.empty()) {
        const char* base = std::getenv("BENCH_DIR");
        f.dir = std::string(base && *base ? base : "symbols-bench") + "/groups-" + std::to_string(models) + "/" +
                std::to_string(int(order));
        std::filesystem::create_directories(f.dir);
        f.dir = std::filesystem::canonical(f.dir).string();
        f.bytes = BuildGroupFile(models, order);
    }
    return f;
}

void LoadBigGroup(benchmark::State& state, GroupOrder order) {
    Fixture& f = GroupFixtureFor(state.range(0), order);
    PutBack(f);
    SymbolList list;
    uint16_t count = 0;
    OpenOperation reading(kUnguardedSave);  // read only
    for (auto _ : state) {
        OpenData(reading);
        NewList(list);
        count = LoadModels(list, ManufacturerName(kBigOne));
        CloseFile(symbolFile);
    }
    benchmark::DoNotOptimize(count);
    if (list.head->next->record.name != (order == ZFirst ? "MODEL 1000002" : "MODEL 1000000") ||
        list.tail->record.name !=
            (order == ZFirst ? "ZZZZ" : "MODEL " + std::to_string(999998 + 2 * state.range(0))))
        state.SkipWithError("the group did not load in name order");
    Report(state, f);
}

void BM_LoadModelsInOrder(benchmark::State& state) { LoadBigGroup(state, InOrder); }

template <GroupOrder order>
void BM_LoadModelsWorstOrder(benchmark::State& state) {
    LoadBigGroup(state, order);
}

// The write-backs as the selections run them after their screens: the
// list built as the screen leaves it (not timed), then the write-back.
// IndexAfterMerge is the rebuild that follows the merge of B, which takes
// the index from what the merge wrote; RebuildIndex is selection G, which
// reads the file.
struct WriteBackJob {
    const char* name;
    bool sizeChanges;                      // the result must differ in size from the fixture
    // Both under the operation of the run (RunJobOnce).
    void (*prepare)(OpenOperation& operation, SymbolList& list);
    void (*run)(OpenOperation& operation, SymbolList& list);
};

const WriteBackJob kJobs[] = {
    {"MergeManufacturers", true,
     [](OpenOperation&, SymbolList& list) {
         LoadManufacturers(list);
         InsertSorted(list, {"MAKE 140A", ""});
     },
     [](OpenOperation& operation, SymbolList& list) { MergeManufacturers(operation, list.head->next, 'A'); }},
    {"MergeNewModels", true,
     [](OpenOperation&, SymbolList& list) {
         LoadModels(list, ManufacturerName(kBigOne));
         InsertSorted(list, {"MODEL 1000001", "11111111111111111111"});
     },
     [](OpenOperation& operation, SymbolList& list) {
         MergeNewModels(operation, list.head->next, ManufacturerName(kBigOne));
     }},
    {"RewriteModelsInPlaceDelete", true,
     [](OpenOperation&, SymbolList& list) {
         LoadModels(list, ManufacturerName(kBigOne));
         ToggleMark(list.head->next->next->record.name);
     },
     [](OpenOperation& operation, SymbolList& list) {
         RewriteModelsInPlace(operation, list.head->next, ManufacturerName(kBigOne), 'E');
     }},
    {"RewriteModelsInPlaceEdit", false,
     [](OpenOperation&, SymbolList& list) {
         LoadModels(list, ManufacturerName(kBigOne));
         list.head->next->record.symbols = "99999999999999999999";
     },
     [](OpenOperation& operation, SymbolList& list) {
         RewriteModelsInPlace(operation, list.head->next, ManufacturerName(kBigOne), 'C');
     }},
    {"RebuildIndex", false, [](OpenOperation&, SymbolList&) { CloseFile(symbolFile); },
     [](OpenOperation&, SymbolList&) { RebuildIndex(); }},
    {"IndexAfterMerge", true,
     [](OpenOperation& operation, SymbolList& list) {
         LoadModels(list, ManufacturerName(kBigOne));
         InsertSorted(list, {"MODEL 1000001", "11111111111111111111"});
         MergeNewModels(operation, list.head->next, ManufacturerName(kBigOne));
         if (IsOpen(symbolFile)) CloseFile(symbolFile);
     },
     [](OpenOperation&, SymbolList&) { RebuildIndex(); }},
    // All that selection B does with the files, its screen aside: the
    // check of the index, the manufacturer list, the group, the merge and
    // the index, as RunOperation runs them (the index matching at first).
    {"SelectionAddModels", true,
     [](OpenOperation&, SymbolList&) {
         CloseFile(symbolFile);
         RebuildIndex();
     },
     [](OpenOperation& operation, SymbolList& list) {
         KeepIndexInStep();
         OpenData(operation);
         NewList(list);
         LoadManufacturers(list);
         NewList(list);
         LoadModels(list, ManufacturerName(kBigOne));
         InsertSorted(list, {"MODEL 1000001", "11111111111111111111"});
         MergeNewModels(operation, list.head->next, ManufacturerName(kBigOne));
         if (IsOpen(symbolFile)) CloseFile(symbolFile);
         RebuildIndex();
     }},
};

// The processor time spent so far by this process and the children it has
// waited for (cp), in ms: what a job costs besides waiting for the disk.
double ProcessorMs() {
    auto ms = [](const rusage& u) {
        return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
               (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) / 1e3;
    };
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return ms(self) + ms(children);
}

// The time of one call of `work`: elapsed and processor, in ms.
struct Timing {
    double ms = 0, cpu = 0;
};
template <typename Work>
Timing Time(Work work) {
    double cpu = ProcessorMs();
    auto start = std::chrono::steady_clock::now();
    work();
    Timing t;
    t.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    t.cpu = ProcessorMs() - cpu;
    return t;
}

// One run of a job on the fixture as it was, under the station lock as the
// dispatcher runs it, so that the save records its version beside the lock
// as every save does; false when it did not change the file as it must.
// Only the job itself is timed.
bool RunJobOnce(const WriteBackJob& job, Fixture& f, SymbolList& list, Timing& timing) {
    PutBack(f);
    StationLock lock;
    LockHolder holder;
    if (TryLockDataFile(lock, "SYMBOLS.AUT", holder) != kIoOk) std::abort();
    OpenOperation operation(lock);
    if (ReadSavedVersion(lock, operation.saved) != kIoOk) std::abort();
    operation.saved.read = {f.bytes.size(), SumOf(f.bytes)};
    OpenData(operation);
    // As the selection knows it: the replace checks the contents where the
    // times cannot tell, as here, where the file was written just before.
    operation.read.summed = true;
    operation.read.sum = operation.saved.read.sum;
    NewList(list);
    job.prepare(operation, list);
    timing = Time([&] { job.run(operation, list); });
    if (IsOpen(symbolFile)) CloseFile(symbolFile);
    UnlockDataFile(lock);
    return !job.sizeChanges || std::filesystem::file_size(f.dir + "/SYMBOLS.AUT") != f.bytes.size();
}

template <int kJob>
void BM_WriteBack(benchmark::State& state) {
    Fixture& f = FixtureFor(state.range(0));
    SymbolList list;
    for (auto _ : state) {
        Timing t;
        if (!RunJobOnce(kJobs[kJob], f, list, t)) state.SkipWithError("the file was not rewritten");
        state.SetIterationTime(t.ms / 1000);
    }
    Report(state, f);
}

// What every selection now adds before its work: the station lock taken and
// given up, and the check that the index matches the data file.
void BM_StationLock(benchmark::State& state) {
    Fixture& f = FixtureFor(state.range(0));
    PutBack(f);
    for (auto _ : state) {
        StationLock lock;
        LockHolder holder;
        if (TryLockDataFile(lock, "SYMBOLS.AUT", holder) != kIoOk) std::abort();
        UnlockDataFile(lock);
    }
    Report(state, f);
}

void BM_IndexCheck(benchmark::State& state) {
    Fixture& f = FixtureFor(state.range(0));
    PutBack(f);
    RebuildIndex();
    bool match = false;
    for (auto _ : state) match = IndexMatchesData();
    if (!match) state.SkipWithError("the index does not match");
    Report(state, f);
}

void Spawn(const char* const* argv) {
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        std::abort();
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

void BM_Cp(benchmark::State& state) {
    Fixture& f = FixtureFor(state.range(0));
    PutBack(f);
    const char* argv[] = {"cp", "SYMBOLS.AUT", "COPY.AUT", nullptr};
    for (auto _ : state) {
        state.PauseTiming();
        std::remove("COPY.AUT");
        state.ResumeTiming();
        Spawn(argv);
    }
    std::remove("COPY.AUT");
    Report(state, f);
}

void FlushPath(const char* path, int flags) {
    int fd = open(path, flags);
    if (fd < 0 || fsync(fd) != 0) std::abort();
    close(fd);
}

// What the write-backs are measured against: cp to a new file, the copy
// flushed, renamed over the old copy, and the directory flushed, as a
// careful script would replace a file with a copy.
void DurableCopy() {
    const char* argv[] = {"cp", "SYMBOLS.AUT", "COPY.NEW", nullptr};
    Spawn(argv);
    FlushPath("COPY.NEW", O_RDONLY);
    if (std::rename("COPY.NEW", "COPY.AUT") != 0) std::abort();
    FlushPath(".", O_RDONLY | O_DIRECTORY);
}

void BM_DurableCopy(benchmark::State& state) {
    Fixture& f = FixtureFor(state.range(0));
    PutBack(f);
    const char* argv[] = {"cp", "SYMBOLS.AUT", "COPY.NEW", nullptr};
    Spawn(argv);
    if (std::rename("COPY.NEW", "COPY.AUT") != 0) std::abort();
    FlushPath("COPY.AUT", O_RDONLY);
    for (auto _ : state) DurableCopy();
    std::remove("COPY.AUT");
    Report(state, f);
}

#define SIZES ->Arg(60000)->Arg(600000)->Unit(benchmark::kMillisecond)->UseRealTime()
#define GROUP_SIZES ->Arg(60000)->Arg(120000)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_Cp) SIZES;
BENCHMARK(BM_DurableCopy) SIZES;
BENCHMARK(BM_LoadManufacturers) SIZES;
BENCHMARK(BM_LoadModels) SIZES;
BENCHMARK(BM_LoadModelsInOrder) GROUP_SIZES;
BENCHMARK_TEMPLATE(BM_LoadModelsWorstOrder, ZFirst) GROUP_SIZES;
BENCHMARK_TEMPLATE(BM_LoadModelsWorstOrder, Reversed) GROUP_SIZES;
BENCHMARK_TEMPLATE(BM_LoadModelsWorstOrder, Shuffled) GROUP_SIZES;
#define WRITE_BACK(k) \
    BENCHMARK_TEMPLATE(BM_WriteBack, k)                \
        ->Name(std::string("BM_") + kJobs[k].name)     \
        ->Arg(60000)                                   \
        ->Arg(600000)                                  \
        ->Unit(benchmark::kMillisecond)                \
        ->UseManualTime()
WRITE_BACK(0);
WRITE_BACK(1);
WRITE_BACK(2);
WRITE_BACK(3);
WRITE_BACK(4);
WRITE_BACK(5);
WRITE_BACK(6);
BENCHMARK(BM_StationLock) SIZES;
BENCHMARK(BM_IndexCheck) SIZES;

// --- side by side ------------------------------------------------------------
// `symbols_bench --side-by-side ROUNDS`: each round runs the durable copy and
// every job once at each size (60,000, 300,000 and 600,000 records, the
// middle one to show that twice the records take twice the time), one
// right after the other, so that what else
// the machine does at the time weighs on all of them alike, and the ratio
// of each round is taken within the round. Prints "job,records,round,ms,cpu"
// (cpu: the processor time of this process and of cp, in ms).
void SideBySide(int rounds) {
    const long sizes[] = {60000, 300000, 600000};
    SymbolList list;
    std::printf("job,records,round,ms,cpu\n");
    for (int round = 1; round <= rounds; ++round) {
        for (long records : sizes) {
            Fixture& f = FixtureFor(records);
            PutBack(f);
            {
                const char* argv[] = {"cp", "SYMBOLS.AUT", "COPY.AUT", nullptr};
                Spawn(argv);
                FlushPath("COPY.AUT", O_RDONLY);
            }
            Timing t = Time(DurableCopy);
            std::remove("COPY.AUT");
            std::printf("DurableCopy,%ld,%d,%.3f,%.3f\n", records, round, t.ms, t.cpu);
            for (const WriteBackJob& job : kJobs) {
                if (!RunJobOnce(job, f, list, t)) {
                    std::fprintf(stderr, "%s did not rewrite the file\n", job.name);
                    std::exit(1);
                }
                std::printf("%s,%ld,%d,%.3f,%.3f\n", job.name, records, round, t.ms, t.cpu);
            }
            std::fflush(stdout);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    StartScript({});  // the busy notices draw on the scripted screen
    // The settings as the program reads them: a [history] section with
    // keep = 0 measures the saves without keeping what they replace.
    LoadSettings();
    if (argc == 3 && std::string(argv[1]) == "--side-by-side") {
        SideBySide(std::atoi(argv[2]));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

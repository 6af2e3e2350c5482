// The peak memory of `regtool import` refusing a .reg line whose data is far beyond the
// engine's 1 MiB (a 200 MB line of text, of hex bytes, of a multi_sz list): it may hold the file,
// as every all-or-nothing import reads it whole first, and no more than a few MB beside. The
// baseline is that: the file's size plus the peak of the same refusal of a 4 MB line, the
// tool's own memory, measured in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "process_run.h"

namespace {

using zubrel::bench::ProcessRun;
using zubrel::bench::RunProcess;

constexpr std::size_t kLongLineBytes = std::size_t{200} << 20;
constexpr std::size_t kShortLineBytes = std::size_t{4} << 20;
// A few MB over the baseline, at 200 MB.
constexpr double kBound = 1.03;

enum class Form { Text, Hex, MultiSz };

class TempDir {
  public:
    TempDir() {
        std::string pattern =
            std::filesystem::temp_directory_path() / "zubrel-long-line-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// A file with one value whose line holds about `bytes` bytes of data text.
void WriteLongLine(const std::filesystem::path& file, Form form, std::size_t bytes) {
    std::ofstream out(file, std::ios::binary);
    out << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Long]\r\n\"v\"=";
    const std::string_view piece = form == Form::Hex ? "00," : "a";
    std::string chunk;
    while (chunk.size() < (1 << 20)) {
        chunk += piece;
    }
    out << (form == Form::Text ? "\"" : form == Form::Hex ? "hex:" : "multi_sz:\"");
    for (std::size_t written = 0; written < bytes; written += chunk.size()) {
        out << chunk;
    }
    out << (form == Form::Hex ? "00" : "\"") << "\r\n";
}

// The peak MiB of a refused import of such a file; negative when it was not refused.
double RefusalPeakMiB(const std::filesystem::path& dir, Form form, std::size_t bytes,
                      double* fileMiB) {
    const std::filesystem::path file = dir / "long.reg";
    const std::filesystem::path device = dir / "device.reg.db";
    WriteLongLine(file, form, bytes);
    for (const char* suffix : {"", "-wal", "-shm", "-gen"}) {
        std::filesystem::remove(device.string() + suffix);
    }
    *fileMiB = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
    const ProcessRun init = RunProcess({ZUBREL_REGTOOL_PATH, "-f", device, "init", "--empty"});
    const ProcessRun run = RunProcess({ZUBREL_REGTOOL_PATH, "-f", device, "import", file});
    std::filesystem::remove(file);
    return init.exitCode == 0 && run.exitCode == 1 ? run.peakMiB : -1;
}

void BM_LongLineRefusalPeakMiB_vs_FileMiBPlusTool(benchmark::State& state) {
    const Form form = static_cast<Form>(state.range(0));
    const TempDir dir;
    double figure = 0;
    double baseline = 0;
    double fileMiB = 0;
    for (auto _ : state) {
        double shortMiB = 0;
        const double tool = RefusalPeakMiB(dir.Path(), form, kShortLineBytes, &shortMiB);
        figure = RefusalPeakMiB(dir.Path(), form, kLongLineBytes, &fileMiB);
        if (tool < 0 || figure < 0) {
            state.SkipWithError("regtool import did not refuse the line");
            return;
        }
        baseline = tool - shortMiB + fileMiB;
        state.SetIterationTime(1);
    }
    state.counters["figure"] = figure;
    state.counters["baseline"] = baseline;
    state.counters["ratio"] = figure / baseline;
    state.counters["bound"] = kBound;
    state.counters["file_mib"] = fileMiB;
    state.counters["beyond_file_mib"] = figure - fileMiB;
}
BENCHMARK(BM_LongLineRefusalPeakMiB_vs_FileMiBPlusTool)
    ->ArgName("form")  // 0 text, 1 hex, 2 multi_sz
    ->Arg(static_cast<int>(Form::Text))
    ->Arg(static_cast<int>(Form::Hex))
    ->Arg(static_cast<int>(Form::MultiSz))
    ->UseManualTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

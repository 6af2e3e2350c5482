// Runs the built regtool as a separate process, in a temporary folder of its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace zubrel::tools::testing {

struct RegtoolResult {
    int exitCode = -1;  // -1 when it did not end normally
    std::string out;
    std::string err;
};

class RegtoolRunner {
  public:
    // The device file the runs use through -f.
    std::filesystem::path DeviceFile() const { return m_dir.Path() / "device.reg.db"; }
    // A path in the runner's folder, for input files.
    std::filesystem::path File(const std::string& name) const { return m_dir.Path() / name; }

    // regtool -f DeviceFile() ARGS...
    RegtoolResult Run(const std::vector<std::string>& args) const;
    // regtool ARGS... as given, in the runner's folder, with ZUBREL_REGISTRY set to
    // `registryEnv` or unset, and XDG_DATA_HOME in the runner's folder; stdout goes to
    // `stdoutPath` and stdin comes from `stdinPath` when given.
    RegtoolResult RunRaw(const std::vector<std::string>& args,
                         const std::optional<std::string>& registryEnv,
                         const std::optional<std::string>& stdoutPath = std::nullopt,
                         const std::optional<std::string>& stdinPath = std::nullopt) const;
    // regtool -f DeviceFile() ARGS... with `input` as its standard input (a regular file).
    RegtoolResult RunWithInput(const std::vector<std::string>& args, const std::string& input) const;

  private:
    TempDir m_dir;
};

}  // namespace zubrel::tools::testing

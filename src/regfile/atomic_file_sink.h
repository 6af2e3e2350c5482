// A file written beside its target under a temporary name and renamed over it when complete.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "regfile/byte_sink.h"

namespace zubrel::regfile {

// Until Commit succeeds the target is untouched: a failed or abandoned write leaves neither a
// truncated file nor a lost original, only the target as it was. A file that replaces another
// keeps the other's permission bits; a symbolic link is followed, so the file it names is
// replaced and the link stays.
class AtomicFileSink final : public ByteSink {
  public:
    AtomicFileSink() = default;
    ~AtomicFileSink() override;
    AtomicFileSink(const AtomicFileSink&) = delete;
    AtomicFileSink& operator=(const AtomicFileSink&) = delete;

    // Creates the temporary file beside `target`. Refuses a target that is a directory.
    platform::Status Open(const std::filesystem::path& target);
    platform::Status Write(std::string_view bytes) override;
    // Flushes, syncs and renames over the target.
    platform::Status Commit();

    // Why the last failing call failed, for people ("No space left on device").
    const std::string& Reason() const { return m_reason; }

  private:
    platform::Status Flush();
    platform::Status Fail(int error);
    void Abandon();

    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    int m_fd = -1;
    std::string m_buffer;
    std::size_t m_flushed = 0;  // bytes already handed to the file
    std::string m_reason;
};

}  // namespace zubrel::regfile

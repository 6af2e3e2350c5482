// Where an export goes: any byte output (a file, or a memory buffer for tests).
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"

namespace zubrel::platform::files {

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Appends `bytes`; after a failure the export stops, so a sink need not recover.
    virtual Status Write(std::string_view bytes) = 0;
};

// Keeps everything written, in memory.
class MemorySink final : public ByteSink {
  public:
    Status Write(std::string_view bytes) override {
        m_bytes.append(bytes);
        return ERROR_SUCCESS;
    }
    const std::string& Bytes() const { return m_bytes; }

  private:
    std::string m_bytes;
};

}  // namespace zubrel::platform::files

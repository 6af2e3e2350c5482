// A byte sink over an output stream (stdout), for output that may also go to a file.
#pragma once

#include <ostream>

#include "platform/files/byte_sink.h"

namespace zubrel::regtool {

class StreamSink final : public platform::files::ByteSink {
  public:
    explicit StreamSink(std::ostream& out) : m_out(out) {}

    platform::Status Write(std::string_view bytes) override {
        m_out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return m_out ? platform::ERROR_SUCCESS : platform::ERROR_WRITE_FAULT;
    }
    // Flushes; false when anything written was lost.
    bool Finish() { return static_cast<bool>(m_out.flush()); }

  private:
    std::ostream& m_out;
};

}  // namespace zubrel::regtool

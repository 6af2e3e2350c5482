// How far the resident set's peak grows over a stretch of work, from /proc/self: the peak is
// started again at construction, where the resident set is read too.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace zubrel::bench {

class PeakGrowth {
  public:
    PeakGrowth() {
        std::ofstream("/proc/self/clear_refs") << "5";
        m_before = StatusBytes("VmRSS:");
    }

    // Bytes the peak rose above the resident set at construction.
    std::uint64_t Bytes() const {
        const std::uint64_t peak = StatusBytes("VmHWM:");
        return peak > m_before ? peak - m_before : 0;
    }

  private:
    static std::uint64_t StatusBytes(const char* field) {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind(field, 0) == 0) {
                return std::stoull(line.substr(std::string(field).size())) * 1024;
            }
        }
        return 0;
    }

    std::uint64_t m_before = 0;
};

}  // namespace zubrel::bench

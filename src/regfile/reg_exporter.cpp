// RegExporter: writes a key with its whole subtree, or the whole registry, as a .reg file.
#include "regfile/reg_exporter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/files/file_sink.h"
#include "regfile/reg_text_encoder.h"
#include "registry/limits.h"

namespace zubrel::regfile {
namespace {

using platform::ERROR_SUCCESS;
using platform::Status;
using platform::registry::KeyHandle;

constexpr std::string_view kUtf16Bom = "\xFF\xFE";
constexpr std::u16string_view kVersion5Header = u"Windows Registry Editor Version 5.00\r\n\r\n";
constexpr std::string_view kRegEdit4Header = "REGEDIT4\r\n\r\n";
constexpr std::u16string_view kLineEnd = u"\r\n";
constexpr std::u16string_view kDefaultName = u"Default";

bool IsWide(ExportFormat format) {
    return format == ExportFormat::WinCE || format == ExportFormat::RemoteRegEdit;
}

// Turns the export's text into the flavour's bytes, UTF-16LE units or the device's ANSI code
// page, and hands them to the sink in large pieces. After a failing write every later call
// gives that write's status.
class PieceWriter {
  public:
    // The code page is read once: it names the file's encoding for the whole export.
    PieceWriter(ByteSink& sink, ExportFormat format)
        : m_sink(sink), m_format(format), m_codePage(platform::codepage::AnsiCodePage()) {
        m_out.reserve(kPieceBytes + kPieceBytes / 4);
    }

    ExportFormat Format() const { return m_format; }

    Status Bytes(std::string_view bytes) {
        m_out.append(bytes);
        return Written();
    }

    Status Text(std::u16string_view text) {
        AppendText(text);
        return Written();
    }

    // A value line: the name (quoted and escaped as the flavour wants, or "@" for the default
    // value), the value's text and the line end. The ANSI flavours convert names and strings
    // through the code page; the other values' texts are ASCII, which every code page writes
    // as itself, and come as bytes.
    Status ValueLine(std::u16string_view name, std::uint32_t type,
                     std::span<const std::uint8_t> data) {
        const auto length = static_cast<std::uint32_t>(data.size());
        const bool isDefault = name == kDefaultName;
        // Most names need no escape; they skip EscapeText's copy.
        std::u16string escaped;
        if (!isDefault && m_format != ExportFormat::RegEdit4 &&
            std::any_of(name.begin(), name.end(),
                        [](char16_t unit) { return unit == u'\\' || unit == u'"'; })) {
            escaped = RegTextEncoder::EscapeText(name);
            name = escaped;
        }
        if (IsWide(m_format)) {
            m_text.clear();
            if (isDefault) {
                m_text.append(u"@=");
            } else {
                m_text.append(u"\"").append(name).append(u"\"=");
            }
            RegTextEncoder::AppendValue(m_text, type, data.data(), length, m_format);
            m_text.append(kLineEnd);
            AppendText(m_text);
            return Written();
        }
        if (isDefault) {
            m_out.append("@=");
        } else {
            m_out.push_back('"');
            platform::codepage::AppendWideToAnsi(name, m_codePage, m_out);
            m_out.append("\"=");
        }
        if (!RegTextEncoder::AppendAsciiValue(m_out, type, data.data(), length, m_format)) {
            m_text.clear();
            RegTextEncoder::AppendValue(m_text, type, data.data(), length, m_format);
            platform::codepage::AppendWideToAnsi(m_text, m_codePage, m_out);
        }
        m_out.append("\r\n");
        return Written();
    }

    // Hands everything written so far to the sink.
    Status Flush() {
        if (m_status == ERROR_SUCCESS && !m_out.empty()) {
            m_status = m_sink.Write(m_out);
        }
        m_out.clear();
        return m_status;
    }

  private:
    // Large enough that the sink is called rarely, small enough to stay in the cache.
    static constexpr std::size_t kPieceBytes = 64 * 1024;

    void AppendText(std::u16string_view text) {
        if (!IsWide(m_format)) {
            platform::codepage::AppendWideToAnsi(text, m_codePage, m_out);
        } else if constexpr (std::endian::native == std::endian::little) {
            m_out.append(reinterpret_cast<const char*>(text.data()),
                         text.size() * sizeof(char16_t));
        } else {
            for (const char16_t unit : text) {
                m_out.push_back(static_cast<char>(unit & 0xFF));
                m_out.push_back(static_cast<char>(unit >> 8));
            }
        }
    }

    Status Written() { return m_out.size() >= kPieceBytes ? Flush() : m_status; }

    ByteSink& m_sink;
    ExportFormat m_format;
    unsigned m_codePage;
    Status m_status = ERROR_SUCCESS;
    std::string m_out;
    std::u16string m_text;
};

// The state of one export: the writer, the header text of the key being written, and the
// enumeration buffers, shared by every level since a key's values are written before its
// subkeys are visited.
class KeyWalker {
  public:
    KeyWalker(const registry::RegistryStore& store, PieceWriter& writer)
        : m_store(store), m_writer(writer) {}

    // The key named `name` below `parent`, whose long name and subpath `m_path` holds. A key
    // that does not open is written as its line alone.
    Status Top(KeyHandle parent, std::u16string_view name) {
        registry::ScopedKey key(m_store);
        if (m_store.OpenKey(parent, name, key.Out()) != ERROR_SUCCESS) {
            m_line.assign(u"[").append(m_path).append(u"]\r\n\r\n");
            return m_writer.Text(m_line);
        }
        return Key(key.Get());
    }

    // The open `key` and its subtree; `m_path` holds its long name and subpath.
    Status Key(KeyHandle key) {
        m_line.assign(u"[").append(m_path).append(u"]\r\n");
        if (const Status status = m_writer.Text(m_line); status != ERROR_SUCCESS) {
            return status;
        }
        if (const Status status = Values(key); status != ERROR_SUCCESS) {
            return status;
        }
        if (const Status status = m_writer.Text(kLineEnd); status != ERROR_SUCCESS) {
            return status;
        }
        for (std::uint32_t index = 0;; ++index) {
            // A subkey that was listed must open: one that does not would be lost.
            registry::ScopedKey subkey(m_store);
            std::uint32_t nameUnits = Units(m_name);
            Status status =
                m_store.OpenSubkeyAt(key, index, m_name.data(), &nameUnits, subkey.Out());
            if (status == platform::ERROR_MORE_DATA) {
                m_name.resize(std::size_t{nameUnits} + 1);
                nameUnits = Units(m_name);
                status = m_store.OpenSubkeyAt(key, index, m_name.data(), &nameUnits, subkey.Out());
            }
            if (status == platform::ERROR_NO_MORE_ITEMS) {
                break;
            }
            if (status != ERROR_SUCCESS) {
                return status;
            }
            const std::size_t pathSize = m_path.size();
            m_path.append(u"\\").append(m_name.data(), nameUnits);
            status = Key(subkey.Get());
            m_path.resize(pathSize);
            if (status != ERROR_SUCCESS) {
                return status;
            }
        }
        return ERROR_SUCCESS;
    }

    Status Values(KeyHandle key) {
        return m_store.VisitValues(key, [&](std::u16string_view name, std::uint32_t type,
                                            std::span<const std::uint8_t> data) {
            return m_writer.ValueLine(name, type, data);
        });
    }

    std::u16string& Path() { return m_path; }

  private:
    const registry::RegistryStore& m_store;
    PieceWriter& m_writer;
    std::u16string m_path;
    std::u16string m_line;
    static std::uint32_t Units(const std::vector<char16_t>& buffer) {
        return static_cast<std::uint32_t>(buffer.size());
    }

    // Sized for the usual names and grown for longer ones: every subkey is written whole.
    std::vector<char16_t> m_name = std::vector<char16_t>(registry::kNameCapacity);
};

// The key `root` + `subpath` and its subtree.
Status WriteKey(const registry::RegistryStore& store, PieceWriter& writer, registry::RootKey root,
                std::u16string_view subpath) {
    KeyWalker walker(store, writer);
    walker.Path().assign(registry::RootName(root, registry::RootNameStyle::Long)).append(subpath);
    return walker.Top(registry::RootHandle(root), subpath);
}

// What was written reaches the sink, a failed export's part too; the first failure is returned.
Status Finish(PieceWriter& writer, Status status) {
    const Status flushed = writer.Flush();
    return status != ERROR_SUCCESS ? status : flushed;
}

}  // namespace

ExportResult RegExporter::ExportFile(const std::filesystem::path& fileName, registry::RootKey root,
                                     std::u16string_view subpath, ExportFormat format) const {
    if (!IsExportFormat(format)) {
        return {platform::ERROR_INVALID_PARAMETER, "Unknown export format"};
    }
    // An export aimed at the registry it reads would destroy it.
    platform::files::OutputGuard guard;
    guard.Protect(m_store->DeviceFile(), "the device file", true);
    platform::files::FileSink file;
    if (const Status status = file.Open(fileName, guard); status != ERROR_SUCCESS) {
        return {status, file.Reason(), file.TargetChanged()};
    }
    Status status = Export(file, root, subpath, format);
    if (status == ERROR_SUCCESS) {
        status = file.Commit();
    }
    if (status == ERROR_SUCCESS) {
        return {};
    }
    // A failed read names no errno: the sink then has no reason to give.
    std::string reason = file.Reason();
    if (reason.empty()) {
        reason = "cannot read the registry: " + std::string(platform::StatusText(status));
    }
    return {status, reason, file.TargetChanged()};
}

Status RegExporter::Export(ByteSink& sink, registry::RootKey root, std::u16string_view subpath,
                           ExportFormat format) const {
    if (!IsExportFormat(format)) {
        return platform::ERROR_INVALID_PARAMETER;
    }
    PieceWriter writer(sink, format);
    Status status = ERROR_SUCCESS;
    switch (format) {
        case ExportFormat::WinCE:
            break;
        case ExportFormat::RemoteRegEdit:
            status = writer.Bytes(kUtf16Bom);
            if (status == ERROR_SUCCESS) {
                status = writer.Text(kVersion5Header);
            }
            break;
        case ExportFormat::RegEdit4:
        case ExportFormat::RegEdit5:
            status = writer.Bytes(kRegEdit4Header);
            break;
    }
    if (status == ERROR_SUCCESS) {
        // One snapshot for the whole file: keys deleted meanwhile by another process are still
        // written, keys added are not, and nothing is half seen.
        status = m_store->RunSnapshot([&]() -> Status {
            if (root != registry::RootKey::None) {
                return WriteKey(*m_store, writer, root, subpath);
            }
            for (const registry::RootKey each : registry::kRootKeys) {
                if (const Status rootStatus = WriteKey(*m_store, writer, each, u"");
                    rootStatus != ERROR_SUCCESS) {
                    return rootStatus;
                }
            }
            return ERROR_SUCCESS;
        });
    }
    return Finish(writer, status);
}

Status RegExporter::ExportKey(ByteSink& sink, registry::RootKey root, std::u16string_view subpath,
                              ExportFormat format) const {
    if (!IsExportFormat(format) || root == registry::RootKey::None) {
        return platform::ERROR_INVALID_PARAMETER;
    }
    PieceWriter writer(sink, format);
    const Status status =
        m_store->RunSnapshot([&] { return WriteKey(*m_store, writer, root, subpath); });
    return Finish(writer, status);
}

Status RegExporter::ExportValues(ByteSink& sink, KeyHandle key, ExportFormat format) const {
    if (!IsExportFormat(format)) {
        return platform::ERROR_INVALID_PARAMETER;
    }
    PieceWriter writer(sink, format);
    KeyWalker walker(*m_store, writer);
    const Status status = m_store->RunSnapshot([&]() -> Status { return walker.Values(key); });
    return Finish(writer, status);
}

}  // namespace zubrel::regfile

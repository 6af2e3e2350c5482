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

// Turns text pieces into the flavour's bytes: UTF-16LE units, or the device's ANSI code page.
class PieceWriter {
  public:
    // The code page is read once: it names the file's encoding for the whole export.
    PieceWriter(ByteSink& sink, ExportFormat format)
        : m_sink(sink), m_format(format), m_codePage(platform::codepage::AnsiCodePage()) {}

    ExportFormat Format() const { return m_format; }

    Status Bytes(std::string_view bytes) { return m_sink.Write(bytes); }

    Status Text(std::u16string_view text) {
        if (!IsWide(m_format)) {
            m_bytes.clear();
            platform::codepage::AppendWideToAnsi(text, m_codePage, m_bytes);
            return m_sink.Write(m_bytes);
        }
        if constexpr (std::endian::native == std::endian::little) {
            return m_sink.Write(std::string_view(reinterpret_cast<const char*>(text.data()),
                                                 text.size() * sizeof(char16_t)));
        } else {
            m_bytes.clear();
            for (const char16_t unit : text) {
                m_bytes.push_back(static_cast<char>(unit & 0xFF));
                m_bytes.push_back(static_cast<char>(unit >> 8));
            }
            return m_sink.Write(m_bytes);
        }
    }

    // A value line: its name part, the value's text and the line end, written at once. The
    // ANSI flavours convert the name part and a string's text through the code page; the other
    // values' texts are ASCII, which every code page writes as itself, and come as bytes.
    Status ValueLine(std::u16string_view namePart, std::uint32_t type,
                     std::span<const std::uint8_t> data) {
        const auto length = static_cast<std::uint32_t>(data.size());
        if (IsWide(m_format)) {
            m_text.assign(namePart);
            RegTextEncoder::AppendValue(m_text, type, data.data(), length, m_format);
            m_text.append(kLineEnd);
            return Text(m_text);
        }
        m_bytes.clear();
        platform::codepage::AppendWideToAnsi(namePart, m_codePage, m_bytes);
        if (!RegTextEncoder::AppendAsciiValue(m_bytes, type, data.data(), length, m_format)) {
            m_text.clear();
            RegTextEncoder::AppendValue(m_text, type, data.data(), length, m_format);
            platform::codepage::AppendWideToAnsi(m_text, m_codePage, m_bytes);
        }
        m_bytes.append("\r\n");
        return m_sink.Write(m_bytes);
    }

  private:
    ByteSink& m_sink;
    ExportFormat m_format;
    unsigned m_codePage;
    std::string m_bytes;
    std::u16string m_text;
};

// The state of one export: the writer, the header text of the key being written, and the
// enumeration buffers, shared by every level since a key's values are written before its
// subkeys are visited.
class KeyWalker {
  public:
    KeyWalker(const registry::RegistryStore& store, PieceWriter& writer)
        : m_store(store), m_writer(writer) {}

    // `m_path` holds the key's long name and subpath when called; `parent` and `name` open it.
    // `name` may point into `m_path`, so it is used only before the path changes.
    // A subkey (`enumerated`) that was listed must open: one that does not would be lost.
    Status Key(KeyHandle parent, std::u16string_view name, bool enumerated) {
        registry::ScopedKey key(m_store);
        const Status openStatus = m_store.OpenKey(parent, name, key.Out());
        const bool opened = openStatus == ERROR_SUCCESS;
        if (!opened) {
            key.Release();
            if (enumerated) {
                return openStatus;
            }
        }
        m_line.assign(u"[").append(m_path).append(u"]\r\n");
        if (const Status status = m_writer.Text(m_line); status != ERROR_SUCCESS) {
            return status;
        }
        if (opened) {
            if (const Status status = Values(key.Get()); status != ERROR_SUCCESS) {
                return status;
            }
        }
        if (const Status status = m_writer.Text(kLineEnd); status != ERROR_SUCCESS) {
            return status;
        }
        if (!opened) {
            return ERROR_SUCCESS;
        }
        for (std::uint32_t index = 0;; ++index) {
            std::uint32_t nameUnits = Units(m_name);
            Status status = m_store.EnumSubkey(key.Get(), index, m_name.data(), &nameUnits);
            if (status == platform::ERROR_MORE_DATA) {
                m_name.resize(std::size_t{nameUnits} + 1);
                nameUnits = Units(m_name);
                status = m_store.EnumSubkey(key.Get(), index, m_name.data(), &nameUnits);
            }
            if (status == platform::ERROR_NO_MORE_ITEMS) {
                break;
            }
            if (status != ERROR_SUCCESS) {
                return status;
            }
            const std::size_t pathSize = m_path.size();
            m_path.append(u"\\").append(m_name.data(), nameUnits);
            // The name is read from the path's tail: Key uses it to open the subkey before
            // anything changes the path.
            status = Key(key.Get(), std::u16string_view(m_path).substr(pathSize + 1), true);
            m_path.resize(pathSize);
            if (status != ERROR_SUCCESS) {
                return status;
            }
        }
        return ERROR_SUCCESS;
    }

    Status Values(KeyHandle key) {
        const bool escape = m_writer.Format() != ExportFormat::RegEdit4;
        return m_store.VisitValues(
            key,
            [&](std::u16string_view name, std::uint32_t type,
                std::span<const std::uint8_t> data) -> Status {
                m_line.clear();
                if (name == kDefaultName) {
                    m_line.append(u"@=");
                } else {
                    m_line.push_back(u'"');
                    // Most names need no escape; they skip EscapeText's copy.
                    if (escape && name.find_first_of(u"\\\"") != std::u16string_view::npos) {
                        m_line.append(RegTextEncoder::EscapeText(name));
                    } else {
                        m_line.append(name);
                    }
                    m_line.append(u"\"=");
                }
                return m_writer.ValueLine(m_line, type, data);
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

}  // namespace

ExportResult RegExporter::ExportFile(const std::filesystem::path& fileName, registry::RootKey root,
                                     std::u16string_view subpath, ExportFormat format) const {
    if (!IsExportFormat(format)) {
        return {platform::ERROR_INVALID_PARAMETER, "Unknown export format"};
    }
    platform::files::FileSink file;
    if (const Status status = file.Open(fileName); status != ERROR_SUCCESS) {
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
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // One snapshot for the whole file: keys deleted meanwhile by another process are still
    // written, keys added are not, and nothing is half seen.
    return m_store->RunSnapshot([&]() -> Status {
        if (root != registry::RootKey::None) {
            return ExportKey(sink, root, subpath, format);
        }
        for (const registry::RootKey each : registry::kRootKeys) {
            if (const Status rootStatus = ExportKey(sink, each, u"", format);
                rootStatus != ERROR_SUCCESS) {
                return rootStatus;
            }
        }
        return ERROR_SUCCESS;
    });
}

Status RegExporter::ExportKey(ByteSink& sink, registry::RootKey root, std::u16string_view subpath,
                              ExportFormat format) const {
    if (!IsExportFormat(format) || root == registry::RootKey::None) {
        return platform::ERROR_INVALID_PARAMETER;
    }
    PieceWriter writer(sink, format);
    KeyWalker walker(*m_store, writer);
    walker.Path().assign(registry::RootName(root, registry::RootNameStyle::Long)).append(subpath);
    return m_store->RunSnapshot(
        [&]() -> Status { return walker.Key(registry::RootHandle(root), subpath, false); });
}

Status RegExporter::ExportValues(ByteSink& sink, KeyHandle key, ExportFormat format) const {
    if (!IsExportFormat(format)) {
        return platform::ERROR_INVALID_PARAMETER;
    }
    PieceWriter writer(sink, format);
    KeyWalker walker(*m_store, writer);
    return m_store->RunSnapshot([&]() -> Status { return walker.Values(key); });
}

}  // namespace zubrel::regfile

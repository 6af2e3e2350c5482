// RegExporter: writes a key with its whole subtree, or the whole registry, as a .reg file.
#include "regfile/reg_exporter.h"

#include <cstdint>
#include <span>
#include <vector>

#include "platform/files/file_sink.h"
#include "regfile/reg_writer.h"
#include "registry/limits.h"

namespace zubrel::regfile {
namespace {

using platform::ERROR_SUCCESS;
using platform::Status;
using platform::registry::KeyHandle;

// The state of one export: the writer, the header text of the key being written, and the
// enumeration buffers, shared by every level since a key's values are written before its
// subkeys are visited.
class KeyWalker {
  public:
    KeyWalker(const registry::RegistryStore& store, RegWriter& writer)
        : m_store(store), m_writer(writer) {}

    // The key named `name` below `parent`, whose long name and subpath `m_path` holds. A key
    // that does not open is written as its line alone.
    Status Top(KeyHandle parent, std::u16string_view name) {
        registry::ScopedKey key(m_store);
        if (m_store.OpenKey(parent, name, key.Out()) != ERROR_SUCCESS) {
            const Status status = m_writer.KeyLine(m_path);
            return status != ERROR_SUCCESS ? status : m_writer.BlankLine();
        }
        return Key(key.Get());
    }

    // The open `key` and its subtree; `m_path` holds its long name and subpath.
    Status Key(KeyHandle key) {
        if (const Status status = m_writer.KeyLine(m_path); status != ERROR_SUCCESS) {
            return status;
        }
        if (const Status status = Values(key); status != ERROR_SUCCESS) {
            return status;
        }
        if (const Status status = m_writer.BlankLine(); status != ERROR_SUCCESS) {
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
            return m_writer.ValueLine(m_path, name, type, data);
        });
    }

    std::u16string& Path() { return m_path; }

  private:
    const registry::RegistryStore& m_store;
    RegWriter& m_writer;
    std::u16string m_path;
    static std::uint32_t Units(const std::vector<char16_t>& buffer) {
        return static_cast<std::uint32_t>(buffer.size());
    }

    // Sized for the usual names and grown for longer ones: every subkey is written whole.
    std::vector<char16_t> m_name = std::vector<char16_t>(registry::kNameCapacity);
};

// The key `root` + `subpath` and its subtree.
Status WriteKey(const registry::RegistryStore& store, RegWriter& writer, registry::RootKey root,
                std::u16string_view subpath) {
    KeyWalker walker(store, writer);
    walker.Path().assign(registry::RootName(root, registry::RootNameStyle::Long)).append(subpath);
    return walker.Top(registry::RootHandle(root), subpath);
}

// What was written reaches the sink, a failed export's part too; the first failure is returned.
Status Finish(RegWriter& writer, Status status) {
    const Status flushed = writer.Flush();
    return status != ERROR_SUCCESS ? status : flushed;
}

}  // namespace

ExportResult RegExporter::ExportFile(const std::filesystem::path& fileName, registry::RootKey root,
                                     std::u16string_view subpath, ExportFormat format,
                                     RegForm form) const {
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
    std::string refusal;
    Status status = Export(file, root, subpath, format, form, &refusal);
    if (status == ERROR_SUCCESS) {
        status = file.Commit();
    }
    if (status == ERROR_SUCCESS) {
        return {};
    }
    // A failed read names no errno: the sink then has no reason to give.
    std::string reason = refusal.empty() ? file.Reason() : refusal;
    if (reason.empty()) {
        reason = "cannot read the registry: " + std::string(platform::StatusText(status));
    }
    return {status, reason, file.TargetChanged()};
}

Status RegExporter::Export(ByteSink& sink, registry::RootKey root, std::u16string_view subpath,
                           ExportFormat format, RegForm form, std::string* refusal) const {
    if (!IsExportFormat(format)) {
        return platform::ERROR_INVALID_PARAMETER;
    }
    RegWriter writer(sink, format, form);
    Status status = writer.Begin();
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
    if (refusal != nullptr) {
        *refusal = writer.Reason();
    }
    return Finish(writer, status);
}

Status RegExporter::ExportKey(ByteSink& sink, registry::RootKey root, std::u16string_view subpath,
                              ExportFormat format) const {
    if (!IsExportFormat(format) || root == registry::RootKey::None) {
        return platform::ERROR_INVALID_PARAMETER;
    }
    RegWriter writer(sink, format);
    const Status status =
        m_store->RunSnapshot([&] { return WriteKey(*m_store, writer, root, subpath); });
    return Finish(writer, status);
}

Status RegExporter::ExportValues(ByteSink& sink, KeyHandle key, ExportFormat format) const {
    if (!IsExportFormat(format)) {
        return platform::ERROR_INVALID_PARAMETER;
    }
    RegWriter writer(sink, format);
    KeyWalker walker(*m_store, writer);
    const Status status = m_store->RunSnapshot([&]() -> Status { return walker.Values(key); });
    return Finish(writer, status);
}

}  // namespace zubrel::regfile

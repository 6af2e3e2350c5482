// RegExporter: writes a key with its whole subtree, or the whole registry, as a .reg file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files/byte_sink.h"
#include "platform/status.h"
#include "regfile/export_format.h"
#include "regfile/reg_writer.h"
#include "registry/registry_store.h"
#include "registry/root_key.h"

namespace zubrel::regfile {

using platform::files::ByteSink;

struct ExportResult {
    platform::Status status = platform::ERROR_SUCCESS;
    std::string reason;  // why the file could not be written, for people; empty on success
    // After a failure: the target was changed anyway (written in place or through, part way).
    bool targetChanged = false;
};

class RegExporter {
  public:
    explicit RegExporter(const registry::RegistryStore& store) : m_store(&store) {}

    // Writes the whole file, or says why not. A regular file is replaced only when the new one
    // is complete; one that must keep its inode (hard links, a folder we cannot write) is
    // written in place; a FIFO, a character device or /dev/stdout is written through. The
    // target's way is safe as FileSink makes it; the device file and its side files are refused.
    // `form` Exact writes the flavour so that an import gives every name, type and byte back,
    // refusing (ERROR_INVALID_PARAMETER, the reason naming the item) what the flavour cannot
    // hold.
    ExportResult ExportFile(const std::filesystem::path& fileName, registry::RootKey root,
                            std::u16string_view subpath, ExportFormat format,
                            RegForm form = RegForm::Flavour) const;

    // What ExportFile writes, to any sink: the flavour's beginning, then the key (`root` None:
    // the four roots, `subpath` ignored) depth-first in pre-order, every value and subkey whatever
    // its size, all read from one snapshot of the registry. Stops at the first failing write or
    // read and returns its status. ERROR_INVALID_PARAMETER for a code that names no flavour, or
    // for what the Exact form refuses (the reason in `*refusal`).
    platform::Status Export(ByteSink& sink, registry::RootKey root, std::u16string_view subpath,
                            ExportFormat format, RegForm form = RegForm::Flavour,
                            std::string* refusal = nullptr) const;

    // One key and its subtree; a key that cannot be opened gets its header and blank line only.
    platform::Status ExportKey(ByteSink& sink, registry::RootKey root, std::u16string_view subpath,
                               ExportFormat format) const;

    // The value lines of one open key, in enumeration order.
    platform::Status ExportValues(ByteSink& sink, platform::registry::KeyHandle key,
                                  ExportFormat format) const;

  private:
    const registry::RegistryStore* m_store;
};

}  // namespace zubrel::regfile

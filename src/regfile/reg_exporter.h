// RegExporter: writes a key with its whole subtree, or the whole registry, as a .reg file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "regfile/byte_sink.h"
#include "regfile/export_format.h"
#include "registry/registry_store.h"
#include "registry/root_key.h"

namespace zubrel::regfile {

struct ExportResult {
    platform::Status status = platform::ERROR_SUCCESS;
    std::string reason;  // why the file could not be written, for people; empty on success
};

class RegExporter {
  public:
    explicit RegExporter(const registry::RegistryStore& store) : m_store(&store) {}

    // Writes the whole file, or leaves `fileName` as it was and says why not. The file is
    // written under a temporary name beside it and renamed over it only when complete.
    ExportResult ExportFile(const std::filesystem::path& fileName, registry::RootKey root,
                            std::u16string_view subpath, ExportFormat format) const;

    // What ExportFile writes, to any sink: the flavour's beginning, then the key (`root` None:
    // the four roots, `subpath` ignored) depth-first in pre-order. Stops at the first failing
    // write and returns its status. ERROR_INVALID_PARAMETER for a code that names no flavour.
    platform::Status Export(ByteSink& sink, registry::RootKey root, std::u16string_view subpath,
                            ExportFormat format) const;

    // One key and its subtree; a key that cannot be opened gets its header and blank line only.
    platform::Status ExportKey(ByteSink& sink, registry::RootKey root, std::u16string_view subpath,
                               ExportFormat format) const;

    // The value lines of one open key, in enumeration order, up to the first value that cannot
    // be read whole into the buffers.
    platform::Status ExportValues(ByteSink& sink, platform::registry::KeyHandle key,
                                  ExportFormat format) const;

  private:
    const registry::RegistryStore* m_store;
};

}  // namespace zubrel::regfile

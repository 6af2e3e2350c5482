// RegTree: a parsed .reg file read as the registry its import into an empty one gives, names,
// case, types, bytes and order alike; files it does not model are left to the loader.
#include "regfile/reg_tree.h"

#include <gtest/gtest.h>

#include "generate/generate.h"
#include "platform/files/byte_sink.h"
#include "platform/regload/reg_loader.h"
#include "platform/regload/reg_parser.h"
#include "regfile/reg_exporter.h"
#include "regfile/registry_diff.h"
#include "temp_registry.h"

namespace zubrel::regfile {
namespace {

using platform::ERROR_SUCCESS;
using platform::Status;
using testsupport::TempRegistry;

std::unique_ptr<RegTree> TreeOf(std::string_view text) {
    platform::regload::RegParseResult parsed =
        platform::regload::ParseRegText(text, "tree.reg", {});
    EXPECT_EQ(parsed.error, "");
    return RegTree::Build(parsed.operations);
}

// Every list of a source in order, with the values' types and sizes.
void Dump(const DiffSource& source, DiffSource::Node key, const std::u16string& path,
          std::u16string& out) {
    out += u"[" + path + u"]\n";
    EXPECT_EQ(source.VisitValues(key,
                                 [&](std::u16string_view name, std::uint32_t type,
                                     std::span<const std::uint8_t> data) {
                                     out += std::u16string(name) + u"=" +
                                            std::u16string(1, char16_t(u'0' + type % 40)) +
                                            std::u16string(data.size() % 50, u'.') + u"\n";
                                     return ERROR_SUCCESS;
                                 }),
              ERROR_SUCCESS);
    std::vector<std::u16string> subkeys;
    EXPECT_EQ(source.VisitSubkeys(key,
                                  [&](std::u16string_view name) {
                                      subkeys.emplace_back(name);
                                      return ERROR_SUCCESS;
                                  }),
              ERROR_SUCCESS);
    for (const std::u16string& subkey : subkeys) {
        DiffSource::Node child = 0;
        ASSERT_EQ(source.Open(key, subkey, &child), ERROR_SUCCESS);
        Dump(source, child, path + u"\\" + subkey, out);
        source.Close(child);
    }
}

std::u16string Dump(const DiffSource& source) {
    std::u16string out;
    for (const registry::RootKey root : registry::kRootKeys) {
        Dump(source, source.Root(root),
             std::u16string(registry::RootName(root, registry::RootNameStyle::Long)), out);
    }
    return out;
}

struct Counter final : DiffSink {
    Status KeyRemoved(std::u16string_view, const RemovedSubtree&) override { return ERROR_SUCCESS; }
    Status KeyDiffers(std::u16string_view, KeyChange, std::uint32_t,
                      std::span<const ValueDifference>) override {
        return ERROR_SUCCESS;
    }
    std::string Reason() const override { return {}; }
};

// The tree and the registry the same text imports into: no difference, every list alike.
void ExpectTreeIsTheImport(std::string_view text) {
    const std::unique_ptr<RegTree> tree = TreeOf(text);
    ASSERT_TRUE(tree);
    TempRegistry imported;
    const platform::regload::LoadResult loaded =
        platform::regload::LoadRegText(imported.Device(), text, "tree.reg", {});
    ASSERT_EQ(loaded.status, ERROR_SUCCESS) << loaded.error;
    const StoreDiffSource store(imported.Store());
    Counter counter;
    const DiffResult result = DiffSources(*tree, store, registry::RootKey::None, u"", counter);
    EXPECT_EQ(result.status, ERROR_SUCCESS) << result.reason;
    EXPECT_FALSE(result.differ);
    EXPECT_EQ(Dump(*tree), Dump(store));
}

TEST(RegTreeTest, GeneratedExportIsItsImport) {
    TempRegistry source;
    generate::GenerateParams params;
    params.keys = 400;
    params.values = 2000;
    params.wideKeySubkeys = 20;
    params.fullKeyValues = 40;
    ASSERT_EQ(generate::Generate(source.Device(), platform::registry::kLocalMachineHandle,
                                 u"\\Generated", params),
              ERROR_SUCCESS);
    for (const RegForm form : {RegForm::Flavour, RegForm::Exact}) {
        platform::files::MemorySink sink;
        ASSERT_EQ(
            RegExporter(source.Store())
                .Export(sink, registry::RootKey::None, u"", ExportFormat::RemoteRegEdit, form),
            ERROR_SUCCESS);
        ExpectTreeIsTheImport(sink.Bytes());
    }
}

// Sections named again in another case, values set again, keys named first on a deeper path:
// the first spelling and the first place stay, the last data wins.
TEST(RegTreeTest, RepeatedNamesKeepTheirFirstSpellingAndPlace) {
    ExpectTreeIsTheImport(
        "REGEDIT4\n\n"
        "[HKEY_LOCAL_MACHINE\\A\\Deep\\Er]\n\"x\"=\"1\"\n\n"
        "[HKEY_LOCAL_MACHINE\\B]\n\"one\"=dword:00000001\n\"two\"=\"2\"\n\n"
        "[hkey_local_machine\\a]\n\"v\"=\"first\"\n\n"
        "[HKEY_LOCAL_MACHINE\\b]\n\"ONE\"=hex:01,02\n\"three\"=\"3\"\n\n"
        "[HKEY_LOCAL_MACHINE\\A\\DEEP]\n\"V\"=\"again\"\n\n"
        "[HKEY_LOCAL_MACHINE]\n\"root\"=\"r\"\n\n");
}

// A file that deletes keys or values, or names an item beyond the engine's limits, is left to
// the loader, which runs its lines in turn and tells its errors; the operations stay whole.
TEST(RegTreeTest, WhatItDoesNotModelIsLeftWhole) {
    const std::string tooLong(platform::registry::kEngineMaxNameUnits + 1, 'n');
    for (const std::string& text : {
             std::string("REGEDIT4\n\n[-HKEY_LOCAL_MACHINE\\A]\n\n[HKEY_LOCAL_MACHINE\\B]\n"),
             std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\B]\n\"v\"=-\n"),
             "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" + tooLong + "]\n",
             "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\B]\n\"" + tooLong + "\"=\"x\"\n",
         }) {
        platform::regload::RegParseResult parsed =
            platform::regload::ParseRegText(text, "tree.reg", {});
        ASSERT_EQ(parsed.error, "");
        const std::size_t operations = parsed.operations.size();
        EXPECT_FALSE(RegTree::Build(parsed.operations)) << text.substr(0, 60);
        EXPECT_EQ(parsed.operations.size(), operations);
    }
}

}  // namespace
}  // namespace zubrel::regfile

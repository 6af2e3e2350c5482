// FindAll, and Find Next once its walk has scanned the rows, find what a walk that tests every
// key finds, in the same order with the same early ends: on a generated registry with keys made
// later beside older ones, and on the same file damaged.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "generate/generate.h"
#include "platform/files/utf8.h"
#include "registry/key_location.h"
#include "registry/root_key.h"
#include "search/find_engine.h"
#include "search/find_walk.h"
#include "temp_registry.h"

namespace zubrel::search {
namespace {

using platform::ERROR_SUCCESS;
using platform::Status;
using platform::registry::KeyHandle;
using registry::RootKey;

// The store's read calls and nothing more: a walk over it tests every key, as one did before
// walks could scan.
class UnmarkedStore {
  public:
    // Keeps a reference and owns nothing, so the store must outlive the wrapper and every walk
    // over it.
    explicit UnmarkedStore(const registry::RegistryStore& store) : m_store(store) {}
    // Passes the call on unchanged: the reference walk and the engine read the same data and can
    // differ only in how they go through it.
    Status OpenSubkeyAt(KeyHandle key, std::uint32_t index, char16_t* name,
                        std::uint32_t* nameUnits, KeyHandle* subkey) const {
        return m_store.OpenSubkeyAt(key, index, name, nameUnits, subkey);
    }
    Status VisitValues(KeyHandle key, const platform::registry::ValueVisitor& visit) const {
        return m_store.VisitValues(key, visit);
    }
    Status CloseKey(KeyHandle key) const { return m_store.CloseKey(key); }

  private:
    const registry::RegistryStore& m_store;
};

// Turns a position into text that can be compared and printed: the key's path, followed by the
// value name in quotes if the position is at a value. A match on a key and one on its unnamed
// value stay distinct, since the latter ends in "".
std::string Show(const SearchPosition& position) {
    std::string text =
        platform::files::Utf16ToUtf8(registry::FormatKeyNameText(position.Location()));
    if (position.valueName) {
        text += " \"" + platform::files::Utf16ToUtf8(*position.valueName) + '"';
    }
    return text;
}

// The matches of a search in turn, and the early ends it met.
struct Found {
    std::vector<std::string> matches;
    std::vector<std::string> earlyEnds;
    // Compares both lists element by element, so the same matches in another order count as a
    // difference.
    bool operator==(const Found&) const = default;
};
// googletest calls this when a comparison fails. It prints the number of matches rather than the
// matches, which a dense search would make very long, and lists the early ends in full.
void PrintTo(const Found& found, std::ostream* out) {
    *out << found.matches.size() << " matches, " << found.earlyEnds.size() << " early ends";
    for (const std::string& end : found.earlyEnds) {
        *out << "\n  " << end;
    }
}

struct Search {
    const char* what;
    std::u16string text;
    std::uint32_t flags;
    bool ignoreCase;
    SearchPosition start;
};
void PrintTo(const Search& search, std::ostream* out) {
    *out << search.what;
}

class FindAllTest : public ::testing::TestWithParam<Search> {
  protected:
    // Builds the registry once for the whole suite, because generating 3000 keys and 9000 values
    // for every search would be repeated work. The fixed seed gives the same registry on each run.
    static void SetUpTestSuite() {
        s_file = new testsupport::TempRegistry;
        generate::GenerateParams params;
        params.seed = 11;
        params.keys = 3000;
        params.values = 9000;
        params.depth = 5;
        params.fanOut = 6;
        ASSERT_EQ(
            generate::Generate(s_file->Device(), registry::RootHandle(RootKey::HKEY_LOCAL_MACHINE),
                               u"\\Gen", params),
            ERROR_SUCCESS);
        // Made after the generated keys, below some of them: out of the order of their ids.
        const auto& store = s_file->Store();
        registry::ScopedKey gen(store);
        ASSERT_EQ(
            store.OpenKey(registry::RootHandle(RootKey::HKEY_LOCAL_MACHINE), u"Gen", gen.Out()),
            ERROR_SUCCESS);
        // The new keys go below three subkeys of Gen and not below Gen itself, so the indexes used
        // here keep their meaning while the loop runs.
        for (std::uint32_t index : {0u, 2u, 5u}) {
            char16_t name[256];
            // Set anew in each round: the call takes the room in the buffer and gives back the
            // length of the name, which the next line but one relies on.
            std::uint32_t units = 256;
            ASSERT_EQ(store.EnumSubkey(gen.Get(), index, name, &units), ERROR_SUCCESS);
            const std::u16string late = u"Gen\\" + std::u16string(name, units) + u"\\late needle";
            // The word is in the key's name and in its value's data, so searches limited to either
            // can find these late keys.
            s_file->CreateKey(RootKey::HKEY_LOCAL_MACHINE, late);
            s_file->SetValue(RootKey::HKEY_LOCAL_MACHINE, late, u"v", registry::REG_SZ,
                             testsupport::Utf16(u"a needle in the data"));
        }
        // The first root's values and the last root's: a walk from "My Device" passes every
        // generated key between the two.
        s_file->SetValue(RootKey::HKEY_CLASSES_ROOT, u"", u"Needle", registry::REG_SZ,
                         testsupport::Utf16(u"first"));
        s_file->SetValue(RootKey::HKEY_USERS, u"", u"needle", registry::REG_SZ,
                         testsupport::Utf16(u"last"));
    }
    static void TearDownTestSuite() {
        delete s_file;
        s_file = nullptr;
    }

    static SearchOptions Options(const Search& search) {
        SearchOptions options = SearchOptions::FromFindFlags(search.flags, search.text);
        // Case is not among the find flags, so it is set after the options are built from them.
        options.ignoreCase = search.ignoreCase;
        return options;
    }
    // The handler refers to found, which must therefore outlive the walk or engine that holds it.
    // The kind and index are part of the text, so two different early ends at one key do not look
    // equal.
    static std::function<void(const EarlyEnd&)> Collect(Found& found) {
        return [&found](const EarlyEnd& end) {
            found.earlyEnds.push_back(Show(SearchPosition::AtKey(end.key)) + " kind " +
                                      std::to_string(static_cast<int>(end.kind)) + " index " +
                                      std::to_string(end.index));
        };
    }

    // Gives the expected result: the walk runs over UnmarkedStore and so tests every key.
    static Found Unmarked(const Search& search) {
        Found found;
        const UnmarkedStore store(s_file->Store());
        const SearchOptions options = Options(search);
        const auto onEarlyEnd = Collect(found);
        const MatchReport onMatch = [&](const SearchPosition& match) {
            found.matches.push_back(Show(match));
            // True asks for the next match; the search is to run to its end.
            return true;
        };
        FindWalk<const UnmarkedStore> walk(store, search.start, options, onEarlyEnd, &onMatch);
        // The whole walk runs within one snapshot of the store. What it finds is gathered in
        // found, so the callback has only success to report.
        s_file->Store().RunSnapshot([&] {
            walk.Run();
            return ERROR_SUCCESS;
        });
        return found;
    }
    static Found All(const Search& search) {
        Found found;
        FindEngine engine(s_file->Store());
        engine.SetEarlyEndHandler(Collect(found));
        engine.FindAll(search.start, Options(search), [&](const SearchPosition& match) {
            found.matches.push_back(Show(match));
            return true;
        });
        return found;
    }
    // Find Next again and again from each match, as the window's Find Next does.
    static std::vector<std::string> OneByOne(const Search& search) {
        std::vector<std::string> matches;
        const FindEngine engine(s_file->Store());
        SearchPosition position = search.start;
        // FindNext moves position to the match it found, and the next call goes on from there
        // until it returns false. One engine serves the whole run.
        while (engine.FindNext(position, Options(search))) {
            matches.push_back(Show(position));
        }
        return matches;
    }

    // Shared by all tests of the suite, so a test that changes the file has to restore it before
    // it ends.
    static testsupport::TempRegistry* s_file;
};

testsupport::TempRegistry* FindAllTest::s_file = nullptr;

TEST_P(FindAllTest, FindsWhatAWalkThatTestsEveryKeyFinds) {
    const Found expected = Unmarked(GetParam());
    EXPECT_EQ(All(GetParam()), expected);
    // Only the matches are compared, as OneByOne sets no handler for early ends.
    EXPECT_EQ(OneByOne(GetParam()), expected.matches);
}

TEST_P(FindAllTest, FindsTheSameInADamagedFileAndReportsTheSame) {
    // Taken before the damage, to show further down that the damage changes the result.
    const Found sound = Unmarked(GetParam());
    // Two values of one generated key whose names differ only in case.
    s_file->Close();
    // The store is closed while SQLite edits the file directly, past the store's own rules, and is
    // opened again afterwards.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(s_file->Path().c_str(), &db), SQLITE_OK);
    // Copies the first value of the highest key below 3000 that has any, name included, and raises
    // seq by 1000: a row with seq 3 gets a twin with seq 1003.
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO vals SELECT key, seq + 1000, name, type, data FROM vals"
                           " WHERE key = (SELECT max(key) FROM vals WHERE key < 3000) AND"
                           " seq = (SELECT min(seq) FROM vals WHERE key ="
                           " (SELECT max(key) FROM vals WHERE key < 3000))",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    s_file->Reopen();
    const Found expected = Unmarked(GetParam());
    // These two checks guard the test itself: without an early end and a changed result, the
    // comparison after them would say nothing about damaged files.
    EXPECT_FALSE(expected.earlyEnds.empty());
    EXPECT_NE(expected, sound);
    EXPECT_EQ(All(GetParam()), expected);
    // The file as the other tests find it.
    s_file->Close();
    ASSERT_EQ(sqlite3_open(s_file->Path().c_str(), &db), SQLITE_OK);
    // Takes out the added row by its raised seq, which relies on the sound rows having a seq of
    // 1000 or less.
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM vals WHERE seq > 1000", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    s_file->Reopen();
}

// A default position lies above the roots, so a search from it passes through all of them.
const SearchPosition kMyDevice;
constexpr std::uint32_t kAll = kFindKeys | kFindValues | kFindData;

// The searches differ in where they look, how often they match and where they start. With case
// respected, u"needle" as a whole value name fits the value in HKEY_USERS but not "Needle" in
// HKEY_CLASSES_ROOT; ignoring case, both fit. The last two start at a key and at a value, so that
// a walk beginning in the middle is compared too.
INSTANTIATE_TEST_SUITE_P(
    Searches, FindAllTest,
    ::testing::Values(
        Search{"sparse", u"needle", kAll, false, kMyDevice},
        Search{"sparse in any case", u"NEEDLE", kAll, true, kMyDevice},
        Search{"key names only", u"needle", kFindKeys, false, kMyDevice},
        Search{"data only", u"needle", kFindData, false, kMyDevice},
        Search{"whole value names", u"needle", kFindValues | kFindWholeString, false, kMyDevice},
        Search{"dense", u"e", kAll, false, kMyDevice},
        Search{"from a key", u"needle", kAll, false,
               SearchPosition::AtKey({RootKey::HKEY_LOCAL_MACHINE, u"\\Gen"})},
        Search{"from a value", u"needle", kAll, false,
               SearchPosition::AtValue({RootKey::HKEY_CLASSES_ROOT, u""}, u"Needle")}),
    [](const ::testing::TestParamInfo<Search>& info) {
        std::string name;
        // Test names may hold only letters, digits and underscores, so "from a key" becomes
        // from_a_key.
        for (const char c : std::string_view(info.param.what)) {
            name += c == ' ' ? '_' : c;
        }
        return name;
    });

}  // namespace
}  // namespace zubrel::search

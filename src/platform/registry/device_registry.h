// The device registry engine: one SQLite file plays the Windows CE registry.
//
// The calls follow the Win32 registry functions they stand in for (RegOpenKeyExW and friends):
// buffers with capacities in, lengths out, a Status back. Names compare without regard to case
// (Unicode simple case mapping) and keep the case they were created with.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/function_ref.h"
#include "platform/registry/walk_marks.h"
#include "platform/status.h"

namespace zubrel::platform::registry {

// An opaque key handle. The four predefined roots always exist and are never opened or closed;
// handles given out by OpenKey/CreateKey are never reused within a process.
enum class KeyHandle : std::uint32_t {};

inline constexpr KeyHandle kClassesRootHandle{0x80000000u};
inline constexpr KeyHandle kCurrentUserHandle{0x80000001u};
inline constexpr KeyHandle kLocalMachineHandle{0x80000002u};
inline constexpr KeyHandle kUsersHandle{0x80000003u};
inline constexpr KeyHandle kNullHandle{0};

inline constexpr std::uint32_t REG_CREATED_NEW_KEY = 1;
inline constexpr std::uint32_t REG_OPENED_EXISTING_KEY = 2;

// Limits of the engine itself; beyond them a call fails with ERROR_INVALID_PARAMETER.
inline constexpr std::uint32_t kEngineMaxNameUnits = 16383;
inline constexpr std::uint32_t kEngineMaxClassUnits = 16383;
inline constexpr std::uint32_t kEngineMaxDataBytes = 1024 * 1024;
inline constexpr std::uint32_t kEngineMaxDepth = 512;

// What of a value is beyond those limits, as "the data is 2000000 bytes, more than the 1048576
// a value can hold"; empty when the name and data fit.
std::string ValueLimitText(std::u16string_view name, std::size_t dataBytes);
// The same for a key path below a root: a name too long or a path too deep; empty when it fits.
std::string KeyLimitText(std::u16string_view subpath);
// A key path for a message: whole up to 260 characters, else its start and end around "…".
std::u16string ShortenedPath(std::u16string_view path);

// Counts of a key, as RegQueryInfoKeyW gives them. Lengths are in units without the NUL,
// data in bytes.
struct KeyInfo {
    std::uint32_t subKeys = 0;
    std::uint32_t maxSubKeyLen = 0;
    std::uint32_t maxClassLen = 0;
    std::uint32_t values = 0;
    std::uint32_t maxValueNameLen = 0;
    std::uint32_t maxValueLen = 0;
};

// Receives one value of a key; the views are valid until it returns or calls the registry.
// Anything but ERROR_SUCCESS stops the visit and is returned by it.
// It is called for every value of a walk, so it is passed by reference, not copied.
using ValueVisitor = FunctionRef<Status(std::u16string_view name, std::uint32_t type,
                                        std::span<const std::uint8_t> data)>;

// What an opener does with the registry file.
enum class FileAccess {
    // Reads a file that exists, and changes nothing: no file is made beside it that was not
    // there, and a log that a writer left (it died) is read but not folded into the file, which
    // the next writer does. Changing calls fail with ERROR_WRITE_PROTECT.
    Read,
    // Reads and changes a file that exists.
    Change,
    // Reads and changes the file, made first when missing.
    Create,
};

class DeviceRegistry {
  public:
    struct OpenResult {
        std::unique_ptr<DeviceRegistry> registry;  // null on failure
        Status status = ERROR_SUCCESS;
        std::string message;  // why the file was refused, for people
    };

    // Opens the registry file at `path`, made with an empty registry (the four roots, nothing
    // else) when missing and `access` is Create. A file that is not a device registry, or of a
    // newer schema version, is refused and left untouched; so is a file of several hard links
    // (each name would keep a log of its own) and one whose log, log index or journal is a
    // symbolic link. A symbolic link to the file is followed. Beside the file the engine keeps
    // its name + "-gen", a change counter that lets every process using the file notice the
    // others' changes without reading the file; it may be deleted while no process has the
    // registry open.
    static OpenResult Open(const std::string& path, FileAccess access = FileAccess::Create);

    ~DeviceRegistry();
    DeviceRegistry(const DeviceRegistry&) = delete;
    DeviceRegistry& operator=(const DeviceRegistry&) = delete;

    const std::string& Path() const;

    // `subpath`: components are the non-empty pieces between backslashes; "" opens `parent`
    // itself (a new handle to it).
    Status OpenKey(KeyHandle parent, std::u16string_view subpath, KeyHandle* key);
    // Creates the missing keys along `subpath`; `keyClass` applies to a newly created last key.
    // `disposition` (may be null) receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
    Status CreateKey(KeyHandle parent, std::u16string_view subpath, std::u16string_view keyClass,
                     KeyHandle* key, std::uint32_t* disposition);
    Status CloseKey(KeyHandle key);

    // `nameUnits`: in, the capacity of `name` in units including the NUL; out, the length
    // without it. ERROR_MORE_DATA when the name (or the class, when `keyClass` is given with
    // `classUnits`) does not fit; then nothing is copied and the counts give the lengths needed
    // (without the NUL). ERROR_NO_MORE_ITEMS past the last index. Index 0 is the newest item.
    Status EnumKey(KeyHandle key, std::uint32_t index, char16_t* name, std::uint32_t* nameUnits,
                   char16_t* keyClass, std::uint32_t* classUnits);
    // Opens the subkey EnumKey numbers `index` and gives its name as EnumKey does (without the
    // class), in one call: the name always belongs to the key opened, and a walk opens each key
    // without looking its name up. On ERROR_MORE_DATA nothing is opened.
    Status OpenKeyAt(KeyHandle key, std::uint32_t index, char16_t* name, std::uint32_t* nameUnits,
                     KeyHandle* subkey);
    // `type`, `data` and `dataBytes` may each be null. With `data`, `*dataBytes` is its capacity
    // in, the size out; a value larger than the capacity gives ERROR_MORE_DATA (and the needed
    // size, and no name or data is copied). Without `data`, `*dataBytes` receives the size.
    Status EnumValue(KeyHandle key, std::uint32_t index, char16_t* name, std::uint32_t* nameUnits,
                     std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataBytes);
    // Hands every value of `key` to `visit`, newest first as EnumValue numbers them, each whole
    // whatever its size. Values the engine does not hold yet are read straight from the file and
    // not kept, so a walk over the whole registry costs no memory per value. Outside a snapshot
    // or batch the visit runs as one snapshot. `visit` may read the registry but not change it
    // (changing calls and a nested visit fail with ERROR_INVALID_PARAMETER).
    Status VisitValues(KeyHandle key, const ValueVisitor& visit);
    // `keyClass`/`classUnits` and `info` may be null.
    Status QueryInfoKey(KeyHandle key, char16_t* keyClass, std::uint32_t* classUnits,
                        KeyInfo* info);
    // Outputs as for EnumValue; with no outputs at all it is an existence test.
    Status QueryValue(KeyHandle key, std::u16string_view name, std::uint32_t* type,
                      std::uint8_t* data, std::uint32_t* dataBytes);
    // Creates the value or replaces its type and data; a replaced value keeps its index.
    Status SetValue(KeyHandle key, std::u16string_view name, std::uint32_t type,
                    const std::uint8_t* data, std::uint32_t dataBytes);
    // Removes the key at `subpath` under `parent` with its whole subtree, in one transaction.
    // A root itself cannot be deleted (ERROR_ACCESS_DENIED).
    Status DeleteKey(KeyHandle parent, std::u16string_view subpath);
    Status DeleteValue(KeyHandle key, std::u16string_view name);

    // Runs `body` as one transaction: every change it makes lands together when it returns
    // ERROR_SUCCESS, and none lands otherwise (the body's status is returned). Used by the
    // .reg loader, which must be all or nothing. Calls may not nest, nor start inside a snapshot.
    Status RunBatch(const std::function<Status()>& body);
    // Runs `body` inside one read transaction: every read it makes sees the file as it was when
    // the snapshot began, whatever other processes change meanwhile. Changing calls inside it
    // fail with ERROR_INVALID_PARAMETER. Inside a batch, or nested, it just runs `body`.
    Status RunSnapshot(const std::function<Status()>& body);

    // The row id of the key `key` is open on: the same for as long as the key exists, and never
    // another key's. The roots are 1 to 4.
    Status KeyId(KeyHandle key, std::int64_t* id);
    // For a walk that tests every key name below the roots and every value: one pass over the
    // file's rows in the order they are stored, `tests` given each key's name and each value,
    // none of them kept. `marks` then names the keys the walk has to go into and those whose
    // values it has to visit; it finds nothing anywhere else. ERROR_MORE_DATA when more than
    // `limit` keys would be marked, or when the engine holds every key and the values of most
    // in memory (a walk is sooner then, and nothing is read); ERROR_BADDB when the walk would
    // meet a damaged row or two names of one key that differ only in case, which it reports
    // itself; storage failures as they come. Only inside a snapshot, whose state the marks hold
    // for (ERROR_INVALID_PARAMETER elsewhere).
    Status ScanForWalk(const WalkTests& tests, std::size_t limit, WalkMarks* marks);
    // At least as many as the keys the file holds, as the last read of the file counted them.
    std::uint64_t KeyCountBound() const;

    // Writes a copy of the whole registry file, as one state of it, to `path`, which must not
    // exist yet; the copy opens as a registry of its own. Not inside a batch or a snapshot
    // (ERROR_INVALID_PARAMETER).
    Status SaveCopy(const std::string& path);

  private:
    struct Impl;
    explicit DeviceRegistry(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace zubrel::platform::registry

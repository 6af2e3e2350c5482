// Value data: UTF-16LE text, 32-bit words, the byte text, and opening a KeyLocation.
#include "registry/value_data.h"

#include "registry/root_key.h"

namespace zubrel::registry {

// Converts value data between raw bytes and text or words, opens the key of a location and reads a
// value in full. Both text decoders go through UnitCount and UnitAt, so they treat an odd final
// byte alike: the bytes 41 00 42 give the two units 0x0041 and 0x0042. TextBytes is built on
// AppendTextBytes, so both end a text in the same way. Nothing is kept between calls.
std::u16string UnitsOf(std::span<const std::uint8_t> data) {
    std::u16string units(UnitCount(data), u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = UnitAt(data, i);
    }
    return units;
}

// Stops at the first NUL, so of a REG_MULTI_SZ list it gives only the first string; UnitsOf keeps
// them all.
std::u16string TextOf(std::span<const std::uint8_t> data) {
    std::u16string text;
    const std::size_t units = UnitCount(data);
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t unit = UnitAt(data, i);
        if (unit == u'\0') {
            break;
        }
        text.push_back(unit);
    }
    return text;
}

std::vector<std::uint8_t> TextBytes(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    AppendTextBytes(bytes, text);
    return bytes;
}

void AppendTextBytes(std::vector<std::uint8_t>& bytes, std::u16string_view text) {
    platform::AppendUtf16Le(bytes, text);
    // Two zero bytes make one UTF-16 NUL. "ab" becomes 61 00 62 00 00 00, and an empty text adds
    // just the NUL, which is what closes a REG_MULTI_SZ list.
    bytes.push_back(0);
    bytes.push_back(0);
}

std::uint32_t DwordOf(std::span<const std::uint8_t> data) {
    return platform::Le32(data);
}

std::array<std::uint8_t, 4> DwordBytes(std::uint32_t word) {
    return platform::Le32Bytes(word);
}

std::u16string ByteText(std::span<const std::uint8_t> data) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string text;
    // Three characters a byte less the last blank: 4 bytes need 11. With no data the unsigned 0 *
    // 3 - 1 would wrap to a huge size and reserve would throw.
    text.reserve(data.empty() ? 0 : data.size() * 3 - 1);
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i > 0) {
            text.push_back(u' ');
        }
        text.push_back(kDigits[data[i] >> 4]);
        text.push_back(kDigits[data[i] & 0x0F]);
    }
    return text;
}

platform::Status OpenLocation(const RegistryStore& store, const KeyLocation& location,
                              ScopedKey& key) {
    // Done before any return, so that a key held from an earlier call does not survive a failure.
    key.Reset();
    if (location.root == RootKey::None) {
        return platform::ERROR_INVALID_HANDLE;
    }
    if (location.subpath.empty()) {
        key = ScopedKey(store, RootHandle(location.root));
        return platform::ERROR_SUCCESS;
    }
    return store.OpenKey(RootHandle(location.root), location.subpath, key.Out());
}

platform::Status QueryWholeValue(const RegistryStore& store, platform::registry::KeyHandle key,
                                 std::u16string_view name, std::uint32_t* type,
                                 std::vector<std::uint8_t>& data) {
    // Sized first; a value that grew in between is read again at its new size.
    std::uint32_t size = 0;
    platform::Status status = store.QueryValue(key, name, type, nullptr, &size);
    // At most three reads. A failed sizing query skips the loop and leaves data untouched.
    for (int attempt = 0; status == platform::ERROR_SUCCESS && attempt < 3; ++attempt) {
        data.resize(size);
        size = static_cast<std::uint32_t>(data.size());
        status = store.QueryValue(key, name, type, data.data(), &size);
        if (status == platform::ERROR_SUCCESS) {
            // The value may have shrunk since it was sized; this cuts off the unused tail.
            data.resize(size);
            return status;
        }
        if (status == platform::ERROR_MORE_DATA) {
            // Keeps the loop going; the next pass resizes the buffer to the size this read
            // reported.
            status = platform::ERROR_SUCCESS;
        }
    }
    // A successful read has already returned above, so success here means that the attempts ran
    // out.
    return status == platform::ERROR_SUCCESS ? platform::ERROR_MORE_DATA : status;
}

}  // namespace zubrel::registry

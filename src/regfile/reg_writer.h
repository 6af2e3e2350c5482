// RegWriter: the one writer of .reg files. It owns a flavour's beginning, key and value lines,
// the encoding of every piece, and the exact forms that read back as they were written.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/byte_sink.h"
#include "platform/files/file_sink.h"
#include "platform/status.h"
#include "regfile/export_format.h"
#include "regfile/text_buffer.h"

namespace zubrel::regfile {

enum class RegForm {
    // As the flavour's own export writes it: "Default" as "@=", every value in its type's form.
    Flavour,
    // Read back exactly, by the loader and by a desktop editor: every name quoted ("Default"
    // too), hex(N): wherever the flavour's own form would lose the type or a byte, text holding
    // a line break as hex(N):. What the flavour cannot hold at all is refused.
    Exact,
};

// Turns .reg text into the flavour's bytes (UTF-16LE units, or the device's ANSI code page) and
// hands them to the sink in large pieces. After a failing write or a refusal every later call
// gives that status.
class RegWriter {
  public:
    // The code page is read once: it names the file's encoding for the whole file.
    RegWriter(platform::files::ByteSink& sink, ExportFormat format,
              RegForm form = RegForm::Flavour);

    ExportFormat Format() const { return m_format; }
    // Why the last refusal was made, naming the key and value; empty otherwise.
    const std::string& Reason() const { return m_reason; }

    // The flavour's beginning: nothing (WinCE), FF FE and the version 5.00 header with a blank
    // line (RemoteRegEdit), "REGEDIT4" and a blank line (RegEdit4, RegEdit5).
    platform::Status Begin();
    // "[path]", its line end and, in the Exact form, the check that the flavour can name it.
    platform::Status KeyLine(std::u16string_view path);
    platform::Status BlankLine();
    // One value line of the key whose line came last.
    platform::Status ValueLine(std::u16string_view keyPath, std::u16string_view name,
                               std::uint32_t type, std::span<const std::uint8_t> data);
    // Text already in the flavour's syntax, built from the pieces below.
    platform::Status Text(std::u16string_view text);
    // Hands everything written so far to the sink.
    platform::Status Flush();

    // The exact pieces, for a writer that orders its lines before writing them. Each gives
    // nothing and sets Reason() when the flavour cannot hold the item.
    // `"name"=`: quoted, escaped but in RegEdit4.
    std::optional<std::u16string> ExactName(std::u16string_view keyPath, std::u16string_view name);
    // The text right of "=".
    std::optional<std::u16string> ExactData(std::u16string_view keyPath, std::u16string_view name,
                                            std::uint32_t type, std::span<const std::uint8_t> data);
    // Whether the flavour can name the key at all.
    bool CanNameKey(std::u16string_view keyPath);

    static void AppendKeyLine(std::u16string& out, std::u16string_view path, bool removed);
    static constexpr std::u16string_view kLineEnd = u"\r\n";

  private:
    // As large as a file sink gathers, so that each piece reaches the file without a copy.
    static constexpr std::size_t kPieceBytes = platform::files::FileSink::kBufferBytes;

    void AppendText(std::u16string_view text);
    platform::Status Written() {
        return m_out.Size() + m_wide.Size() * sizeof(char16_t) >= kPieceBytes ? Flush() : m_status;
    }
    // `text` in the code page, after what m_out holds.
    void AppendAnsi(std::u16string_view text);
    platform::Status ExportLine(std::u16string_view name, std::uint32_t type,
                                std::span<const std::uint8_t> data);
    bool Refuse(std::u16string_view keyPath, std::optional<std::u16string_view> valueName,
                std::string_view why);
    std::optional<std::u16string> StringHex(std::u16string_view keyPath, std::u16string_view name,
                                            std::uint32_t type, std::span<const std::uint8_t> data);

    platform::files::ByteSink& m_sink;
    ExportFormat m_format;
    RegForm m_form;
    unsigned m_codePage;
    platform::Status m_status = platform::ERROR_SUCCESS;
    // What is still to be handed over: the bytes of an 8-bit flavour, the units of a UTF-16 one.
    TextBuffer<char> m_out;
    TextBuffer<char16_t> m_wide;
    std::u16string m_text;
    std::string m_reason;
};

}  // namespace zubrel::regfile

// FindDialog: the find text and what to look at. Confirming hands back the new search flags and
// find text; the dialog itself changes nothing outside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/full_screen_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zubrel::search {

// The "FindFlags" word and the find text, as the main window holds them.
struct FindRequest {
    std::uint32_t findFlags = 0;
    std::optional<std::u16string> findText;  // none until a Find dialog is first confirmed

    bool operator==(const FindRequest&) const = default;
};

// The bits of "FindFlags" the dialog shows and sets; the others pass through unchanged.
inline constexpr std::uint32_t kFindDialogBits = 0xF;

class FindDialog : public platform::ui::FullScreenDialog {
    Q_OBJECT

  public:
    FindDialog(const FindRequest& current, QWidget* owner);

    // Runs modally. Confirmed: the flags with their four low bits taken from the check boxes and
    // the whole "Find what:" field as the text (empty too); cancelled: nullopt.
    static std::optional<FindRequest> Run(const FindRequest& current, QWidget* owner);

    QLineEdit* FindWhat() const { return m_findWhat; }
    QCheckBox* KeysBox() const { return m_keys; }
    QCheckBox* ValuesBox() const { return m_values; }
    QCheckBox* DataBox() const { return m_data; }
    QCheckBox* WholeStringBox() const { return m_wholeString; }
    QPushButton* FindNextButton() const { return m_findNext; }
    QPushButton* CancelButton() const { return m_cancel; }
    QLabel* Notes() const { return m_notes; }

    // The OK command confirms, as Return does wherever no push button has the focus; Cancel
    // cancels.
    void OnCommand(std::uint32_t id) override;

  private:
    void Confirm(int commandId);
    void Cancel();

    std::uint32_t m_otherBits = 0;
    FindRequest m_chosen;
    QLineEdit* m_findWhat = nullptr;
    QCheckBox* m_keys = nullptr;
    QCheckBox* m_values = nullptr;
    QCheckBox* m_data = nullptr;
    QCheckBox* m_wholeString = nullptr;
    QPushButton* m_findNext = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_notes = nullptr;
};

}  // namespace zubrel::search

// ValueEditor: what the four value editors share: the name field, the labels, the type text,
// OK and Cancel, the first read of an existing value, Done's "Save changes?" and the save. Each
// editor adds its data control and its conversion between the control and the bytes.
#pragma once

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "dialogs/value_edit_record.h"
#include "platform/ui/full_screen_dialog.h"
#include "registry/registry_store.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace zubrel::dialogs {

inline constexpr int kValueNameFieldId = 1006;
inline constexpr int kValueDataFieldId = 1007;
inline constexpr int kValueTypeTextId = 1008;

inline constexpr const char16_t* kReadErrorText = u"Error retriving this value from the registry.";
// What the editors, Modify Binary Data, Cut and Copy say of a value they cannot hold.
inline constexpr const char16_t* kTooLargeText =
    u"The value is larger than the 4096 bytes this editor can hold";
inline constexpr const char16_t* kNameTooLongText =
    u"The value name is longer than the 259 characters this editor can hold";

class ValueEditor : public platform::ui::FullScreenDialog {
    Q_OBJECT

  public:
    ValueEditor(const QString& title, const QString& helpTopic,
                const registry::RegistryStore& store, ValueEditRecord& record, QWidget* owner);

    // Reads an existing value (its type goes into the record), shows the dialog and runs it
    // until the value is written or the user cancels: 1 when written, else 0. A value that
    // cannot be read is reported and no dialog opens.
    int Run();

    QLineEdit* NameField() const { return m_name; }
    QLabel* TypeText() const { return m_typeText; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    // The control that holds the data and has the focus when the dialog opens.
    virtual QWidget* DataControl() const = 0;
    // The controls Tab reaches between the data control and OK, in their order on screen.
    virtual std::vector<QWidget*> ControlsAfterData() const { return {}; }

    // Done asks whether to save.
    void OnCommand(std::uint32_t id) override;

  protected:
    void showEvent(QShowEvent* event) override;
    // Where the data control goes: below "Value data:", in dialog units.
    static constexpr int kDataTop = 44;
    // Places "Value type:", its text and the buttons from dialog unit row `top` down. Called
    // last by each editor's constructor, once its data control has its place.
    void PlaceLowerPart(int top);
    void resizeEvent(QResizeEvent* event) override;
    // A single-line field that refuses growing past `limit` characters: what an edit inserts is
    // cut to the room left.
    QLineEdit* NewLineField(int limit, bool upperCase);
    // Puts the stored text in such a field whole, however long.
    static void SetFieldText(QLineEdit* field, const QString& text);

    // Fills the control from the stored bytes.
    virtual void ShowData(std::span<const std::uint8_t> data) = 0;
    // The bytes the control's content saves as.
    virtual std::vector<std::uint8_t> DataBytes() const = 0;
    // Whether the user changed the data since it was shown.
    virtual bool DataModified() const = 0;

    const registry::RegistryStore& Store() const { return *m_store; }

  private:
    void Save();
    void ShowError(const QString& text, const QString& caption);
    // With the input panel up the dialog is shorter than its template: the lower part then
    // stands at the bottom edge, a multi-line data control gives up height, and what still
    // does not fit above the lower part scrolls.
    void LayOut();

    const registry::RegistryStore* m_store;
    ValueEditRecord* m_record;
    QWidget* m_owner;
    std::vector<std::uint8_t> m_original;
    bool m_dataPending = false;
    int m_lowerTop = 0;  // dialog units, from the template
    QRect m_dataPlace;   // the data control's place in the template
    // Everything above the lower part, on a page that scrolls when it has too little room.
    QScrollArea* m_upper = nullptr;
    QWidget* m_page = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_typeLabel = nullptr;
    QLabel* m_typeText = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace zubrel::dialogs

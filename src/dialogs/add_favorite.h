// AddFavoriteDialog: "Add to Favorites": a name for the key selected in the tree, proposed as the
// key's own name, and the key's FullKeyPath, shown read-only; OK (or Done) stores the favourite.
#pragma once

#include <string>

#include "platform/ui/full_screen_dialog.h"
#include "registry/key_location.h"
#include "registry/registry_store.h"

class QLineEdit;
class QPushButton;

namespace zubrel::dialogs {

inline constexpr int kFavoriteNameEditId = 1001;
inline constexpr int kFavoritePathEditId = 1002;

class AddFavoriteDialog : public platform::ui::FullScreenDialog {
    Q_OBJECT

  public:
    // Results: OK (or Done) 1, Cancel 2.
    static constexpr int kStored = 1;
    static constexpr int kCancelled = 2;

    AddFavoriteDialog(const registry::RegistryStore& store, const registry::KeyLocation& key,
                      QWidget* owner);

    // Runs modally, owned by `owner`.
    static int Run(const registry::RegistryStore& store, const registry::KeyLocation& key,
                   QWidget* owner);

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* PathEdit() const { return m_path; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

    // kIdOk (the OK button, Done, Enter) stores the favourite; kIdCancel closes without it.
    void OnCommand(std::uint32_t id) override;

  private:
    // False when the write failed (the Error box has been shown).
    bool Store();

    const registry::RegistryStore* m_store;
    std::u16string m_fullKeyPath;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_path = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace zubrel::dialogs

// The value editors' common part.
#include "dialogs/value_editor.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QValidator>
#include <algorithm>

#include "dialogs/editor_conversions.h"
#include "dialogs/save_edited_value.h"
#include "platform/ui/control_id.h"
#include "platform/ui/message_box.h"
#include "platform/ui/text_conversion.h"
#include "registry/rename.h"
#include "registry/value_type.h"

namespace zubrel::dialogs {

namespace {

using platform::ui::MessageBoxButtons;
using platform::ui::MessageBoxIcon;
using platform::ui::ToQString;
using platform::ui::ToU16String;

// Keeps a field within `limit` characters: what an edit inserts (typed or pasted) is cut to
// the room left, as the multi-line fields do, and a longer text the field was given may only
// shrink. Can turn letters to upper case as they come. The field's text has already changed when
// an edit is checked, so the last accepted text is kept here.
class LimitValidator : public QValidator {
  public:
    LimitValidator(QLineEdit* field, int limit, bool upperCase)
        : QValidator(field), m_limit(limit), m_upperCase(upperCase) {
        connect(field, &QLineEdit::textChanged, this,
                [this](const QString& text) { m_accepted = text; });
    }

    // A text the program puts in is taken whole, also when it is longer than the limit.
    void Give(const QString& text) const { m_accepted = text; }

    State validate(QString& input, int& position) const override {
        if (m_upperCase) {
            input = input.toUpper();
        }
        if (input.size() <= m_limit || input.size() < m_accepted.size() || input == m_accepted) {
            return Acceptable;
        }
        // The edit replaced the middle of the accepted text: keep its start and end, and of
        // what came in between as much as fits, never half of a surrogate pair.
        qsizetype prefix = 0;
        const qsizetype shorter = std::min(input.size(), m_accepted.size());
        while (prefix < shorter && input[prefix] == m_accepted[prefix]) {
            ++prefix;
        }
        qsizetype suffix = 0;
        while (suffix < shorter - prefix &&
               input[input.size() - 1 - suffix] == m_accepted[m_accepted.size() - 1 - suffix]) {
            ++suffix;
        }
        qsizetype room = std::max<qsizetype>(0, m_limit - prefix - suffix);
        if (room > 0 && input[prefix + room - 1].isHighSurrogate()) {
            --room;
        }
        input = input.left(prefix + room) + input.right(suffix);
        position = static_cast<int>(prefix + room);
        return Acceptable;
    }

  private:
    int m_limit;
    bool m_upperCase;
    mutable QString m_accepted;
};

platform::ui::DialogConvention EditorConvention(const QString& helpTopic) {
    platform::ui::DialogConvention convention;
    convention.doneButton = true;
    convention.lowerInputPanel = true;
    convention.titleLine = false;
    convention.helpTopic = helpTopic;
    return convention;
}

QLabel* NewLabel(const QString& text, QRect rect, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(rect);
    return label;
}

}  // namespace

ValueEditor::ValueEditor(const QString& title, const QString& helpTopic,
                         const registry::RegistryStore& store, ValueEditRecord& record,
                         QWidget* owner)
    : FullScreenDialog(title, EditorConvention(helpTopic), owner),
      m_store(&store),
      m_record(&record),
      m_owner(owner) {
    NewLabel(QStringLiteral("Value name:"), MapDialogRect(7, 7, 123, 8), this);
    m_name = new QLineEdit(this);
    m_name->setMaxLength(static_cast<int>(kMaxNameLength));
    m_name->setGeometry(MapDialogRect(7, 17, 123, 12));
    platform::ui::SetControlId(m_name, kValueNameFieldId);
    m_name->setAccessibleName(QStringLiteral("Value name"));
    NewLabel(QStringLiteral("Value data:"), MapDialogRect(7, 34, 123, 8), this);

    m_typeLabel = new QLabel(QStringLiteral("Value type:"), this);
    m_typeText = new QLabel(this);
    m_typeText->setTextFormat(Qt::PlainText);
    platform::ui::SetControlId(m_typeText, kValueTypeTextId);
    m_typeText->setAccessibleName(QStringLiteral("Value type"));

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    platform::ui::SetControlId(m_ok, platform::ui::kIdOk);
    connect(m_ok, &QPushButton::clicked, this, &ValueEditor::Save);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    platform::ui::SetControlId(m_cancel, platform::ui::kIdCancel);
    connect(m_cancel, &QPushButton::clicked, this, [this] { EndDialog(0); });
}

void ValueEditor::PlaceLowerPart(int top) {
    m_lowerTop = top;
    m_dataPlace = DataControl()->geometry();
    // What stands above the lower part moves to a page of its own, in the same places; Tab
    // keeps its order across it, and the page scrolls the focused control into view.
    m_page = new QWidget;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == m_typeLabel || child == m_typeText || child == m_ok || child == m_cancel) {
            continue;
        }
        const bool shown = !child->isHidden();
        child->setParent(m_page);
        child->setVisible(shown);
    }
    m_upper = new QScrollArea(this);
    m_upper->setFrameShape(QFrame::NoFrame);
    m_upper->setFocusPolicy(Qt::NoFocus);
    m_upper->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_upper->viewport()->setAutoFillBackground(false);
    m_upper->setWidget(m_page);
    m_page->setAutoFillBackground(false);
    LayOut();
}

// The lower part moves up by what the dialog lacks, as the main window's views give up rows
// to the input panel; a margin of 3 dialog units stays below the buttons.
void ValueEditor::LayOut() {
    const int top = MapDialogRect(0, m_lowerTop, 0, 0).top();
    const int needed = MapDialogRect(0, m_lowerTop + 28 + 3, 0, 0).top();
    const int shift = std::max(0, needed - height());
    const QPoint up(0, -shift);
    m_typeLabel->setGeometry(MapDialogRect(7, m_lowerTop, 40, 8).translated(up));
    m_typeText->setGeometry(MapDialogRect(48, m_lowerTop, 82, 8).translated(up));
    m_ok->setGeometry(MapDialogRect(12, m_lowerTop + 14, 50, 14).translated(up));
    m_cancel->setGeometry(MapDialogRect(74, m_lowerTop + 14, 50, 14).translated(up));

    // A multi-line data control gives up height first, down to a line or so.
    const int lowerTop = top - shift;
    const int gap = MapDialogRect(0, 0, 0, 6).height();
    if (qobject_cast<QPlainTextEdit*>(DataControl()) != nullptr) {
        const int least = MapDialogRect(0, 0, 0, 12).height();
        QRect place = m_dataPlace;
        place.setHeight(std::clamp(lowerTop - gap - place.top(), least, m_dataPlace.height()));
        DataControl()->setGeometry(place);
    }
    int bottom = 0;
    for (const QWidget* child : m_page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        bottom = std::max(bottom, child->geometry().bottom() + 1);
    }
    const int room = std::max(0, lowerTop - 1);
    const int bar = bottom > room ? m_upper->verticalScrollBar()->sizeHint().width() : 0;
    m_upper->setGeometry(0, 0, width(), room);
    m_page->resize(width() - bar, bottom);
}

void ValueEditor::resizeEvent(QResizeEvent* event) {
    FullScreenDialog::resizeEvent(event);
    LayOut();
}

QLineEdit* ValueEditor::NewLineField(int limit, bool upperCase) {
    auto* field = new QLineEdit(this);
    field->setValidator(new LimitValidator(field, limit, upperCase));
    platform::ui::SetControlId(field, kValueDataFieldId);
    return field;
}

void ValueEditor::SetFieldText(QLineEdit* field, const QString& text) {
    if (const auto* limit = dynamic_cast<const LimitValidator*>(field->validator())) {
        limit->Give(text);
    }
    field->setText(text);
}

int ValueEditor::Run() {
    if (!m_record->isNew) {
        std::vector<std::uint8_t> buffer(kMaxDataBytes, 0);
        std::uint32_t type = 0;
        auto size = static_cast<std::uint32_t>(buffer.size());
        const platform::Status read =
            m_store->QueryValue(m_record->key, m_record->name, &type, buffer.data(), &size);
        if (read != platform::ERROR_SUCCESS) {
            platform::ui::ShowMessageBox(
                m_owner,
                ToQString(read == platform::ERROR_MORE_DATA ? kTooLargeText : kReadErrorText),
                QStringLiteral("Error"), MessageBoxButtons::Ok, MessageBoxIcon::Stop);
            return 0;
        }
        m_record->type = type;
        buffer.resize(size);
        m_original = std::move(buffer);
        m_dataPending = true;
    }
    m_name->setText(ToQString(m_record->name));
    m_typeText->setText(ToQString(registry::TypeName(m_record->type)));
    QWidget* data = DataControl();
    // Tab follows the screen from top to bottom: name, data, what the editor adds, OK, Cancel.
    std::vector<QWidget*> order{m_name, data};
    for (QWidget* control : ControlsAfterData()) {
        order.push_back(control);
    }
    order.push_back(m_ok);
    order.push_back(m_cancel);
    // Qt links only controls that take the focus; an unchecked base button takes none for now.
    std::vector<Qt::FocusPolicy> policies;
    for (QWidget* control : order) {
        policies.push_back(control->focusPolicy());
        control->setFocusPolicy(Qt::TabFocus);
    }
    for (std::size_t at = 1; at < order.size(); ++at) {
        setTabOrder(order[at - 1], order[at]);
    }
    for (std::size_t at = 0; at < order.size(); ++at) {
        order[at]->setFocusPolicy(policies[at]);
    }
    data->setAccessibleName(QStringLiteral("Value data"));
    // As a dialog gives an edit the focus: a single-line field opens with its text selected.
    QTimer::singleShot(0, data, [data] {
        data->setFocus(Qt::OtherFocusReason);
        if (auto* line = qobject_cast<QLineEdit*>(data)) {
            line->selectAll();
        }
    });
    return Exec();
}

// The data goes in once the fields have their final size, so that a long text is laid out for
// its field once.
void ValueEditor::showEvent(QShowEvent* event) {
    if (m_dataPending) {
        m_dataPending = false;
        ShowData(m_original);
    }
    FullScreenDialog::showEvent(event);
}

void ValueEditor::OnCommand(std::uint32_t id) {
    if (id != static_cast<std::uint32_t>(platform::ui::kIdOk)) {
        FullScreenDialog::OnCommand(id);
        return;
    }
    const int answer = platform::ui::ShowMessageBox(
        this, QStringLiteral("Save changes?"), QStringLiteral("Zubrel Registry Editor"),
        MessageBoxButtons::YesNo, MessageBoxIcon::Question);
    if (answer == platform::ui::kIdYes) {
        Save();
    } else {
        EndDialog(0);
    }
}

// A field the user left alone writes back the bytes it was read from, whatever they were.
void ValueEditor::Save() {
    const std::u16string name = ToU16String(m_name->text());
    const std::vector<std::uint8_t> data =
        (m_record->isNew || DataModified()) ? DataBytes() : m_original;
    const SaveOutcome outcome = SaveEditedValue(*m_store, *m_record, name, data);
    switch (outcome.result) {
        case SaveResult::Saved:
            EndDialog(1);
            return;
        case SaveResult::NameExists: {
            const auto message = registry::MessageOf(registry::ValueRenameOutcome::AlreadyExists);
            ShowError(ToQString(registry::FillRenameMessage(message->text, m_record->name,
                                                            outcome.status)),
                      ToQString(message->caption));
            return;
        }
        case SaveResult::WriteFailed:
            ShowError(QStringLiteral("The value could not be saved: %1.")
                          .arg(QString::fromUtf8(platform::StatusText(outcome.status))),
                      QStringLiteral("Error"));
            return;
    }
}

void ValueEditor::ShowError(const QString& text, const QString& caption) {
    platform::ui::ShowMessageBox(this, text, caption, MessageBoxButtons::Ok, MessageBoxIcon::Stop);
}

}  // namespace zubrel::dialogs

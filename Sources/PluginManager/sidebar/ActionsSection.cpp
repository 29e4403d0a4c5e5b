/*
 * Builds the sidebar's Actions section: three glass-tinted buttons that enable, disable or delete
 * every plug-in matching the view model's current filters. The button labels follow the selected
 * formats, manufacturers and search text, and all buttons are disabled while an operation runs. A
 * click confirms through the Prompter with a count taken from a snapshot of the filtered plug-ins.
 * A confirmed delete removes exactly those plug-ins. Enable and disable are handed to the injected
 * per-format callbacks instead.
 */
#include "sidebar/ActionsSection.h"

#include "operations/PluginManagerViewModel.h"
#include "sidebar/RowButton.h"
#include "sidebar/SidebarPrompts.h"
#include "widgets/AppTheme.h"
#include "widgets/GlassStyle.h"
#include "widgets/Prompter.h"
#include "widgets/SymbolIcons.h"
#include "widgets/ThemedLabel.h"
#include "widgets/Typography.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

struct ActionLook {
    BulkAction action;
    const char* symbol;
    QColor tint;
};

// The order here sets both the order of the buttons on screen and the order in which updateLabels
// and the constructor visit the actions.
const std::array<ActionLook, 3> kLooks{{
    {BulkAction::enable, "checkmark.circle.fill", AppTheme::systemGreen()},
    {BulkAction::disable, "xmark.circle.fill", AppTheme::systemOrange()},
    {BulkAction::delete_, "trash.fill", AppTheme::systemRed()},
}};

} // namespace

ActionsSection::ActionsSection(PluginManagerViewModel& viewModel, Prompter& prompter, FormatCallback enableAllForFormat,
                               FormatCallback disableAllForFormat, QWidget* parent)
    : FoldingSection(QStringLiteral("actionsSection"), QStringLiteral("Actions"), &AppTheme::accentPink,
                     QMargins(12, 0, 12, 0), 12, parent),
      m_viewModel(viewModel), m_prompter(prompter), m_enableAllForFormat(std::move(enableAllForFormat)),
      m_disableAllForFormat(std::move(disableAllForFormat))
{
    auto* bodyLayout = new QVBoxLayout(body());
    bodyLayout->setContentsMargins(8, 0, 8, 0);
    bodyLayout->setSpacing(6);
    for (const ActionLook& look : kLooks) {
        auto* button = new RowButton(QString(), body());
        // The symbol takes the tint: white would vanish on the light palette's faint glass.
        button->row()->addWidget(SymbolIcons::symbolLabel(QString::fromLatin1(look.symbol), look.tint, 14, 18));
        auto* label = new ThemedLabel(QString(), Typography::withWeight(Typography::sidebarCallout(), QFont::Medium),
                                      &AppTheme::textPrimary, button);
        // Mouse events pass through the label, so a click anywhere on the row reaches the button.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        button->row()->addWidget(label, 1);
        // The index() slot for each action ties kLooks to m_buttons and m_labels; updateLabels and
        // buttonLabel read them through the same mapping.
        m_buttons[index(look.action)] = button;
        m_labels[index(look.action)] = label;
        bodyLayout->addWidget(liquidGlassTinted(button, look.tint, 8));
        const BulkAction action = look.action;
        connect(button, &QAbstractButton::clicked, this, [this, action] { requestAction(action); });
    }

    connect(&m_viewModel, &PluginManagerViewModel::selectedFormatsChanged, this, &ActionsSection::updateLabels);
    connect(&m_viewModel, &PluginManagerViewModel::selectedManufacturersChanged, this, &ActionsSection::updateLabels);
    connect(&m_viewModel, &PluginManagerViewModel::searchTextChanged, this, &ActionsSection::updateLabels);
    connect(&m_viewModel, &PluginManagerViewModel::operationRunningChanged, this, &ActionsSection::updateEnabled);
    // Both updates run once here so the buttons start with correct text and enabled state before
    // any signal arrives.
    updateLabels();
    updateEnabled();
}

SidebarTexts::ActionScope ActionsSection::currentScope() const
{
    return {m_viewModel.selectedFormats(), m_viewModel.selectedManufacturers(), m_viewModel.searchText()};
}

QString ActionsSection::buttonLabel(BulkAction action) const
{
    return m_labels[index(action)]->text();
}

void ActionsSection::updateLabels()
{
    const SidebarTexts::ActionScope scope = currentScope();
    for (const ActionLook& look : kLooks) {
        const QString text = SidebarTexts::actionLabel(look.action, scope);
        m_labels[index(look.action)]->setText(text);
        // The button's own text and accessible name are kept equal to the visible label, so
        // assistive tools read the same scope-dependent wording.
        m_buttons[index(look.action)]->setText(text);
        m_buttons[index(look.action)]->setAccessibleName(text);
    }
}

void ActionsSection::updateEnabled()
{
    const bool idle = !m_viewModel.isOperationRunning();
    for (RowButton* button : m_buttons)
        button->setEnabled(idle);
}

void ActionsSection::requestAction(BulkAction action)
{
    // Checked both before asking and again after the answer, because an operation can start while
    // the confirmation is open.
    if (SidebarPrompts::refuseWhileRunning(m_prompter, this, m_viewModel))
        return;
    const SidebarTexts::ActionScope scope = currentScope();
    // The plug-ins are read once, when the question opens: what the message counts is
    // exactly what a confirmed delete removes, even if a scan replaces the catalogue meanwhile.
    const QList<AudioPlugin> matching = m_viewModel.allFilteredPlugins();
    QList<AudioPlugin> affected;
    for (const AudioPlugin& plugin : matching) {
        // Enable counts only disabled plug-ins, disable only enabled ones, and delete counts all.
        // With 5 matches of which 2 are enabled: enable affects 3, disable 2, delete 5.
        const bool counts =
            action == BulkAction::delete_ || (action == BulkAction::enable ? !plugin.isEnabled : plugin.isEnabled);
        if (counts)
            affected << plugin;
    }

    const QString label = SidebarTexts::actionLabel(action, scope);
    const Prompter::Role confirmRole =
        action == BulkAction::enable ? Prompter::Role::normal : Prompter::Role::destructive;
    if (!m_prompter.confirm(this, SidebarTexts::actionTitle(action, scope),
                            SidebarTexts::actionMessage(action, affected.size(), scope), label, confirmRole))
        return;
    if (SidebarPrompts::refuseWhileRunning(m_prompter, this, m_viewModel))
        return;

    if (action == BulkAction::delete_) {
        // A confirmed delete with nothing affected does nothing.
        if (!affected.isEmpty())
            m_viewModel.deletePlugins(affected);
        return;
    }
    // For enable and disable, affected only supplies the count in the message; the callback does
    // the work by format, not with this list.
    const FormatCallback& callback = action == BulkAction::enable ? m_enableAllForFormat : m_disableAllForFormat;
    if (!callback)
        return;
    const QSet<PluginFormat>& formats = m_viewModel.selectedFormats();
    // Exactly one selected format is passed on; none or several selected become nullopt.
    callback(formats.size() == 1 ? std::optional<PluginFormat>(*formats.cbegin()) : std::nullopt);
}

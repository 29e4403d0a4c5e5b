/*
 * Builds the "Plugin Formats" folding section of the sidebar: one clickable row per plugin format,
 * showing its symbol, its name and a plugin count, and keeps those rows in step with the view
 * model. A click only edits the view model's selected format set through toggleFormat. The view
 * model's change signals then call updateSelection and updateCounts, so the rows are always
 * redrawn from view model state rather than from the click. The constructor calls both updaters
 * once, so the rows show the current state before any signal arrives.
 */
#include "sidebar/FormatFilterSection.h"

#include "operations/PluginManagerViewModel.h"
#include "widgets/AppTheme.h"
#include "widgets/GlassStyle.h"
#include "widgets/SymbolIcons.h"
#include "widgets/ThemedLabel.h"
#include "widgets/Typography.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
// Symbol shown in place of a format's own icon while that format is in the filter.
const QString kSelectedSymbol = QStringLiteral("checkmark.circle.fill");
}

FormatFilterSection::FormatFilterSection(PluginManagerViewModel& viewModel, std::function<void()> expandActions,
                                         QWidget* parent)
    : FoldingSection(QStringLiteral("formatsSection"), QStringLiteral("Plugin Formats"), &AppTheme::accentBlue,
                     QMargins(12, 0, 12, 0), 12, parent),
      m_viewModel(viewModel), m_expandActions(std::move(expandActions))
{
    auto* bodyLayout = new QVBoxLayout(body());
    bodyLayout->setContentsMargins(8, 0, 8, 0);
    bodyLayout->setSpacing(8);
    for (PluginFormat format : PluginFormats::allCases) {
        const QString name = PluginFormats::rawValue(format);
        // m_rows is indexed by index(format), so each format in allCases fills its own slot.
        Row& row = m_rows[index(format)];
        row.button = new SidebarItemButton(QString(), body());
        row.button->setAccessibleName(name);
        row.button->setObjectName(QStringLiteral("formatRow:") + name);
        auto* content = new QHBoxLayout(row.button);
        content->setContentsMargins(10, 8, 10, 8);
        row.symbol =
            SymbolIcons::symbolLabel(PluginFormats::symbolName(format), AppTheme::accentBlue(), 14, 20, row.button);
        auto* title = new ThemedLabel(name, Typography::body(), &AppTheme::textPrimary, row.button);
        // The title and count let mouse events pass through, so a click anywhere on the row
        // reaches the button.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        row.count =
            new ThemedLabel(QStringLiteral("0"), Typography::sidebarCaption(), &AppTheme::textTertiary, row.button);
        row.count->setAttribute(Qt::WA_TransparentForMouseEvents);
        content->addWidget(row.symbol);
        content->addWidget(title);
        content->addStretch(1);
        content->addWidget(row.count);
        // The button's minimum height is taken from its content layout, so it never shrinks below
        // the symbol, title and count.
        row.button->setMinimumHeight(content->minimumSize().height());
        bodyLayout->addWidget(row.button);
        // The format is captured by value, so each row's lambda toggles its own format.
        connect(row.button, &QAbstractButton::clicked, this, [this, format] { toggleFormat(format); });
    }

    // A row's look depends on both the format set and the show-all flag, so either signal reruns
    // updateSelection.
    connect(&m_viewModel, &PluginManagerViewModel::selectedFormatsChanged, this, &FormatFilterSection::updateSelection);
    connect(&m_viewModel, &PluginManagerViewModel::showAllPluginsChanged, this, &FormatFilterSection::updateSelection);
    connect(&m_viewModel, &PluginManagerViewModel::countsChanged, this, &FormatFilterSection::updateCounts);
    connect(&m_viewModel, &PluginManagerViewModel::pluginsChanged, this, &FormatFilterSection::updateCounts);
    updateSelection();
    updateCounts();
}

QString FormatFilterSection::countText(PluginFormat format) const
{
    return m_rows[index(format)].count->text();
}

QString FormatFilterSection::symbolName(PluginFormat format) const
{
    return m_rows[index(format)].symbol->property("symbolName").toString();
}

void FormatFilterSection::toggleFormat(PluginFormat format)
{
    // Any manual edit of the format filter drops the active profile first.
    m_viewModel.setActiveProfile(std::nullopt);
    QSet<PluginFormat> formats = m_viewModel.selectedFormats();
    if (formats.contains(format)) {
        formats.remove(format);
        m_viewModel.setSelectedFormats(formats); // reloads the first page
        // When the last format has been removed, show-all stays on only while some manufacturer is
        // still selected. For example, removing the only format while one manufacturer is selected
        // leaves show-all true.
        if (m_viewModel.selectedFormats().isEmpty())
            m_viewModel.setShowAllPlugins(!m_viewModel.selectedManufacturers().isEmpty());
        return;
    }
    // Adding a format always turns show-all on, then calls the optional expand callback.
    formats.insert(format);
    m_viewModel.setSelectedFormats(formats);
    m_viewModel.setShowAllPlugins(true);
    if (m_expandActions)
        m_expandActions();
}

void FormatFilterSection::updateSelection()
{
    const QSet<PluginFormat>& selected = m_viewModel.selectedFormats();
    for (PluginFormat format : PluginFormats::allCases) {
        const Row& row = m_rows[index(format)];
        const bool inFilter = selected.contains(format);
        SymbolIcons::setSymbol(row.symbol, inFilter ? kSelectedSymbol : PluginFormats::symbolName(format),
                               AppTheme::accentBlue(), 14);
        // A row is drawn selected only when its format is in the set and show-all is on. A format
        // that stays in the set while show-all is off keeps the check symbol without the selected
        // look.
        row.button->setSelected(inFilter && m_viewModel.showAllPlugins());
        row.button->setAccessibleDescription(inFilter ? tr("in filter") : QString());
    }
}

void FormatFilterSection::updateCounts()
{
    // A format missing from the counts shows 0.
    const QHash<PluginFormat, qint64> counts = m_viewModel.pluginCounts();
    for (PluginFormat format : PluginFormats::allCases)
        m_rows[index(format)].count->setText(QString::number(counts.value(format, 0)));
}

/*
 * Builds the sidebar's Profiles section: a count in the header, three command buttons, one
 * ProfileRow per saved profile and a "No saved profiles" label. Rows are rebuilt whenever the
 * profile manager's list changes, and updateRowStates then refreshes their change counts, preview
 * highlight and enabled state from the view model. Change counts are recomputed only after a
 * catalogue or profile change marks them stale, and only once the profiles are loaded. Small jobs
 * are counted in place; large ones run on a std::thread whose result comes back through a queued
 * call on the GUI thread. Row and command clicks go to ProfileDialogs, except preview, which
 * toggles the view model's active profile here.
 */
#include "sidebar/ProfilesSection.h"

#include "catalogue/ProfileManager.h"
#include "operations/PluginManagerViewModel.h"
#include "sidebar/ProfileRow.h"
#include "sidebar/RowButton.h"
#include "widgets/AppTheme.h"
#include "widgets/GlassStyle.h"
#include "widgets/SectionHeaderButton.h"
#include "widgets/SymbolIcons.h"
#include "widgets/TabChain.h"
#include "widgets/ThemedLabel.h"
#include "widgets/Typography.h"

#include <QHBoxLayout>
#include <QMetaObject>
#include <QVBoxLayout>

#include <utility>

namespace {

// The caption label lets the mouse through, so clicks land on the button. The trailing stretch
// pushes anything added later, such as the selection count, to the right edge.
RowButton* commandButton(const QString& caption, const QString& symbol, const QColor& tint, QWidget* parent)
{
    auto* button = new RowButton(caption, parent);
    button->row()->addWidget(SymbolIcons::symbolLabel(symbol, tint, 14, 18, button));
    auto* label = new ThemedLabel(caption, Typography::sidebarCallout(), &AppTheme::textPrimary, button);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    button->row()->addWidget(label);
    button->row()->addStretch(1);
    return button;
}

} // namespace

ProfilesSection::ProfilesSection(PluginManagerViewModel& viewModel, ProfileManager& profileManager, Prompter& prompter,
                                 QWidget* parent)
    : FoldingSection(QStringLiteral("profilesSection"), QStringLiteral("Profiles"), &AppTheme::accentBlue,
                     QMargins(12, 0, 12, 0), 12, parent),
      m_viewModel(viewModel), m_profileManager(profileManager), m_dialogs(viewModel, profileManager, prompter, this)
{
    // Ignores the mouse, so a click on the number still reaches the header under it.
    m_count = new ThemedLabel(QStringLiteral("0"), Typography::sidebarCaption2(), &AppTheme::textTertiary, header());
    m_count->setMinimumWidth(14);
    m_count->setAlignment(Qt::AlignCenter);
    m_count->setAttribute(Qt::WA_TransparentForMouseEvents);
    header()->addTrailingWidget(m_count);

    auto* content = new QVBoxLayout(body());
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(6);
    // Wraps a command in tinted glass inside an 8 px inset holder and returns that holder, so a
    // caller can hide the whole surface rather than only the button.
    auto addCommand = [&](RowButton* button, const QColor& tint) {
        auto* holder = new QWidget(body());
        auto* holderLayout = new QHBoxLayout(holder);
        holderLayout->setContentsMargins(8, 0, 8, 0);
        holderLayout->addWidget(liquidGlassTinted(button, tint, 8));
        content->addWidget(holder);
        return holder;
    };
    m_saveButton = commandButton(QStringLiteral("Save Current State"), QStringLiteral("plus.circle"),
                                 AppTheme::accentBlue(), body());
    addCommand(m_saveButton, AppTheme::accentBlue());
    const QColor green(52, 199, 89);
    m_selectionButton =
        commandButton(QStringLiteral("Create from Selection"), QStringLiteral("checklist"), green, body());
    m_selectionCount =
        new ThemedLabel(QStringLiteral("0"), Typography::sidebarCaption2(), &AppTheme::textTertiary, m_selectionButton);
    m_selectionCount->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_selectionButton->row()->addWidget(m_selectionCount);
    // The holder, not the button, is kept, so updateSelectionButton can hide the glass surface
    // together with the command.
    m_selectionSurface = addCommand(m_selectionButton, green);
    const QColor orange(255, 149, 0);
    m_importButton =
        commandButton(QStringLiteral("Import Profile"), QStringLiteral("square.and.arrow.down"), orange, body());
    addCommand(m_importButton, orange);

    // Sits between the commands and the empty-state label, with the same 8 px inset as the command
    // holders.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(8, 0, 8, 0);
    m_rowsLayout->setSpacing(6);
    content->addLayout(m_rowsLayout);
    m_emptyText = new ThemedLabel(QStringLiteral("No saved profiles"), Typography::sidebarCaption(),
                                  &AppTheme::textTertiary, body());
    m_emptyText->setContentsMargins(12, 4, 12, 4);
    content->addWidget(m_emptyText);

    connect(m_saveButton, &QAbstractButton::clicked, this, [this] { m_dialogs.saveCurrentState(); });
    connect(m_selectionButton, &QAbstractButton::clicked, this, [this] { m_dialogs.createFromSelection(); });
    connect(m_importButton, &QAbstractButton::clicked, this, [this] { m_dialogs.importProfile(); });

    // Must stay connected before rebuildRows: Qt calls slots in connection order, so the flag is
    // already set when rebuildRows reaches updateRowStates and counts again.
    connect(&m_profileManager, &ProfileManager::profilesChanged, this, [this] { m_countsStale = true; });
    connect(&m_profileManager, &ProfileManager::profilesChanged, this, &ProfilesSection::rebuildRows);
    // A new catalogue changes every profile's count, so the counts are marked stale before the
    // rows are refreshed.
    connect(&m_viewModel, &PluginManagerViewModel::pluginsChanged, this, [this] {
        m_countsStale = true;
        updateRowStates();
    });
    // These only restyle the rows and reuse the counts already held.
    connect(&m_viewModel, &PluginManagerViewModel::activeProfileChanged, this, &ProfilesSection::updateRowStates);
    connect(&m_viewModel, &PluginManagerViewModel::operationRunningChanged, this, &ProfilesSection::updateRowStates);
    connect(&m_viewModel, &PluginManagerViewModel::persistedSelectionsChanged, this,
            &ProfilesSection::updateSelectionButton);
    connect(&m_viewModel, &PluginManagerViewModel::selectedPluginsChanged, this,
            &ProfilesSection::updateSelectionButton);
    // Profiles still read in the background arrive with profilesChanged; until then the section
    // shows neither rows nor "No saved profiles".
    if (m_profileManager.isLoaded())
        rebuildRows();
    else
        m_emptyText->hide();
    // With no persisted selections the "Create from Selection" surface starts hidden.
    updateSelectionButton();
}

ProfilesSection::~ProfilesSection()
{
    // Waits for a running count, so the worker never outlives the section it captured. A result
    // still queued is dropped with this object.
    if (m_counter.joinable())
        m_counter.join();
}

QString ProfilesSection::countText() const
{
    return m_count->text();
}

bool ProfilesSection::isShowingEmptyText() const
{
    return !m_emptyText->isHidden();
}

void ProfilesSection::togglePreview(const PluginProfile& profile)
{
    const std::optional<PluginProfile>& active = m_viewModel.activeProfile();
    // Clicking the row that is already previewed ends the preview. For example, with profile A
    // active, clicking A clears it, while clicking B switches to B.
    if (active && active->id == profile.id) {
        m_viewModel.setActiveProfile(std::nullopt);
        m_viewModel.setShowAllPlugins(false);
        return;
    }
    // Starting a preview resets the table's view: filter, selection, format and manufacturer
    // filters, then shows all plug-ins and asks for the profile's changes.
    m_viewModel.setActiveProfile(profile);
    m_viewModel.setProfileViewFilter(QStringLiteral("changes"));
    m_viewModel.clearSelection();
    m_viewModel.setSelectedFormats({});       // reloads
    m_viewModel.setSelectedManufacturers({}); // reloads
    m_viewModel.setShowAllPlugins(true);
    m_viewModel.refreshProfileChanges();
}

void ProfilesSection::rebuildRows()
{
    for (ProfileRow* row : std::as_const(m_rows)) {
        m_rowsLayout->removeWidget(row);
        row->hide();
        // hide() takes the row off screen at once. deleteLater keeps it alive until control
        // returns to the event loop, so a rebuild reached from one of its own signals does not
        // destroy the sender under it.
        row->deleteLater();
    }
    m_rows.clear();
    const QList<PluginProfile>& profiles = m_profileManager.profiles();
    // Each row sends a copy of its profile with every request, and the dialogs receive that copy.
    for (const PluginProfile& profile : profiles) {
        auto* row = new ProfileRow(profile, body());
        connect(row, &ProfileRow::previewRequested, this, &ProfilesSection::togglePreview);
        connect(row, &ProfileRow::applyRequested, this, [this](const PluginProfile& p) { m_dialogs.apply(p); });
        connect(row, &ProfileRow::updateRequested, this, [this](const PluginProfile& p) { m_dialogs.update(p); });
        connect(row, &ProfileRow::exportRequested, this,
                [this](const PluginProfile& p) { m_dialogs.exportProfile(p); });
        connect(row, &ProfileRow::deleteRequested, this, [this](const PluginProfile& p) { m_dialogs.remove(p); });
        m_rowsLayout->addWidget(row);
        m_rows << row;
    }
    // Rows made later than the sections below would go to the end of the Tab chain: each row's
    // buttons follow "Import Profile", in the list's order.
    QList<QWidget*> rowStops;
    for (ProfileRow* row : std::as_const(m_rows))
        rowStops << TabChain::stops(row);
    TabChain::placeAfter(m_importButton, rowStops);
    // The header shows the number of profiles, and the empty-state label appears only for zero.
    // For example, 0 profiles gives "0" and "No saved profiles".
    m_count->setText(QString::number(profiles.size()));
    m_emptyText->setVisible(profiles.isEmpty());
    updateRowStates();
}

void ProfilesSection::updateRowStates()
{
    // Profiles still being read are counted once they are in.
    if (m_countsStale && m_profileManager.isLoaded()) {
        m_countsStale = false;
        countChanges();
    }
    const std::optional<PluginProfile>& active = m_viewModel.activeProfile();
    const bool idle = !m_viewModel.isOperationRunning();
    for (ProfileRow* row : std::as_const(m_rows)) {
        // QHash::value gives 0 for an id not yet counted, so a new profile reads as having no
        // changes until its count arrives.
        row->setChangeCount(m_changeCounts.value(row->profile().id));
        row->setPreviewed(active && active->id == row->profile().id);
        // Only apply and update are disabled while an operation runs; export and delete stay
        // usable.
        row->setOperationsEnabled(idle);
    }
}

void ProfilesSection::countChanges()
{
    // A second request during a background count is remembered, not started, so at most one worker
    // runs.
    if (m_counting) {
        m_countAgain = true;
        return;
    }
    // Shared copies: nothing is copied unless the window changes them while the count runs.
    const QList<PluginProfile> profiles = m_profileManager.profiles();
    const QList<AudioPlugin> plugins = m_viewModel.plugins();
    // Pairs the i-th count with the i-th profile, so changeCounts must return one count per
    // profile in the same order.
    const auto byId = [profiles](const QList<qint64>& counts) {
        QHash<QUuid, qint64> result;
        for (qsizetype i = 0; i < profiles.size(); ++i)
            result.insert(profiles[i].id, counts[i]);
        return result;
    };
    // For example, 10,000 plug-ins × 5 profiles = 50,000 is counted here, while × 6 = 60,000 goes
    // to the worker. No profiles gives an empty map at once.
    if (profiles.isEmpty() || plugins.size() * profiles.size() <= kCountInPlaceRows) {
        m_changeCounts = byId(ProfileManager::changeCounts(profiles, plugins));
        return;
    }
    // The GUI thread never waits on work that grows with the catalogue: the rows keep their
    // last counts until this one is in.
    m_counting = true;
    // A joinable std::thread must be joined before it is assigned again, or the assignment
    // terminates the program.
    if (m_counter.joinable())
        m_counter.join(); // the last count's thread has already handed its result over
    // Captures copies of the lists, so the worker never reads the manager or the view model while
    // the GUI thread changes them.
    m_counter = std::thread([this, profiles, plugins, byId] {
        QHash<QUuid, qint64> counts = byId(ProfileManager::changeCounts(profiles, plugins));
        // Dropped with this section if it goes first (its destructor waits for this thread).
        QMetaObject::invokeMethod(
            this,
            [this, counts = std::move(counts)]() mutable {
                // Runs on the GUI thread, so the section's members are written there and not by
                // the worker.
                m_counting = false;
                m_changeCounts = std::move(counts);
                // A count asked for during this one is marked stale, so the updateRowStates call
                // below starts it with the newest data.
                if (std::exchange(m_countAgain, false))
                    m_countsStale = true;
                updateRowStates();
            },
            Qt::QueuedConnection);
    });
}

void ProfilesSection::updateSelectionButton()
{
    // Both selection signals lead here, but the number shown is the count of persisted selections.
    // Zero hides the command's surface.
    const qsizetype count = m_viewModel.persistedSelections().size();
    m_selectionCount->setText(QString::number(count));
    m_selectionSurface->setVisible(count > 0);
}

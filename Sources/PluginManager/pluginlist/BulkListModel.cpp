/*
 * Keeps the bulk panel's rows as a copy of the view model's consolidated bulk plug-ins, replaced
 * by a full model reset whenever that list changes, and a map from each listed variant's id to its
 * current path. Beside the rows it holds per-name state for the delegate: a set of marked names, a
 * set of leaving names sharing one level, and one Flash per listed name. A Flash drives a fill
 * opacity through a hold-then-fade animation group and a scale through a spring, and each step
 * emits the model's flashChanged so views repaint. Three view model signals feed it: a full
 * reload, a path reload, or a plain dataChanged over every row.
 */
#include "pluginlist/BulkListModel.h"

#include "operations/PluginManagerViewModel.h"
#include "widgets/Motion.h"
#include "widgets/SpringValue.h"

#include <QPauseAnimation>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

#include <algorithm>

/// One row's appearance flash: the pink fill held, then faded; the row's scale springing up
/// while the fill is held and back when it fades. Without motion the fill goes out at once
/// and the row keeps its size.
class BulkListModel::Flash final : public QObject {
public:
    // The spring starts at scale 1, so a row without motion never leaves its normal size.
    explicit Flash(BulkListModel& model) : m_scale(1.0, {0.25, 0.6})
    {
        // Read once, so a Flash keeps the motion setting it was made with for its whole life.
        const bool animated = Motion::enabled();
        // The group pauses first, then fades. During the pause no valueChanged fires, so the row
        // shows m_level's starting value, kFlashLevel.
        m_fill.addPause(kFlashHoldMs);
        m_fade = new QVariantAnimation(&m_fill);
        m_fade->setStartValue(kFlashLevel);
        m_fade->setEndValue(0.0);
        // With motion off the fade takes no time, so the fill jumps from 0.45 to 0 when the pause
        // ends.
        m_fade->setDuration(animated ? kFlashFadeMs : 0);
        m_fade->setEasingCurve(Motion::easeOut());
        m_fill.addAnimation(m_fade);
        // The model is the connection's context, so the lambda stops running once the model is
        // gone.
        connect(m_fade, &QVariantAnimation::valueChanged, &model, [this, &model](const QVariant& level) {
            m_level = level.toReal();
            Q_EMIT model.flashChanged();
        });
        // The scale rises while the group is in its pause and is sent back to 1 as soon as the
        // fade takes over. Without motion the target is set with animation off.
        connect(&m_fill, &QSequentialAnimationGroup::currentAnimationChanged, this,
                [this, animated](QAbstractAnimation* now) {
                    if (now == m_fade)
                        m_scale.setTarget(1.0, animated);
                });
        // The finish sets the level to 0 outright, whatever the fade's last reported value was.
        connect(&m_fill, &QAbstractAnimation::finished, &model, [this, &model] {
            m_level = 0;
            Q_EMIT model.flashChanged();
        });
        // Spring steps repaint the rows just as fade steps do.
        connect(&m_scale, &SpringValue::valueChanged, &model, &BulkListModel::flashChanged);
        // The fill is started through MotionTimeline::current() rather than by calling start on
        // the group itself.
        MotionTimeline::current().start(m_fill);
        if (animated) // a pop in size would be motion too
            m_scale.setTarget(kFlashScale, true);
    }
    Q_DISABLE_COPY_MOVE(Flash)
    ~Flash() override
    {
        // Gone with its name or with the model: nothing of it reports any more.
        m_fill.blockSignals(true);
        // Blocking signals keeps the group and spring silent while they are torn down, so no
        // flashChanged reaches a model that may be going away too.
        m_fade->blockSignals(true);
        m_scale.blockSignals(true);
    }

    qreal level() const { return m_level; }
    qreal scale() const { return m_scale.value(); }
    // Lit while the group runs (pause or fade) or the spring is still moving; isAnyRowFlashing
    // asks this of every Flash.
    bool isLit() const { return m_fill.state() != QAbstractAnimation::Stopped || m_scale.isMoving(); }

private:
    SpringValue m_scale;
    QSequentialAnimationGroup m_fill;
    QVariantAnimation* m_fade = nullptr;
    // Starts lit, so the row shows the full flash from the first paint, before the fade has
    // reported anything.
    qreal m_level = kFlashLevel;
};

BulkListModel::BulkListModel(PluginManagerViewModel& viewModel, QObject* parent)
    : QAbstractListModel(parent), m_viewModel(viewModel)
{
    // A changed bulk list replaces every row and rebuilds the flashes and paths through reload.
    connect(&m_viewModel, &PluginManagerViewModel::consolidatedBulkPluginsChanged, this, &BulkListModel::reload);
    // A switched bundle moves: its badge names where it is now.
    connect(&m_viewModel, &PluginManagerViewModel::pluginsChanged, this, &BulkListModel::reloadPaths);
    // Active variants change only the badge dots and the accessible description, not the rows
    // themselves. Every row is reported changed; the empty check avoids index(-1).
    connect(&m_viewModel, &PluginManagerViewModel::bulkActiveVariantsChanged, this, [this] {
        if (!m_entries.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_entries.size()) - 1));
    });
    // m_flashes is still empty here, so every name in the first list gets a new Flash and flashes.
    reload();
}

int BulkListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: no row has children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant BulkListModel::data(const QModelIndex& index, int role) const
{
    // entry returns null for a row out of range, so a stale index yields an empty QVariant.
    const ConsolidatedPlugin* plugin = index.isValid() ? entry(index.row()) : nullptr;
    if (!plugin)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
        return plugin->name;
    if (role == Qt::AccessibleDescriptionRole) {
        // The badges are painted, so their names and states are read out with the row.
        QStringList badges;
        // Each badge is read as its label plus its state; for two variants, one active, the result
        // reads "A (active), B (inactive)".
        const QSet<QUuid>& active = m_viewModel.bulkActiveVariants();
        for (const auto& variant : plugin->variants)
            badges.append(variant.badgeLabel() +
                          (active.contains(variant.id) ? QStringLiteral(" (active)") : QStringLiteral(" (inactive)")));
        return badges.join(QStringLiteral(", "));
    }
    return {};
}

// The pointer points into m_entries and is valid only until the next reload replaces the list.
const ConsolidatedPlugin* BulkListModel::entry(int row) const
{
    if (row < 0 || row >= m_entries.size())
        return nullptr;
    return &m_entries.at(row);
}

void BulkListModel::toggleMarked(const QString& name)
{
    // remove reports whether the name was there; if it was not, it is added, so each call flips
    // the mark.
    if (!m_marked.remove(name))
        m_marked.insert(name);
    // Every row with that name is reported, not only the first.
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries.at(row).name == name)
            Q_EMIT dataChanged(index(row), index(row));
    }
    Q_EMIT markedNamesChanged();
}

void BulkListModel::clearMarked()
{
    // Nothing to clear: no signal is sent.
    if (m_marked.isEmpty())
        return;
    m_marked.clear();
    if (!m_entries.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_entries.size()) - 1));
    Q_EMIT markedNamesChanged();
}

// Nothing is emitted here; the caller has the view lay its rows out and paint them again.
void BulkListModel::setLeaving(const QSet<QString>& names, qreal level)
{
    m_leaving = names;
    m_leavingLevel = level;
}

qreal BulkListModel::flashLevel(const QString& name) const
{
    const auto it = m_flashes.constFind(name);
    // A name without a Flash has no fill.
    return it == m_flashes.constEnd() ? 0 : it.value()->level();
}

qreal BulkListModel::flashScale(const QString& name) const
{
    const auto it = m_flashes.constFind(name);
    // A name without a Flash keeps its normal size.
    return it == m_flashes.constEnd() ? 1 : it.value()->scale();
}

bool BulkListModel::isAnyRowFlashing() const
{
    return std::any_of(m_flashes.cbegin(), m_flashes.cend(), [](const auto& flash) { return flash->isLit(); });
}

void BulkListModel::reload()
{
    // The reset brackets the new rows, flashes and paths, so views see them only together.
    beginResetModel();
    m_entries = m_viewModel.consolidatedBulkPlugins();
    // A name keeps its flash while it stays in the list; a new name flashes once.
    QHash<QString, std::shared_ptr<Flash>> flashes;
    // Old flashes are reused by name. With old names {A, B} and new names {B, C}: B keeps its
    // Flash, even if it finished long ago; C gets a new one that starts now; A's Flash is released
    // when the old hash is replaced.
    for (const ConsolidatedPlugin& plugin : m_entries) {
        const auto it = m_flashes.constFind(plugin.name);
        flashes.insert(plugin.name, it != m_flashes.constEnd() ? it.value() : std::make_shared<Flash>(*this));
    }
    m_flashes = std::move(flashes);
    // Paths are rebuilt before endResetModel, so tooltips match the new rows.
    reloadPaths();
    endResetModel();
}

void BulkListModel::reloadPaths()
{
    // Collects the ids of every variant on the list, so paths are kept only for them.
    QSet<QUuid> listed;
    for (const ConsolidatedPlugin& plugin : std::as_const(m_entries)) {
        for (const auto& variant : plugin.variants)
            listed.insert(variant.id);
    }
    // A listed variant missing from plugins() gets no entry, and variantPath returns an empty
    // string for it.
    m_paths.clear();
    for (const AudioPlugin& plugin : m_viewModel.plugins()) {
        if (listed.contains(plugin.id))
            m_paths.insert(plugin.id, plugin.currentPath);
    }
}

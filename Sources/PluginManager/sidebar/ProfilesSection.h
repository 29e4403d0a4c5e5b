#pragma once

#include "sidebar/ProfileDialogs.h"
#include "widgets/FoldingSection.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <thread>

class PluginManagerViewModel;
class ProfileManager;
class ProfileRow;
class Prompter;
class QLabel;
class QVBoxLayout;
class RowButton;

/// "Profiles": the saved profiles with how many plug-ins each would change, the
/// commands to save, create from the selection and import, and per profile preview,
/// apply, update, export and delete.
class ProfilesSection final : public FoldingSection {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProfilesSection)
public:
    ProfilesSection(PluginManagerViewModel& viewModel, ProfileManager& profileManager, Prompter& prompter,
                    QWidget* parent = nullptr);
    ~ProfilesSection() override;

    /// Catalogues with more rows than this (times the profiles) are counted on a worker thread,
    /// the rows' counts following when it is done; smaller ones at once.
    static constexpr qsizetype kCountInPlaceRows = 50000;

    QString countText() const;
    RowButton* saveButton() const { return m_saveButton; }
    RowButton* createFromSelectionButton() const { return m_selectionButton; }
    RowButton* importButton() const { return m_importButton; }
    QList<ProfileRow*> rows() const { return m_rows; }
    bool isShowingEmptyText() const;
    ProfileDialogs& dialogs() { return m_dialogs; }

    /// Starts or ends the table's preview of `profile`.
    void togglePreview(const PluginProfile& profile);

private:
    void rebuildRows();
    void updateRowStates();
    /// Counts every profile's changes again (the catalogue or the profiles changed).
    void countChanges();
    void updateSelectionButton();

    PluginManagerViewModel& m_viewModel;
    ProfileManager& m_profileManager;
    ProfileDialogs m_dialogs;
    QLabel* m_count = nullptr;
    RowButton* m_saveButton = nullptr;
    RowButton* m_selectionButton = nullptr;
    QWidget* m_selectionSurface = nullptr;
    QLabel* m_selectionCount = nullptr;
    RowButton* m_importButton = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QLabel* m_emptyText = nullptr;
    QList<ProfileRow*> m_rows;
    // Each profile's change count, by id, as of the last count; counted once per change of the
    // catalogue or the profiles, not once per signal.
    QHash<QUuid, qint64> m_changeCounts;
    bool m_countsStale = true;
    std::thread m_counter;
    bool m_counting = false;
    bool m_countAgain = false;
};

#pragma once

#include "uadcleanup/UADPluginAuth.h"

#include <QList>
#include <QModelIndex>
#include <QUuid>
#include <QWidget>

#include <utility>

class PluginManagerViewModel;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QToolButton;
class UADCleanupManager;
class UADEntryListModel;

/// The content of the UAD clean-up sheet: a view over the clean-up manager's state
/// (loading, complete, error, empty, or the list of demo plug-ins to choose from) whose
/// disable button hands the chosen ones to the window's view model. Keeps no state of
/// its own beyond its widgets.
class UADCleanupSheet final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UADCleanupSheet)
public:
    enum class State { loading, complete, error, empty, list };

    UADCleanupSheet(UADCleanupManager& manager, PluginManagerViewModel& viewModel, QWidget* parent = nullptr);

    /// The state the manager's properties call for, in precedence order.
    static State stateFor(const UADCleanupManager& manager);
    static QString completionText(int disabledCount);
    static QString selectionText(int selectedCount);
    static QString footerText(int authorizedCount, int alreadyDisabledCount);
    static QString disableTitle(int selectedCount);

    State state() const { return m_state; }
    QToolButton* closeButton() const { return m_close; }
    /// The error page's text, read-only; it wraps and scrolls.
    QTextEdit* messageView() const { return m_message; }
    QLabel* completionLabel() const { return m_completion; }
    QPushButton* doneButton() const { return m_done; }
    QPushButton* tryAgainButton() const { return m_tryAgain; }
    QPushButton* errorCancelButton() const { return m_errorCancel; }
    QPushButton* expiredOnlyButton() const { return m_expiredOnly; }
    QPushButton* allDemosButton() const { return m_allDemos; }
    QPushButton* noneButton() const { return m_none; }
    QLabel* selectionLabel() const { return m_selection; }
    QLabel* footerLabel() const { return m_footer; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* disableButton() const { return m_disable; }
    /// The headers of the list sections shown, in order.
    QStringList sectionTitles() const;
    /// The list of the sections' headers and rows: one row per entry, checkable in the first
    /// three sections, passive in "Already disabled".
    QListView* list() const { return m_list; }
    /// The list row of an entry; invalid when the entry is not listed.
    QModelIndex rowIndex(const QUuid& id) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
public:
    /// One section of the list: its header and its rows.
    struct Section {
        QString title;
        QString symbol;
        QColor colour;
        QList<UADPluginAuth> rows;
        bool interactive = true;
    };

private:
    QWidget* buildHeader();
    QWidget* buildLoadingPage();
    QWidget* buildCompletePage();
    QWidget* buildErrorPage();
    QWidget* buildEmptyPage();
    QWidget* buildListPage();
    QWidget* buildToolbar();
    QWidget* buildFooter();
    QList<Section> sections() const;
    void refresh();
    void refreshList();
    void close();

    UADCleanupManager& m_manager;
    PluginManagerViewModel& m_viewModel;
    State m_state = State::loading;

    QStackedWidget* m_pages = nullptr;
    QToolButton* m_close = nullptr;
    QTextEdit* m_message = nullptr;
    QLabel* m_completion = nullptr;
    QPushButton* m_done = nullptr;
    QPushButton* m_tryAgain = nullptr;
    QPushButton* m_errorCancel = nullptr;
    QPushButton* m_expiredOnly = nullptr;
    QPushButton* m_allDemos = nullptr;
    QPushButton* m_none = nullptr;
    QLabel* m_selection = nullptr;
    QLabel* m_footer = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_disable = nullptr;
    QListView* m_list = nullptr;
    UADEntryListModel* m_model = nullptr;
    QStringList m_sectionTitles;
    /// What the shown rows were built from: rebuilt only when it changes, so a toggled
    /// row keeps its keyboard focus.
    QList<std::pair<QUuid, int>> m_rowShape;
};

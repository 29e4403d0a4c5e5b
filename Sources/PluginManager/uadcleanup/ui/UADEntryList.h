#pragma once

#include "uadcleanup/UADPluginAuth.h"
#include "uadcleanup/ui/UADCleanupSheet.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

/// The clean-up sheet's sections as one list: a header row per section, then its entries.
/// Entries of the first three sections are checkable (checked = selected for disabling); those
/// of "Already disabled" are passive. A check change goes to the manager through `toggle`; the
/// model changes only when the sheet hands it the manager's state.
class UADEntryListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UADEntryListModel)
public:
    enum Role { KindRole = Qt::UserRole + 1, StatusRole, StatusColourRole, SymbolRole, ColourRole, IdRole };
    enum class Kind { header, entry, disabled };

    UADEntryListModel(std::function<void(const QUuid&)> toggle, QObject* parent = nullptr);

    /// Every row anew (a new profile, or entries that moved between sections).
    void setSections(const QList<UADCleanupSheet::Section>& sections);
    /// The marks of rows already listed, from the manager's entries.
    void updateSelection(const QList<UADPluginAuth>& entries);
    QModelIndex indexOf(const QUuid& id) const;
    Kind kind(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Row {
        Kind kind;
        int section;
        UADPluginAuth entry; // entries only
    };
    std::function<void(const QUuid&)> m_toggle;
    QList<UADCleanupSheet::Section> m_sections;
    std::vector<Row> m_rows;
    QHash<QUuid, int> m_rowOf;
};

/// Draws the list's rows as the sheet shows them: a section header (its symbol and title in its
/// colour), an entry (its mark, name and status, with rounded hover and focus washes), or an
/// already-disabled entry (a faint mark, its name and "Already disabled", greyed).
class UADEntryDelegate final : public QStyledItemDelegate {
public:
    explicit UADEntryDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int kSideMargin = 16;    ///< the list's own left and right margin
    static constexpr int kEndMargin = 8;      ///< above the first row and below the last
    static constexpr int kGap = 2;            ///< between two rows
    static constexpr int kHeaderSpacing = 10; ///< above a header that is not the first row

private:
    QFont m_nameFont;
    QFont m_statusFont;
    QFont m_headerFont;
    // Worked out once: a long list asks every row's size when it lays itself out.
    int m_headerHeight;
    int m_textHeight;
};

/// The list view: Tab stops once on it, the arrows, Home, End and the page keys walk its
/// entries (headers are passed over), Space, Return and Enter toggle the current entry's mark,
/// and a click on an entry toggles it.
class UADEntryList final : public QListView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UADEntryList)
public:
    explicit UADEntryList(QWidget* parent = nullptr);
    void keyboardSearch(const QString& search) override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    UADEntryListModel::Kind kindAt(const QModelIndex& index) const;
    void toggle(const QModelIndex& index);
    QPersistentModelIndex m_pressed;
};

/*
 * Replaces Qt's accessibility tree for list and table views with one driven by an ItemViewActions
 * object, which supplies check states, descriptions, actions and painted sub-controls ("parts").
 * install registers a factory and a ViewTracker per view. The factory builds a ViewAccessible for
 * each registered view; it hands out a CellAccessible per item or header section, and each cell
 * hands out PartAccessible children. All of these are registered with QAccessible and cached by
 * id, and ViewAccessible drops the cells on structural model changes. ViewTracker remembers each
 * item's and part's checked state so dataChanged posts a state event only for real flips. The
 * announce functions let callers post focus and sort events.
 */
#include "widgets/ItemViewAccessible.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>

#include <algorithm>

// By default an item has no key bindings, is not checkable, has no description and no parts, and a
// part action does nothing.
QStringList ItemViewActions::keyBindings(const QModelIndex&, const QString&) const
{
    return {};
}
std::optional<bool> ItemViewActions::checkedState(const QModelIndex&) const
{
    return std::nullopt;
}
QString ItemViewActions::description(const QModelIndex&) const
{
    return {};
}
QList<ItemViewActions::Part> ItemViewActions::parts(const QModelIndex&) const
{
    return {};
}
void ItemViewActions::doPartAction(const QModelIndex&, int) {}

namespace {

class ViewTracker;

// Maps each installed view to its tracker. It is built on first use, and entries are removed when
// the view is destroyed.
QHash<QObject*, ViewTracker*>& registry()
{
    static QHash<QObject*, ViewTracker*> views;
    return views;
}

QTableView* tableOf(const QAbstractItemView* view)
{
    // qobject_cast needs a non-const pointer. The result is null for any view that is not a
    // QTableView, such as a list.
    return qobject_cast<QTableView*>(const_cast<QAbstractItemView*>(view));
}

/// The view's horizontal header when it shows one.
QHeaderView* shownHeader(const QAbstractItemView* view)
{
    const QTableView* table = tableOf(view);
    // Null when the view is not a table or its horizontal header is hidden.
    return table && !table->horizontalHeader()->isHidden() ? table->horizontalHeader() : nullptr;
}

// A table numbers its children as QTableView does in its own events: its header row first and,
// in every row, its header column first, whether the headers are shown or not.
int headerRows(const QAbstractItemView* view)
{
    // Always one header row and one header column for tables, hidden or not, so child numbering
    // does not shift when headers toggle.
    return tableOf(view) ? 1 : 0;
}
int headerColumns(const QAbstractItemView* view)
{
    return tableOf(view) ? 1 : 0;
}

QRect toGlobal(const QWidget* widget, const QRect& rect)
{
    // Only the top-left corner is mapped; widget-to-global mapping keeps the size.
    return {widget->mapToGlobal(rect.topLeft()), rect.size()};
}

class ViewAccessible;
ViewAccessible* viewInterface(QAbstractItemView* view);

/// Follows a view's model for assistive technology: remembers the switches and ticks its items
/// and their parts showed, and announces the ones that change.
class ViewTracker final : public QObject {
public:
    // As a child of the view, the tracker is destroyed with it. The event filter lets it rebind
    // when a model is set after install.
    ViewTracker(QAbstractItemView* view, ItemViewActions* actions) : QObject(view), m_view(view), m_actions(actions)
    {
        view->installEventFilter(this);
        bind();
    }

    ItemViewActions* actions() const { return m_actions; }

    /// Keeps what the item at (row, column) and its parts show now, to tell a change later.
    void remember(int row, int column)
    {
        // Nothing is stored while no assistive client is active, or for positions outside the
        // model.
        if (!QAccessible::isActive() || row < 0 || column < 0 || !m_view->model())
            return;
        const QModelIndex index = m_view->model()->index(row, column, m_view->rootIndex());
        if (!index.isValid())
            return;
        // A whole-item check state is stored under part −1, which key() packs as 0.
        if (const std::optional<bool> checked = m_actions->checkedState(index))
            m_shown.insert(key(row, column, -1), *checked);
        const QList<ItemViewActions::Part> parts = m_actions->parts(index);
        for (int i = 0; i < parts.size(); ++i) {
            if (parts.at(i).checked)
                m_shown.insert(key(row, column, i), *parts.at(i).checked);
        }
    }

    /// Connects to the view's model and selection (again, after the view was given another).
    void bind()
    {
        QAbstractItemModel* model = m_view->model();
        // When nothing changed, this returns early. Otherwise the old connections are cut and
        // every remembered state is cleared, because it belonged to the previous model.
        if (model == m_model && m_view->selectionModel() == m_selection)
            return;
        for (const QMetaObject::Connection& connection : std::as_const(m_connections))
            QObject::disconnect(connection);
        m_connections.clear();
        m_shown.clear();
        m_model = model;
        m_selection = m_view->selectionModel();
        // Without a model nothing is connected; a later Show or Polish calls bind again.
        if (!model)
            return;
        m_connections.append(connect(
            model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) { announce(topLeft, bottomRight); }));
        // After structural changes a (row, column) key may name another item, so everything is
        // forgotten. The next dataChanged for such an item is then recorded without an
        // announcement.
        const auto forget = [this] { m_shown.clear(); };
        m_connections.append(connect(model, &QAbstractItemModel::modelReset, this, forget));
        m_connections.append(connect(model, &QAbstractItemModel::layoutChanged, this, forget));
        m_connections.append(connect(model, &QAbstractItemModel::rowsInserted, this, forget));
        m_connections.append(connect(model, &QAbstractItemModel::rowsRemoved, this, forget));
        m_connections.append(connect(model, &QAbstractItemModel::rowsMoved, this, forget));
        m_connections.append(connect(model, &QAbstractItemModel::columnsInserted, this, forget));
        m_connections.append(connect(model, &QAbstractItemModel::columnsRemoved, this, forget));
        if (m_selection) {
            // The item the keyboard is on is the one a switch is most likely flipped on.
            m_connections.append(
                connect(m_selection, &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
                    // Remembers every column of the newly current row. An invalid index ends the
                    // loop at once.
                    for (int column = 0;
                         current.isValid() && column < m_view->model()->columnCount(m_view->rootIndex()); ++column)
                        remember(current.row(), column);
                }));
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Show and Polish trigger a rebind, which is cheap when nothing changed. The filter never
        // consumes the event.
        if (watched == m_view && (event->type() == QEvent::Show || event->type() == QEvent::Polish))
            bind();
        return QObject::eventFilter(watched, event);
    }

private:
    static quint64 key(int row, int column, int part)
    {
        // The row fills the high 32 bits, the column bits 16–31, and part+1 the low 16. For
        // example, row 3, column 2, part 0 packs to 0x0000000300020001. Keys stay distinct while
        // the column and part+1 are below 65536.
        return (quint64(quint32(row)) << 32) | (quint64(quint16(column)) << 16) | quint16(part + 1);
    }

    void announce(const QModelIndex& topLeft, const QModelIndex& bottomRight);

    QAbstractItemView* m_view;
    ItemViewActions* m_actions;
    QPointer<QAbstractItemModel> m_model;
    QPointer<QItemSelectionModel> m_selection;
    QList<QMetaObject::Connection> m_connections;
    // The last checked state seen for each packed key.
    QHash<quint64, bool> m_shown;
};

/// A painted control inside an item.
class PartAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PartAccessible(QAccessibleInterface* cell, QAbstractItemView* view, ItemViewActions* actions,
                   const QPersistentModelIndex& index, int part)
        : m_cellId(QAccessible::uniqueId(cell)), m_view(view), m_actions(actions), m_index(index), m_part(part)
    {
    }

    // The part list is re-queried on each call, so this interface turns invalid when the list
    // shrinks below m_part or the item's row disappears.
    bool isValid() const override { return m_view && m_index.isValid() && m_part < m_actions->parts(m_index).size(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::accessibleInterface(m_cellId); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}
    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        if (kind == QAccessible::Name)
            return part().name;
        return kind == QAccessible::Description ? part().description : QString();
    }
    // Part rects are in viewport coordinates and are mapped to global screen coordinates.
    QRect rect() const override { return isValid() ? toGlobal(m_view->viewport(), part().rect) : QRect(); }
    QAccessible::Role role() const override
    {
        // A part with a checked state is a checkbox; any other part is a button.
        return isValid() && part().checked ? QAccessible::CheckBox : QAccessible::Button;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invalid = !isValid();
        if (state.invalid)
            return state;
        const ItemViewActions::Part shown = part();
        state.focusable = true;
        // A part counts as focused only while the view itself has keyboard focus.
        state.focused = shown.focused && m_view->hasFocus();
        if (shown.checked) {
            state.checkable = true;
            state.checked = *shown.checked;
        }
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        if (!isValid())
            return {};
        // Exactly one action: toggle for a checkable part, press otherwise.
        return {part().checked ? toggleAction() : pressAction()};
    }
    void doAction(const QString& name) override
    {
        // Only the advertised action name is forwarded.
        if (actionNames().contains(name))
            m_actions->doPartAction(m_index, m_part);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Callers check isValid first; otherwise at() could be handed an out-of-range position.
    ItemViewActions::Part part() const { return m_actions->parts(m_index).at(m_part); }

    QAccessible::Id m_cellId;
    QPointer<QAbstractItemView> m_view;
    ItemViewActions* m_actions;
    QPersistentModelIndex m_index;
    int m_part;
};

/// One item, or one header section: row -1 is the header row, column -1 the header column (the
/// table's row numbers), both -1 the corner where they meet.
class CellAccessible final : public QAccessibleInterface,
                             public QAccessibleTableCellInterface,
                             public QAccessibleActionInterface {
public:
    // A cell stores its row and column, not a model index, so every query reads the current model
    // through index().
    CellAccessible(QAbstractItemView* view, ItemViewActions* actions, int row, int column)
        : m_view(view), m_actions(actions), m_row(row), m_column(column)
    {
    }
    ~CellAccessible() override
    {
        // Deletes the part interfaces this cell registered.
        for (const QAccessible::Id id : std::as_const(m_parts))
            QAccessible::deleteAccessibleInterface(id);
    }

    bool isValid() const override
    {
        if (!m_view || !m_view->model())
            return false;
        // Header coordinates (−1) exist only for tables.
        if ((m_row < 0 || m_column < 0) && !tableOf(m_view))
            return false;
        // Checked against the current counts, so a cell kept for a row that was later removed
        // reports itself invalid.
        return m_row >= -1 && m_column >= -1 && m_row < m_view->model()->rowCount(m_view->rootIndex()) &&
               m_column < m_view->model()->columnCount(m_view->rootIndex());
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Returns the first part whose global rect holds the point.
        for (int i = 0; i < childCount(); ++i) {
            if (QAccessibleInterface* part = child(i); part && part->rect().contains(x, y))
                return part;
        }
        return nullptr;
    }
    int childCount() const override { return isItem() && isValid() ? int(m_actions->parts(index()).size()) : 0; }
    QAccessibleInterface* child(int i) const override
    {
        if (i < 0 || i >= childCount())
            return nullptr;
        // Parts are created lazily, in order, up to i; asking for child(2) first creates parts 0,
        // 1 and 2. Their ids are reused on later calls.
        while (m_parts.size() <= i) {
            auto* part =
                new PartAccessible(const_cast<CellAccessible*>(this), m_view, m_actions, index(), int(m_parts.size()));
            m_parts.append(QAccessible::registerAccessibleInterface(part));
        }
        return QAccessible::accessibleInterface(m_parts.at(i));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < m_parts.size(); ++i) {
            if (QAccessible::accessibleInterface(m_parts.at(i)) == child)
                return i;
        }
        return -1;
    }
    QAccessibleInterface* focusChild() const override
    {
        if (!isItem() || !isValid())
            return nullptr;
        // The first part flagged as focused wins.
        const QList<ItemViewActions::Part> parts = m_actions->parts(index());
        for (int i = 0; i < parts.size(); ++i) {
            if (parts.at(i).focused)
                return child(i);
        }
        return nullptr;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override
    {
        if (isColumnHeader())
            return QAccessible::ColumnHeader;
        if (isRowHeader())
            return QAccessible::RowHeader;
        if (!isItem())
            return QAccessible::Pane; // the corner
        return tableOf(m_view) ? QAccessible::Cell : QAccessible::ListItem;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid() || !m_view->model())
            return {};
        if (!isItem()) {
            // The column the rows are sorted by says which way.
            if (kind == QAccessible::Description && isColumnHeader()) {
                // Only the shown header's sort section describes a sort direction.
                const QHeaderView* header = shownHeader(m_view);
                if (header && header->isSortIndicatorShown() && header->sortIndicatorSection() == m_column)
                    return header->sortIndicatorOrder() == Qt::AscendingOrder ? QStringLiteral("Sorted ascending")
                                                                              : QStringLiteral("Sorted descending");
                return {};
            }
            if (kind != QAccessible::Name)
                return {};
            if (isColumnHeader())
                return m_view->model()->headerData(m_column, Qt::Horizontal).toString();
            if (isRowHeader())
                return m_view->model()->headerData(m_row, Qt::Vertical).toString();
            return {};
        }
        if (kind == QAccessible::Name) {
            // AccessibleTextRole is preferred, then DisplayRole, then "None".
            QString shown = index().data(Qt::AccessibleTextRole).toString();
            if (shown.isEmpty())
                shown = index().data(Qt::DisplayRole).toString();
            // An empty item still needs a name to be announced.
            return shown.isEmpty() ? QStringLiteral("None") : shown;
        }
        if (kind == QAccessible::Description)
            return m_actions->description(index());
        return {};
    }

    QRect rect() const override
    {
        // Invalid cells and header cells whose header is hidden have an empty rect.
        if (!isValid() || isHidden())
            return {};
        QTableView* table = tableOf(m_view);
        if (isColumnHeader()) {
            QHeaderView* header = table->horizontalHeader();
            // A section spans its viewport position and size along the header and the header's
            // full depth across.
            return toGlobal(header->viewport(), QRect(header->sectionViewportPosition(m_column), 0,
                                                      header->sectionSize(m_column), header->height()));
        }
        if (isRowHeader()) {
            QHeaderView* header = table->verticalHeader();
            return toGlobal(header->viewport(), QRect(0, header->sectionViewportPosition(m_row), header->width(),
                                                      header->sectionSize(m_row)));
        }
        if (!isItem())
            return {};
        return toGlobal(m_view->viewport(), m_view->visualRect(index()));
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        if (!isItem()) {
            // Header cells are invisible while their header is hidden; only shown column headers
            // report focus.
            state.invisible = isHidden();
            if (isColumnHeader() && !state.invisible) {
                QHeaderView* header = tableOf(m_view)->horizontalHeader();
                state.focusable = bool(header->focusPolicy() & Qt::TabFocus);
                // The focused section is read from the header's "focusedSection" property; an
                // absent property reads as 0.
                state.focused = header->hasFocus() && header->property("focusedSection").toInt() == m_column;
            }
            return state;
        }
        // An item is offscreen when its visual rect misses the viewport.
        state.offscreen = !m_view->visualRect(index()).intersects(m_view->viewport()->rect());
        state.focusable = true;
        // When a part holds focus, the item itself is not reported focused, so focus lands on the
        // part.
        state.focused = m_view->hasFocus() && m_view->currentIndex() == index() && !focusChild();
        state.selectable = m_view->selectionMode() != QAbstractItemView::NoSelection;
        state.selected = isSelected();
        if (const std::optional<bool> checked = m_actions->checkedState(index())) {
            state.checkable = true;
            state.checked = *checked;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override
    {
        return isItem() && isValid() && m_view->selectionModel() && m_view->selectionModel()->isSelected(index());
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    QStringList actionNames() const override
    {
        if (!isValid())
            return {};
        // A column header offers press only while shown and titled. The corner and row headers
        // offer nothing, and items take their action names from the actions object.
        if (isColumnHeader())
            return isHidden() || m_view->model()->headerData(m_column, Qt::Horizontal).toString().isEmpty()
                       ? QStringList()
                       : QStringList{pressAction()};
        if (!isItem())
            return {};
        return m_actions->actionNames(index());
    }
    void doAction(const QString& name) override
    {
        if (!actionNames().contains(name))
            return;
        if (isColumnHeader()) {
            // The header's own road for a click on a section.
            if (QHeaderView* header = shownHeader(m_view))
                Q_EMIT header->sectionClicked(m_column);
            return;
        }
        // Items forward the action with the cell's current model index.
        m_actions->doAction(index(), name);
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        return isValid() && isItem() ? m_actions->keyBindings(index(), name) : QStringList();
    }

private:
    // Rebuilt under the view's root index on every call. It is invalid for positions the model no
    // longer has.
    QModelIndex index() const { return m_view->model()->index(m_row, m_column, m_view->rootIndex()); }
    bool isItem() const { return m_row >= 0 && m_column >= 0; }
    bool isColumnHeader() const { return m_row < 0 && m_column >= 0; }
    bool isRowHeader() const { return m_row >= 0 && m_column < 0; }
    /// A header part whose header the table does not show.
    bool isHidden() const
    {
        // Lists and items are never hidden; the corner is hidden when either header is hidden.
        const QTableView* table = tableOf(m_view);
        if (!table || isItem())
            return false;
        const bool rowsShown = !table->horizontalHeader()->isHidden();
        const bool columnsShown = !table->verticalHeader()->isHidden();
        if (isColumnHeader())
            return !rowsShown;
        if (isRowHeader())
            return !columnsShown;
        return !rowsShown || !columnsShown;
    }

    QPointer<QAbstractItemView> m_view;
    ItemViewActions* m_actions;
    int m_row;
    int m_column;
    // Mutable because the const child() fills it lazily.
    mutable QList<QAccessible::Id> m_parts;
};

/// The view: numbered as the view numbers its own events (see headerRows()).
class ViewAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    // Role is Table for tables and List otherwise. bind() catches a model set after install.
    ViewAccessible(QAbstractItemView* view, ViewTracker* tracker)
        : QAccessibleWidget(view, tableOf(view) ? QAccessible::Table : QAccessible::List), m_tracker(tracker)
    {
        tracker->bind();
    }
    // Deletes every cached cell interface.
    ~ViewAccessible() override { dropChildren(); }

    QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }
    ItemViewActions* actions() const { return m_tracker->actions(); }
    // For example, 3 model columns in a table give a stride of 4.
    int stride() const { return columnCount() + headerColumns(view()); }

    QAccessibleInterface* cell(int row, int column) const
    {
        // Rows run from −1 (tables only) to rowCount−1, and columns likewise.
        if (column < -headerColumns(view()) || column >= columnCount() || row < -headerRows(view()) ||
            row >= rowCount())
            return nullptr;
        // Flattens the shifted coordinates. In a 3-column table, cell(0,1) maps to (0+1)*4+1+1=6
        // and the corner (−1,−1) maps to 0.
        const int key = (row + headerRows(view())) * stride() + column + headerColumns(view());
        // A missing key yields id 0, which is taken to mean the cell is not yet made.
        if (const QAccessible::Id id = m_children.value(key))
            return QAccessible::accessibleInterface(id);
        auto* created = new CellAccessible(view(), actions(), row, column);
        m_children.insert(key, QAccessible::registerAccessibleInterface(created));
        // What a client now holds is what a later change is measured against.
        m_tracker->remember(row, column);
        return created;
    }

    // For tables this includes the header row and column even when hidden, matching child().
    int childCount() const override { return (rowCount() + headerRows(view())) * stride(); }
    QAccessibleInterface* child(int index) const override
    {
        const int columns = stride();
        if (index < 0 || columns == 0 || columnCount() == 0)
            return nullptr;
        // Inverts the key: with stride 4, index 6 gives row 6/4−1=0 and column 6%4−1=1.
        return cell(index / columns - headerRows(view()), index % columns - headerColumns(view()));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Only valid cells whose parent is this view get an index.
        if (!child || !child->isValid() || child->parent() != this)
            return -1;
        auto* item = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
        return item ? (item->rowIndex() + headerRows(view())) * stride() + item->columnIndex() + headerColumns(view())
                    : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The point is tried against the view's items first, then against the shown horizontal
        // header.
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        if (index.isValid())
            return cell(index.row(), index.column());
        if (QHeaderView* header = shownHeader(view())) {
            const QPoint inHeader = header->viewport()->mapFromGlobal(QPoint(x, y));
            if (header->viewport()->rect().contains(inHeader))
                return cell(-1, header->logicalIndexAt(inHeader));
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        // Header focus wins. Otherwise focus goes to the current item's focused part, or to the
        // item itself.
        if (QHeaderView* header = shownHeader(view()); header && header->hasFocus())
            return cell(-1, header->property("focusedSection").toInt());
        const QModelIndex current = view()->currentIndex();
        if (!view()->hasFocus() || !current.isValid())
            return nullptr;
        QAccessibleInterface* item = cell(current.row(), current.column());
        QAccessibleInterface* part = item ? item->focusChild() : nullptr;
        return part ? part : item;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        // Header cells are reachable only through cell(), not through the table interface.
        return row < 0 || column < 0 ? nullptr : cell(row, column);
    }
    // Only whole rows count: selected rows times columns.
    int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        for (int row : selectedRows()) {
            for (int column = 0; column < columnCount(); ++column)
                cells.append(cell(row, column));
        }
        return cells;
    }
    QString columnDescription(int column) const override
    {
        return view()->model() ? view()->model()->headerData(column, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return view()->model() ? view()->model()->columnCount(view()->rootIndex()) : 0; }
    int rowCount() const override { return view()->model() ? view()->model()->rowCount(view()->rootIndex()) : 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (const QItemSelectionModel* selection = view()->selectionModel()) {
            // Sorted ascending, since the selection model lists rows in no promised order.
            for (const QModelIndex& index : selection->selectedRows())
                rows.append(index.row());
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override
    {
        return view()->selectionModel() && view()->selectionModel()->isRowSelected(row, view()->rootIndex());
    }
    bool selectRow(int row) override { return select(row, QItemSelectionModel::Select); }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override { return select(row, QItemSelectionModel::Deselect); }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override
    {
        // Rows and columns stay where they are when only data changes: a client keeps the
        // items it holds (and hears their state changes). Any other change may move rows:
        // items are made again, from the model, when next asked for.
        // Rows added after the last (the next page of a list) move none either: the item a
        // client was just told the keyboard is on stays the same object.
        if (event->modelChangeType() == QAccessibleTableModelChangeEvent::DataChanged)
            return;
        // Example: a list with 10 rows gets 2 appended. The event has firstRow 10 and lastRow 11,
        // and rowCount is now 12, so 10 == 12−2 and the cells are kept.
        const int added = event->lastRow() - event->firstRow() + 1;
        if (event->modelChangeType() == QAccessibleTableModelChangeEvent::RowsInserted && added > 0 &&
            event->firstRow() == rowCount() - added)
            return;
        // Every cell is deleted; cell() rebuilds them from the model on demand.
        dropChildren();
    }

private:
    bool select(int row, QItemSelectionModel::SelectionFlags how)
    {
        // Returns false for out-of-range rows or when selection is disabled. Column 0 together
        // with the Rows flag selects the whole row.
        if (row < 0 || row >= rowCount() || view()->selectionMode() == QAbstractItemView::NoSelection)
            return false;
        view()->selectionModel()->select(view()->model()->index(row, 0, view()->rootIndex()),
                                         how | QItemSelectionModel::Rows);
        return true;
    }
    void dropChildren()
    {
        for (const QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
        m_children.clear();
    }

    ViewTracker* m_tracker;
    mutable QHash<int, QAccessible::Id> m_children;
};

QList<QAccessibleInterface*> CellAccessible::columnHeaderCells() const
{
    // Only items get a header cell, and only when the view's parent interface is a ViewAccessible
    // and the header is shown.
    auto* view = dynamic_cast<ViewAccessible*>(parent());
    if (!isItem() || !view || !shownHeader(m_view))
        return {};
    return {view->cell(-1, m_column)};
}

ViewAccessible* viewInterface(QAbstractItemView* view)
{
    // The query runs the factory. A view without install yields a different interface, and the
    // cast gives null.
    return dynamic_cast<ViewAccessible*>(QAccessible::queryAccessibleInterface(view));
}

void ViewTracker::announce(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (!QAccessible::isActive() || !topLeft.isValid() || !bottomRight.isValid())
        return;
    ViewAccessible* table = viewInterface(m_view);
    if (!table)
        return;
    // A key seen for the first time is stored and reports no change. Only a flip from a remembered
    // value returns true and updates it.
    const auto changed = [this](quint64 slot, bool now) {
        const auto it = m_shown.find(slot);
        if (it == m_shown.end()) {
            m_shown.insert(slot, now);
            return false;
        }
        if (it.value() == now)
            return false;
        it.value() = now;
        return true;
    };
    // The state set names which flag changed (checked), not its new value; clients re-read
    // state().
    const auto post = [](QAccessibleInterface* iface) {
        if (!iface)
            return;
        QAccessible::State checked;
        checked.checked = true;
        QAccessibleStateChangeEvent event(iface, checked);
        QAccessible::updateAccessibility(&event);
    };
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
            const QModelIndex index = m_view->model()->index(row, column, m_view->rootIndex());
            if (const std::optional<bool> checked = m_actions->checkedState(index);
                checked && changed(key(row, column, -1), *checked))
                post(table->cell(row, column));
            const QList<ItemViewActions::Part> parts = m_actions->parts(index);
            for (int i = 0; i < parts.size(); ++i) {
                if (parts.at(i).checked && changed(key(row, column, i), *parts.at(i).checked)) {
                    // Part events go through the cell's child(i), which creates part interfaces as
                    // needed.
                    if (QAccessibleInterface* item = table->cell(row, column))
                        post(item->child(i));
                }
            }
        }
    }
}

QAccessibleInterface* viewFactory(const QString&, QObject* object)
{
    // Objects without a tracker yield null, leaving them to Qt's other factories.
    ViewTracker* tracker = registry().value(object);
    return tracker ? new ViewAccessible(static_cast<QAbstractItemView*>(object), tracker) : nullptr;
}

void postFocus(QAccessibleInterface* iface)
{
    if (!iface)
        return;
    QAccessibleEvent event(iface, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

} // namespace

namespace ItemViewAccessible {

void install(QAbstractItemView* view, ItemViewActions* actions)
{
    QAccessible::installFactory(&viewFactory); // a second install is ignored
    // The tracker is a child of the view and is owned by it; the registry only points to it.
    registry().insert(view, new ViewTracker(view, actions));
    // Setting a widget's accessible name already asks for (and keeps) its interface: drop any
    // made before, so the next request makes this one.
    if (QAccessibleInterface* earlier = QAccessible::queryAccessibleInterface(view))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(earlier));
    // Drops the registry entry once the view is gone, so the factory never sees a dangling key.
    QObject::connect(view, &QObject::destroyed, [view] { registry().remove(view); });
}

void announcePartFocus(QAbstractItemView* view, const QModelIndex& index, int part)
{
    if (!QAccessible::isActive() || !index.isValid())
        return;
    ViewAccessible* table = viewInterface(view);
    QAccessibleInterface* item = table ? table->cell(index.row(), index.column()) : nullptr;
    if (!item)
        return;
    // A negative part announces the item itself.
    postFocus(part < 0 ? item : item->child(part));
}

void announceHeaderFocus(QAbstractItemView* view, int section)
{
    if (!QAccessible::isActive())
        return;
    if (ViewAccessible* table = viewInterface(view))
        postFocus(table->cell(-1, section));
}

void announceSortChange(QAbstractItemView* view, int section)
{
    if (!QAccessible::isActive())
        return;
    ViewAccessible* table = viewInterface(view);
    QAccessibleInterface* cell = table ? table->cell(-1, section) : nullptr;
    if (!cell)
        return;
    // DescriptionChanged makes clients re-read the header's "Sorted ascending" or "Sorted
    // descending" description.
    QAccessibleEvent event(cell, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace ItemViewAccessible

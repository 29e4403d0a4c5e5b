/*
 * Flattens the clean-up sheet's sections into one list model of header and entry rows, draws those
 * rows, and steers keyboard and mouse so only entries take focus and toggle. The sheet calls
 * setSections() when the rows must be rebuilt and updateSelection() when only marks change. A
 * toggle from the view goes through setData() to the `toggle` callback and never edits a row
 * itself; the new mark arrives only when the sheet passes the manager's entries back. m_rows and
 * m_rowOf are rebuilt together, since m_rowOf holds row numbers into m_rows. The delegate reads
 * everything through the model's roles.
 */
#include "uadcleanup/ui/UADEntryList.h"

#include "widgets/AppTheme.h"
#include "widgets/SymbolIcons.h"
#include "widgets/Typography.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>

#include <algorithm>

namespace {

// Inner padding of a row's box: kRowMargin before the mark and after the text, kRowVerticalMargin
// above and below the two text lines in sizeHint().
constexpr int kRowMargin = 6;
constexpr int kRowVerticalMargin = 4;
constexpr int kMarkSpacing = 10;
constexpr int kLineSpacing = 2;
constexpr int kHeaderSymbolSpacing = 6;
constexpr int kHeaderBottom = 2;

// The status line of passive rows, also given as their accessible description.
const QString kAlreadyDisabled = QStringLiteral("Already disabled");

// A symbol drawn once per look and kept in the pixmap cache: a long list shows the same few
// symbols on every row.
QPixmap uadSymbolPixmap(const QString& symbol, int size, const QColor& colour, qreal devicePixelRatio)
{
    // Every input that changes the drawing is in the key, alpha included through rgba(), so the
    // same symbol at 1x and 2x, or checked and unchecked, are cached apart.
    const QString key =
        QStringLiteral("uadcleanup/%1/%2/%3/%4").arg(symbol).arg(size).arg(colour.rgba()).arg(devicePixelRatio);
    QPixmap pixmap;
    // The pixmap cache may evict at any time; a later miss just draws the symbol again.
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = SymbolIcons::pixmap(symbol, size, colour, devicePixelRatio);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

} // namespace

// --- Model ---

UADEntryListModel::UADEntryListModel(std::function<void(const QUuid&)> toggle, QObject* parent)
    : QAbstractListModel(parent), m_toggle(std::move(toggle))
{
}

void UADEntryListModel::setSections(const QList<UADCleanupSheet::Section>& sections)
{
    // A reset drops every index the view holds, the current one included.
    beginResetModel();
    m_sections = sections;
    m_rows.clear();
    m_rowOf.clear();
    for (qsizetype s = 0; s < m_sections.size(); ++s) {
        // The section's rows live in m_rows; the copy in m_sections is not needed twice.
        const QList<UADPluginAuth> entries = std::exchange(m_sections[s].rows, {});
        // Row numbers: sections of two entries and one entry give header, entry, entry, header,
        // entry, and m_rowOf maps the three ids to 1, 2 and 4; each entry's row is m_rows.size()
        // taken before its push.
        m_rows.push_back({Kind::header, int(s), {}});
        const Kind kind = m_sections[s].interactive ? Kind::entry : Kind::disabled;
        for (const UADPluginAuth& entry : entries) {
            // With a repeated id the later row overwrites the earlier one here, so only the later
            // row is reachable through updateSelection() and indexOf().
            m_rowOf.insert(entry.id, int(m_rows.size()));
            m_rows.push_back({kind, int(s), entry});
        }
    }
    endResetModel();
}

void UADEntryListModel::updateSelection(const QList<UADPluginAuth>& entries)
{
    // The span of changed rows, so one dataChanged covers them all: changes at rows 2 and 7 signal
    // rows 2 to 7, repainting the unchanged rows between.
    int first = -1;
    int last = -1;
    for (const UADPluginAuth& entry : entries) {
        const auto it = m_rowOf.constFind(entry.id);
        // Entries not listed are skipped, and so are unchanged marks; when nothing changed no
        // signal is sent.
        if (it == m_rowOf.cend())
            continue;
        // Passive rows are in m_rowOf too, so their flag is stored, though data() gives them no
        // check state.
        UADPluginAuth& listed = m_rows[size_t(*it)].entry;
        if (listed.isSelected == entry.isSelected)
            continue;
        listed.isSelected = entry.isSelected;
        first = first < 0 ? *it : std::min(first, *it);
        last = std::max(last, *it);
    }
    if (first >= 0)
        Q_EMIT dataChanged(index(first), index(last), {Qt::CheckStateRole});
}

QModelIndex UADEntryListModel::indexOf(const QUuid& id) const
{
    const auto it = m_rowOf.constFind(id);
    return it == m_rowOf.cend() ? QModelIndex() : index(*it);
}

UADEntryListModel::Kind UADEntryListModel::kind(const QModelIndex& index) const
{
    // Invalid indexes and indexes of another model count as headers, which every caller treats as
    // neither focusable nor checkable.
    return index.isValid() && index.model() == this ? m_rows[size_t(index.row())].kind : Kind::header;
}

int UADEntryListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: no row has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant UADEntryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = m_rows[size_t(index.row())];
    const UADCleanupSheet::Section& section = m_sections[row.section];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // The header's title or the entry's name, for both the painted text and screen readers.
        return row.kind == Kind::header ? section.title : row.entry.name;
    case Qt::AccessibleDescriptionRole:
    case StatusRole:
        if (row.kind == Kind::header)
            return {};
        return row.kind == Kind::entry ? row.entry.status.displayString() : kAlreadyDisabled;
    case Qt::CheckStateRole:
        if (row.kind != Kind::entry)
            return {};
        return row.entry.isSelected ? Qt::Checked : Qt::Unchecked;
    case StatusColourRole:
        if (row.kind != Kind::entry)
            return {};
        // Authorized entries get green, every other status kind orange; the delegate still passes
        // the colour through legible().
        return row.entry.status.kind() == UADAuthStatus::Kind::authorized ? AppTheme::systemGreen()
                                                                          : AppTheme::systemOrange();
    case KindRole:
        return int(row.kind);
    case SymbolRole:
        return section.symbol;
    case ColourRole:
        return section.colour;
    case IdRole:
        return row.kind == Kind::header ? QVariant() : QVariant::fromValue(row.entry.id);
    default:
        return {};
    }
}

bool UADEntryListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only entry rows take a mark; headers and passive rows refuse it.
    if (role != Qt::CheckStateRole || kind(index) != Kind::entry)
        return false;
    const UADPluginAuth& entry = m_rows[size_t(index.row())].entry;
    // The manager decides; its change comes back through updateSelection().
    if ((value.value<Qt::CheckState>() == Qt::Checked) != entry.isSelected)
        m_toggle(entry.id);
    // The row itself is untouched: if the manager does not change the selection, the mark stays as
    // it was.
    return true;
}

Qt::ItemFlags UADEntryListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Headers stay enabled, so a screen reader does not call them dimmed; the view passes over them.
    switch (kind(index)) {
    case Kind::entry:
        // Only entries are user-checkable; passive rows and headers fall through to enabled-only
        // flags.
        return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
    case Kind::disabled:
    case Kind::header:
        break;
    }
    return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

// --- Delegate ---

UADEntryDelegate::UADEntryDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_nameFont(Typography::sheetCallout()), m_statusFont(Typography::sheetCaption()),
      m_headerFont(Typography::sheetFootnote()),
      // One pixel over the font's height, as the labels the headers were first made of.
      m_headerHeight(QFontMetrics(m_headerFont).height() + 1),
      m_textHeight(QFontMetrics(m_nameFont).height() + kLineSpacing + QFontMetrics(m_statusFont).height())
{
}

QSize UADEntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The kind comes through KindRole, so the delegate works only from roles and needs no model
    // type.
    const auto kind = UADEntryListModel::Kind(index.data(UADEntryListModel::KindRole).toInt());
    int height = 0;
    // Heights, with a 13 px header font and 15 px and 12 px name and status fonts: a header as row
    // 0 is 14 + 2 + 0, plus 8 above and 2 below, making 26; an entry is max(font height, 29) + 8,
    // plus a 2 px gap, or 8 if it is the last row.
    if (kind == UADEntryListModel::Kind::header)
        height = m_headerHeight + kHeaderBottom + (index.row() == 0 ? 0 : kHeaderSpacing);
    else
        height = std::max(option.fontMetrics.height(), m_textHeight) + 2 * kRowVerticalMargin;
    const bool last = index.row() == index.model()->rowCount() - 1;
    height += (index.row() == 0 ? kEndMargin : 0) + (last ? kEndMargin : kGap);
    // Before layout the option may carry no width; twice the side margin stands in as a minimum.
    return {option.rect.width() > 0 ? option.rect.width() : 2 * kSideMargin, height};
}

void UADEntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto kind = UADEntryListModel::Kind(index.data(UADEntryListModel::KindRole).toInt());
    const bool last = index.row() == index.model()->rowCount() - 1;
    // The row's own box, without the list's margins and the gap below it.
    QRect box =
        option.rect.adjusted(kSideMargin, index.row() == 0 ? kEndMargin : 0, -kSideMargin, last ? -kEndMargin : -kGap);
    // Symbols are drawn at the device's pixel ratio so they stay sharp on high-density screens;
    // with no device the ratio is 1.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->save();
    const QColor background = AppTheme::readingBackground();

    if (kind == UADEntryListModel::Kind::header) {
        // The spacing above and the bottom gap belong to the header's height, not to its drawn
        // content.
        box.setTop(box.top() + (index.row() == 0 ? 0 : kHeaderSpacing));
        box.setBottom(box.bottom() - kHeaderBottom);
        const QColor colour = index.data(UADEntryListModel::ColourRole).value<QColor>();
        // The symbol is as tall as the header text and centred on it.
        const int size = QFontMetrics(m_headerFont).height();
        const QPixmap symbol =
            uadSymbolPixmap(index.data(UADEntryListModel::SymbolRole).toString(), size, colour, ratio);
        const QSizeF symbolSize = symbol.deviceIndependentSize();
        painter->drawPixmap(QPointF(box.left(), box.top() + (box.height() - symbolSize.height()) / 2), symbol);
        const int left = box.left() + int(symbolSize.width()) + kHeaderSymbolSpacing;
        // The title starts after the symbol; its width is clamped to 0 when the row is narrower
        // than the symbol.
        const QRect text(left, box.top(), std::max(0, box.right() - left), box.height());
        painter->setFont(m_headerFont);
        // The section colour is darkened or lightened as needed to reach text contrast on the
        // sheet's ground.
        painter->setPen(AppTheme::legible(colour, background));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(m_headerFont)
                              .elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
        painter->restore();
        return;
    }

    const bool interactive = kind == UADEntryListModel::Kind::entry;
    // Focus outweighs hover; passive rows never get a wash.
    const int alpha = !interactive                               ? 0
                      : (option.state & QStyle::State_HasFocus)  ? 40
                      : (option.state & QStyle::State_MouseOver) ? 20
                                                                 : 0;
    const QColor wash(127, 127, 127, alpha);
    if (alpha > 0) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(wash);
        painter->drawRoundedRect(QRectF(box), 5, 5);
    }
    // The ground text actually sits on, the wash over the background, so the text contrast is
    // measured against it; with alpha 0 this is the background itself.
    const QColor ground = AppTheme::over(wash, background);
    const int markSize = option.fontMetrics.height();
    QPixmap mark;
    // Three marks: a faint filled check for passive rows, a filled check in the highlight colour
    // for checked entries, and an outline circle for unchecked ones.
    if (!interactive) {
        mark = uadSymbolPixmap(QStringLiteral("checkmark.circle.fill"), markSize,
                               AppTheme::withAlpha(AppTheme::textSecondary(), 0.4), ratio);
    } else if (index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked) {
        mark = uadSymbolPixmap(QStringLiteral("checkmark.circle.fill"), markSize,
                               option.palette.color(QPalette::Highlight), ratio);
    } else {
        mark = uadSymbolPixmap(QStringLiteral("circle"), markSize, AppTheme::withAlpha(AppTheme::textSecondary(), 0.5),
                               ratio);
    }
    const QSizeF markPixels = mark.deviceIndependentSize();
    // The mark is centred in a slot one font-height wide, so the text column starts at the same x
    // whatever the pixmap's width.
    painter->drawPixmap(QPointF(box.left() + kRowMargin + (markSize - markPixels.width()) / 2,
                                box.top() + (box.height() - markPixels.height()) / 2),
                        mark);

    const QFontMetrics name(m_nameFont);
    const QFontMetrics status(m_statusFont);
    const int left = box.left() + kRowMargin + markSize + kMarkSpacing;
    const int width = std::max(0, box.right() - kRowMargin - left);
    // The name and status lines are centred as one block in the box.
    int top = box.top() + (box.height() - (name.height() + kLineSpacing + status.height())) / 2;
    const QColor nameColour = interactive ? AppTheme::textPrimary() : AppTheme::textSecondary();
    const QColor statusColour = interactive ? index.data(UADEntryListModel::StatusColourRole).value<QColor>()
                                            : AppTheme::withAlpha(AppTheme::textSecondary(), 0.6);
    painter->setFont(m_nameFont);
    painter->setPen(AppTheme::legible(nameColour, ground));
    painter->drawText(QRect(left, top, width, name.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      name.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    top += name.height() + kLineSpacing;
    painter->setFont(m_statusFont);
    painter->setPen(AppTheme::legible(statusColour, ground));
    painter->drawText(QRect(left, top, width, status.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      status.elidedText(index.data(UADEntryListModel::StatusRole).toString(), Qt::ElideRight, width));
    painter->restore();
}

// --- View ---

UADEntryList::UADEntryList(QWidget* parent) : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The check marks are the selection; the view's own selection and editing are switched off.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Headers and entries differ in height, so each row's size is asked for separately.
    setUniformItemSizes(false);
    // Mouse tracking and WA_Hover let hover states and the cursor change without a pressed button.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    // The sheet's ground shows through, as it did behind the rows.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // Parented to the view, the delegate is destroyed with it.
    setItemDelegate(new UADEntryDelegate(this));
}

UADEntryListModel::Kind UADEntryList::kindAt(const QModelIndex& index) const
{
    // Under a model of another type every row counts as a header, so nothing toggles.
    const auto* entries = qobject_cast<const UADEntryListModel*>(model());
    return entries ? entries->kind(index) : UADEntryListModel::Kind::header;
}

QModelIndex UADEntryList::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // The base view picks the target; only a header target is changed.
    const QModelIndex target = QListView::moveCursor(cursorAction, modifiers);
    if (!target.isValid() || kindAt(target) != UADEntryListModel::Kind::header)
        return target;
    // A header is passed over in the direction of the move; with nothing beyond it the move stays put.
    const bool backwards = cursorAction == MoveUp || cursorAction == MovePageUp || cursorAction == MoveLeft ||
                           cursorAction == MovePrevious;
    const int step = backwards ? -1 : 1;
    for (int row = target.row() + step; row >= 0 && row < model()->rowCount(); row += step) {
        const QModelIndex candidate = model()->index(row, 0);
        if (kindAt(candidate) != UADEntryListModel::Kind::header)
            return candidate;
    }
    return currentIndex();
}

void UADEntryList::keyboardSearch(const QString& search)
{
    // The base search also matches header titles, since they are display text.
    QListView::keyboardSearch(search);
    // Typing a section's first letters lands on its first entry, not on its header.
    const QModelIndex found = currentIndex();
    // A header hit moves to the row right after it, when there is one.
    if (found.isValid() && kindAt(found) == UADEntryListModel::Kind::header && found.row() + 1 < model()->rowCount())
        setCurrentIndex(model()->index(found.row() + 1, 0));
}

void UADEntryList::toggle(const QModelIndex& index)
{
    if (kindAt(index) != UADEntryListModel::Kind::entry)
        return;
    // Asks for the opposite mark; setData() passes it on through the toggle callback.
    const bool checked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    model()->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

void UADEntryList::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Enter on the keypad carries KeypadModifier, masked out below so it counts as unmodified; a
    // key with any other modifier goes to the base view.
    const bool toggles = key == Qt::Key_Space || key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter;
    if (toggles && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && currentIndex().isValid()) {
        toggle(currentIndex());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void UADEntryList::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A header takes no click and never becomes the current row.
    if (index.isValid() && kindAt(index) == UADEntryListModel::Kind::header) {
        // Clearing the press means a release over the header toggles nothing; focus still moves to
        // the list so the keys keep working.
        m_pressed = QModelIndex();
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    // Only a left-button press is remembered for the click.
    m_pressed = event->button() == Qt::LeftButton ? index : QModelIndex();
    QListView::mousePressEvent(event);
}

void UADEntryList::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A click needs press and release on the same row; a drag across rows toggles nothing. After a
    // model reset the persistent index is invalid, so no toggle either.
    const bool click = event->button() == Qt::LeftButton && index.isValid() && index == m_pressed;
    m_pressed = QModelIndex();
    // The base view finishes the release before the row toggles.
    QListView::mouseReleaseEvent(event);
    if (click)
        toggle(index);
}

void UADEntryList::mouseMoveEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // The pointing hand shows only over checkable entries.
    viewport()->setCursor(kindAt(index) == UADEntryListModel::Kind::entry ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QListView::mouseMoveEvent(event);
}

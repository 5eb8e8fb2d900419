/*
 * Shows several devices as a list of rows, with the selected row's detail below, and turns the two
 * buttons into requests to the bench. Facts from the bench are queued to the panel, taken into the
 * model and then drawn by Render. Items are matched to the model's rows by the USB port stored in
 * them, so the selection survives a rebuild of the list. A change to the model has to be followed
 * by Render, or the widgets keep showing the old view.
 */
#include "window/DeviceRowsPanel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <iterator>

#include "window/dialog/MessageDialog.h"

namespace {

// The order has to match RowColumnTitles, whose titles are assigned to the columns by position.
enum Column { SocketColumn, ModelColumn, VersionColumn, StateColumn, ProgressColumn };

// Item data beyond the texts: the row's key, and its progress bar.
constexpr int kKeyRole = Qt::UserRole;
// RenderRows writes these two roles and ProgressDelegate reads them; the shown flag decides
// whether the cell gets a bar at all.
constexpr int kProgressRole = Qt::UserRole + 1;
constexpr int kProgressShownRole = Qt::UserRole + 2;

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// Draws a row's progress as a bar in its cell; the cell's text (the
// percentage) is what assistive technology reads.
class ProgressDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A cell without the shown flag is drawn as plain text. Otherwise the bar is inset by 2 pixels
    // on each side, so a cell of 90 by 20 gets a bar of 86 by 16, and a progress of 45 fills 45 of
    // 100 with the cell's own "45%" as its text.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!index.data(kProgressShownRole).toBool()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionProgressBar bar;
        bar.rect = option.rect.adjusted(2, 2, -2, -2);
        bar.minimum = 0;
        bar.maximum = 100;
        bar.progress = index.data(kProgressRole).toInt();
        bar.text = index.data(Qt::DisplayRole).toString();
        bar.textVisible = true;
        bar.state = option.state;
        QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter);
    }
};

// Leaves an unchanged cell alone, so that a redraw after each fact touches just the texts that
// differ.
void SetCell(QTreeWidgetItem* item, int column, const QString& text) {
    if (item->text(column) != text) item->setText(column, text);
}

}  // namespace

DeviceRowsPanel::DeviceRowsPanel(const WindowModel& single, DeviceThread& singleThread,
                                 bool allowDowngrade, QWidget* parent)
    : QWidget(parent), model_(single) {
    // Nothing from the system is ever read as markup.
    version_ = new QLabel(this);
    version_->setTextFormat(Qt::PlainText);
    warning_ = new QLabel(this);
    warning_->setTextFormat(Qt::PlainText);
    QFont bold = warning_->font();
    bold.setBold(true);
    warning_->setFont(bold);

    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setAllColumnsShowFocus(true);
    // The view does not take ownership of a delegate, so the list is made its parent and deletes
    // it.
    list_->setItemDelegateForColumn(ProgressColumn, new ProgressDelegate(list_));
    QStringList titles;
    for (const char* title : RowColumnTitles) titles << title;
    list_->setHeaderLabels(titles);
    // The state takes what the others leave, so that every column fits the
    // list at the window's size: no horizontal scroll bar, every bar whole.
    list_->header()->setStretchLastSection(false);
    // The fixed columns add up to 110 + 75 + 50 + 90 = 325 pixels. In the window's 560 pixels,
    // less 8 for each side margin, about 219 remain for the state, less the list's frame.
    list_->setColumnWidth(SocketColumn, 110);
    list_->setColumnWidth(ModelColumn, 75);
    list_->setColumnWidth(VersionColumn, 50);
    list_->setColumnWidth(ProgressColumn, 90);
    list_->header()->setSectionResizeMode(StateColumn, QHeaderView::Stretch);
    // The list has no text of its own; its rows are read by their names.
    list_->setAccessibleName(RowsListName);

    detail_ = new QLabel(this);
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(true);
    // Keeps room for two lines even when the detail is empty, so that the list above does not
    // change height between short texts.
    detail_->setMinimumHeight(2 * detail_->fontMetrics().lineSpacing());
    detail_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    updateAll_ = new QPushButton(UpdateAllLabel, this);
    updateRow_ = new QPushButton(UpdateRowLabel, this);
    statusBar_ = new QStatusBar(this);
    statusBar_->setSizeGripEnabled(false);
    status_ = new QLabel(statusBar_);
    status_->setTextFormat(Qt::PlainText);
    statusBar_->addWidget(status_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(updateAll_);
    buttons->addWidget(updateRow_);
    auto* heading = new QHBoxLayout;
    heading->addWidget(version_);
    heading->addStretch(1);
    heading->addWidget(warning_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->addLayout(heading);
    layout->addWidget(list_, 1);
    layout->addWidget(detail_);
    layout->addLayout(buttons);
    layout->addWidget(statusBar_);
    // The panel's keyboard goes to the rows first.
    setFocusProxy(list_);
    setTabOrder(list_, updateAll_);
    setTabOrder(updateAll_, updateRow_);

    connect(updateAll_, &QPushButton::clicked, this, &DeviceRowsPanel::UpdateAll);
    connect(updateRow_, &QPushButton::clicked, this, &DeviceRowsPanel::UpdateSelected);
    // Moving through the rows changes no model data, so only the detail and the row's button are
    // redrawn.
    connect(list_, &QTreeWidget::currentItemChanged, this, &DeviceRowsPanel::RenderSelection);

    // An explicit hide keeps the panel from appearing together with its parent; it waits until the
    // owner makes it visible.
    hide();
    // Runs before the bench exists, which works because drawing reads the model alone.
    Render();
    // Each fact comes over as a queued call, drawn once taken in, and
    // dropped if the panel is gone by then.
    facts_ = std::make_unique<BenchFactPoster>([this](BenchFact fact) {
        QMetaObject::invokeMethod(
            this,
            [this, fact = std::move(fact)] {
                // bench_ is already set here even if a fact is posted while the bench is being
                // constructed, since a queued call waits for the event loop.
                TakeBenchFact(model_, *bench_, fact);
                Render();
            },
            Qt::QueuedConnection);
    });
    // The bench is given the poster by reference, so facts_ must be created before it and outlive
    // it.
    bench_ = std::make_unique<DeviceBench>(*facts_, singleThread, allowDowngrade);
}

DeviceRowsPanel::~DeviceRowsPanel() = default;

void DeviceRowsPanel::UpdateAll() {
    UpdateAllRows(model_, *bench_);
    Render();
}

// Takes the port from the current item rather than its position in the list; without a current row
// the click does nothing.
void DeviceRowsPanel::UpdateSelected() {
    const QTreeWidgetItem* current = list_->currentItem();
    if (current == nullptr) return;
    const std::string usbPort = current->data(SocketColumn, kKeyRole).toString().toStdString();
    UpdateRow(model_, *bench_, usbPort);
    Render();
}

// The rows are drawn before the selection, because RenderSelection reads the current item that
// RenderRows may just have replaced.
void DeviceRowsPanel::Render() {
    const DeviceRowsView& view = model_.View();
    RenderRows();
    if (version_->text() != Text(view.versionLabel)) version_->setText(Text(view.versionLabel));
    if (warning_->text() != Text(view.warning)) warning_->setText(Text(view.warning));
    warning_->setVisible(view.warningVisible);
    if (status_->text() != Text(view.status)) status_->setText(Text(view.status));
    updateAll_->setEnabled(view.updateAllEnabled);
    RenderSelection();
    if (shown_ != view.shown) {
        // Stored before the signal goes out, so that a slot which leads back into Render does not
        // emit it a second time.
        shown_ = view.shown;
        emit shownChanged(shown_);
    }
    // Comes last so that the widgets already match the view when a dialog opens.
    ShowDueDialog(
        model_, [this] { Render(); },
        [](const DialogRequest& dialog) {
            return ShowMessageDialog(Text(dialog.caption), Text(dialog.text), dialog.icon,
                                     dialog.buttons);
        });
}

void DeviceRowsPanel::RenderRows() {
    const std::vector<DeviceRowView>& rows = model_.View().rows;
    // Rows come and go whole; the one with the keyboard keeps it.
    bool sameRows = list_->topLevelItemCount() == static_cast<int>(rows.size());
    // Compares the keys position by position, so a new order counts as a change too: ports A, B
    // becoming B, A rebuild the list. Equal counts, checked first, keep the index into rows within
    // range.
    for (int i = 0; sameRows && i < list_->topLevelItemCount(); ++i)
        sameRows = list_->topLevelItem(i)->data(SocketColumn, kKeyRole).toString() ==
                   Text(rows[static_cast<std::size_t>(i)].usbPort);
    if (!sameRows) {
        const QTreeWidgetItem* current = list_->currentItem();
        // The key is copied out before clear() deletes the items, after which current points to
        // nothing usable.
        const QString currentKey =
            current != nullptr ? current->data(SocketColumn, kKeyRole).toString() : QString();
        // Keeps currentItemChanged from running RenderSelection on a half-built list; Render calls
        // it once the rows are complete.
        const QSignalBlocker quiet(list_);
        list_->clear();
        for (const DeviceRowView& row : rows) {
            auto* item = new QTreeWidgetItem(list_);
            item->setData(SocketColumn, kKeyRole, Text(row.usbPort));
            if (Text(row.usbPort) == currentKey) list_->setCurrentItem(item);
        }
        // If the earlier row has gone, or there was none, the first one becomes current, so a
        // rebuilt list that has rows also has a selection.
        if (list_->currentItem() == nullptr && list_->topLevelItemCount() > 0)
            list_->setCurrentItem(list_->topLevelItem(0));
    }
    // Items and rows match one to one by now, whether the list was kept or rebuilt, so one index
    // serves both.
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        const DeviceRowView& row = rows[static_cast<std::size_t>(i)];
        SetCell(item, SocketColumn, Text(row.socket));
        SetCell(item, ModelColumn, Text(row.model));
        SetCell(item, VersionColumn, Text(row.version));
        SetCell(item, StateColumn, Text(row.state));
        SetCell(item, ProgressColumn,
                row.progressVisible ? QString::number(row.progress) + "%" : QString());
        // The number goes in beside the text because the delegate needs a value for the bar's
        // length, not "45%".
        item->setData(ProgressColumn, kProgressRole, row.progress);
        item->setData(ProgressColumn, kProgressShownRole, row.progressVisible);
        const QString detail = Text(row.detail);
        for (int column = 0; column < static_cast<int>(std::size(RowColumnTitles)); ++column)
            item->setToolTip(column, detail);
        item->setData(SocketColumn, Qt::AccessibleTextRole, Text(row.accessibleName));
        // The colour is set in both cases, so that a row which no longer counts as failed returns
        // to the palette's text colour.
        item->setForeground(StateColumn, row.end == RowEnd::Failed
                                             ? QBrush(QColor(0xB0, 0x00, 0x20))
                                             : list_->palette().text());
    }
}

// Runs from Render and whenever the current item changes. With no current item, or none in the
// model for its port, the detail is emptied and the row's button disabled.
void DeviceRowsPanel::RenderSelection() {
    const QTreeWidgetItem* current = list_->currentItem();
    const DeviceRowView* row =
        current != nullptr
            ? model_.View().Row(current->data(SocketColumn, kKeyRole).toString().toStdString())
            : nullptr;
    const QString detail = row != nullptr ? Text(row->detail) : QString();
    if (detail_->text() != detail) detail_->setText(detail);
    updateRow_->setEnabled(row != nullptr && row->updateEnabled);
}

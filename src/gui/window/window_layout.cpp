/*
 * Builds the window's two panes and hands back pointers to the widgets that are used later. The
 * sidebar and the content area are each a parent widget with its own layout, added in turn to a
 * horizontal layout on the central widget. That layout has to exist before either builder runs,
 * and both must have run before the Tab order is chained, since they fill in the pointers it uses.
 * Signals are not connected here.
 */
#include "window/window_layout.h"

#include "window/resources.h"
#include "window/drop_area.h"
#include "window/item_marks.h"
#include "window/image_label.h"

#include "morvane_version.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The object name is what style sheet rules select by, so renaming a label can change its look.
// Several widgets may share a name to share a rule, as the section titles do.
QLabel* make_label(const QString& text, const QString& object_name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(object_name);
    return label;
}

QPushButton* make_button(const QString& text, const QString& object_name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(object_name);
    // Return presses a focused button as Space does; focus comes from the keyboard only,
    // so a click leaves no focus mark behind.
    button->setAutoDefault(true);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// A file that does not exist when the window is built leaves the label without a picture; the
// layout is built all the same.
ImageLabel* make_image(const QString& path, int box, const QString& object_name, QWidget* parent)
{
    auto* label = new ImageLabel(parent);
    label->setObjectName(object_name);
    label->show_image(path, box);
    return label;
}

// Expects parent to carry a QHBoxLayout already: the cast at the end is unchecked.
void build_sidebar(QWidget* parent, const Resources& resources, WindowWidgets& widgets)
{
    auto* sidebar = new QFrame(parent);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(300);
    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(24, 24, 24, 18);
    layout->setSpacing(10);

    auto* brand = new QHBoxLayout();
    auto* mark = make_image(resources.logo_icon(), 48, QStringLiteral("brandMark"), sidebar);
    // A fixed size keeps the brand row from moving with the picture; 52 leaves 2 pixels on each
    // side of the 48 box.
    mark->setFixedSize(52, 52);
    brand->addWidget(mark);
    auto* brand_text = new QVBoxLayout();
    brand_text->setSpacing(1);
    auto* title = make_label(QStringLiteral("Morvane<span style='color:#218963'>ZIP</span>"),
                             QStringLiteral("brandTitle"), sidebar);
    title->setTextFormat(Qt::RichText);
    brand_text->addWidget(title);
    auto* description =
        make_label(QStringLiteral("파일과 폴더를 간편하게 압축하고 해제합니다."), QStringLiteral("brandDesc"), sidebar);
    // The pane is 300 wide with 24 on either side, so 252 remain for the mark and the text
    // together; the sentence has to wrap to fit.
    description->setWordWrap(true);
    brand_text->addWidget(description);
    brand->addLayout(brand_text, 1);
    layout->addLayout(brand);

    layout->addSpacing(16);
    layout->addWidget(make_label(QStringLiteral("작업"), QStringLiteral("sectionTitle"), sidebar));
    widgets.compress_nav = make_button(QStringLiteral("▣   압축하기"), QStringLiteral("navPrimary"), sidebar);
    widgets.extract_nav = make_button(QStringLiteral("⇧   압축 해제"), QStringLiteral("navButton"), sidebar);
    layout->addWidget(widgets.compress_nav);
    layout->addWidget(widgets.extract_nav);

    layout->addSpacing(16);
    layout->addWidget(make_label(QStringLiteral("빠른 작업"), QStringLiteral("sectionTitle"), sidebar));
    widgets.add_files_button = make_button(QStringLiteral("＋   파일 추가"), QStringLiteral("quickButton"), sidebar);
    widgets.add_folder_button = make_button(QStringLiteral("□   폴더 추가"), QStringLiteral("quickButton"), sidebar);
    widgets.remove_button = make_button(QStringLiteral("⌫   선택 삭제"), QStringLiteral("quickButton"), sidebar);
    widgets.clear_button = make_button(QStringLiteral("▱   전체 비우기"), QStringLiteral("quickButton"), sidebar);
    for (QPushButton* button :
         {widgets.add_files_button, widgets.add_folder_button, widgets.remove_button, widgets.clear_button})
        layout->addWidget(button);

    // Takes up the spare height, which keeps the picture and the footer at the bottom of the pane.
    layout->addStretch();
    // Unlike the brand mark, this one has no fixed size, so it can shrink when the window is low
    // and leave the buttons their room.
    layout->addWidget(make_image(resources.app_icon(), 150, QStringLiteral("mascot"), sidebar));

    auto* footer = new QHBoxLayout();
    footer->addWidget(make_label(QStringLiteral("v" MORVANE_VERSION), QStringLiteral("sidebarFooter"), sidebar));
    footer->addStretch();
    footer->addWidget(make_label(QStringLiteral("●  준비됨"), QStringLiteral("readyText"), sidebar));
    layout->addLayout(footer);

    // Stretch 0 against the content's 1: with a central widget 1000 wide, the sidebar keeps its
    // 300 and the content gets 700.
    static_cast<QHBoxLayout*>(parent->layout())->addWidget(sidebar, 0);
}

// Fills the right pane from top to bottom: drop area, count, table, status row. As with the
// sidebar, parent must already have its QHBoxLayout.
void build_content(QWidget* parent, WindowWidgets& widgets)
{
    auto* content = new QWidget(parent);
    content->setObjectName(QStringLiteral("contentWrapper"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(28, 28, 28, 18);
    layout->setSpacing(14);

    widgets.drop_area = new DropArea(content);
    layout->addWidget(widgets.drop_area);

    auto* header = new QHBoxLayout();
    widgets.count_label = make_label(QStringLiteral("추가된 항목 (0)"), QStringLiteral("listTitle"), content);
    header->addWidget(widgets.count_label);
    header->addStretch();
    layout->addLayout(header);

    // The column order is shared with show_items, which writes name, folder, size and kind to
    // columns 0 to 3 and puts the row's button in column 4. Change both together.
    widgets.path_table = new QTableWidget(0, 5, content);
    widgets.path_table->setObjectName(QStringLiteral("pathTable"));
    // The table polished its headers while being constructed, before it had its name;
    // polish them again so the rules that name the table reach them.
    for (QWidget* part :
         {static_cast<QWidget*>(widgets.path_table->horizontalHeader()), widgets.path_table->viewport()}) {
        // Unpolishing first drops what the earlier pass set up, so the second pass starts afresh.
        part->style()->unpolish(part);
        part->style()->polish(part);
    }
    widgets.path_table->setHorizontalHeaderLabels(
        {QStringLiteral("이름"), QStringLiteral("경로"), QStringLiteral("크기"), QStringLiteral("종류"), QString()});
    widgets.path_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    widgets.path_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    widgets.path_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next control instead of walking its cells forever.
    widgets.path_table->setTabKeyNavigation(false);
    widgets.path_table->verticalHeader()->setVisible(false);
    // The hidden vertical header still decides the row height, so this makes each new row 50 high.
    widgets.path_table->verticalHeader()->setDefaultSectionSize(50);
    QHeaderView* columns = widgets.path_table->horizontalHeader();
    // Columns in this mode make Qt ask the delegate for cell sizes, and show_items looks for this
    // same mode when it shrinks the columns of an emptied table.
    columns->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The folder column takes whatever width the others leave, so long paths do not widen the
    // table.
    columns->setSectionResizeMode(1, QHeaderView::Stretch);
    columns->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    columns->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    // The user cannot drag a fixed column, but setColumnWidth still applies to it.
    columns->setSectionResizeMode(4, QHeaderView::Fixed);
    widgets.path_table->setColumnWidth(4, 48);
    // The table does not take ownership of a delegate; having the table as parent is what gets it
    // deleted.
    widgets.path_table->setItemDelegate(new ItemMarkDelegate(widgets.path_table));
    // The only stretch in this column, so extra height goes to the list.
    layout->addWidget(widgets.path_table, 1);

    auto* bottom = new QHBoxLayout();
    widgets.status_label = make_label(QStringLiteral("준비됨"), QStringLiteral("statusLabel"), content);
    bottom->addWidget(widgets.status_label);
    widgets.progress_bar = new QProgressBar(content);
    widgets.progress_bar->setObjectName(QStringLiteral("progressBar"));
    widgets.progress_bar->setRange(0, 100);
    widgets.progress_bar->setValue(0);
    // The label beside the bar shows the percentage instead, and starts at 0% to agree with the
    // bar's value.
    widgets.progress_bar->setTextVisible(false);
    bottom->addWidget(widgets.progress_bar, 1);
    widgets.percent_label = make_label(QStringLiteral("0%"), QStringLiteral("percentLabel"), content);
    bottom->addWidget(widgets.percent_label);
    widgets.cancel_button = make_button(QStringLiteral("취소하기"), QStringLiteral("cancelButton"), content);
    // No job runs when the window is built, so there is nothing to cancel yet. Tab passes over the
    // button while it is disabled.
    widgets.cancel_button->setEnabled(false);
    bottom->addWidget(widgets.cancel_button);
    layout->addLayout(bottom);

    static_cast<QHBoxLayout*>(parent->layout())->addWidget(content, 1);
}

}  // namespace

WindowWidgets build_window_widgets(QWidget* central, const Resources& resources)
{
    WindowWidgets widgets;
    // The background takes focus at start and on a click (see MainWindow), so no control
    // shows a focus mark until Tab picks one; the first Tab goes to 압축하기.
    central->setFocusPolicy(Qt::ClickFocus);
    // Constructing the layout with central installs it there, where both builders fetch it through
    // parent->layout().
    auto* layout = new QHBoxLayout(central);
    // No margins or gap here, so the panes touch each other and the window's edges; each brings
    // its own inner margins.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    build_sidebar(central, resources, widgets);
    build_content(central, widgets);
    // Tab follows the page: sidebar from the top, then the list, then the status row.
    const QList<QWidget*> order {widgets.compress_nav,      widgets.extract_nav,   widgets.add_files_button,
                                 widgets.add_folder_button, widgets.remove_button, widgets.clear_button,
                                 widgets.path_table,        widgets.cancel_button};
    // Each call places one widget right after its predecessor, so the pairs must be linked front
    // to back: eight widgets take seven calls.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    return widgets;
}

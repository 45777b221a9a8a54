// A look at the icon set and the themes: a sheet of every icon (16 px, 16 px enlarged pixel by
// pixel, 32 px) with its name, the status dots and method colours, and a small mock-up of the
// shell, in light and in dark. Written as PNG files when QUILLMAR_ICON_SHEET_DIR names a folder.
#include "ui/common/Icons.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillmar::ui {
namespace {

// Size of one icon's cell in pixels. Seven columns of 150 make the sheet 1050 pixels wide.
constexpr int cellWidth = 150;
constexpr int cellHeight = 78;
constexpr int columns = 7;

// The flag picks only the sheet's own colours, such as background and captions. The icons take
// their tint from the application's palette, so the matching theme has to be applied before the
// call.
QImage iconSheet(bool dark) {
    const Theme::Colors& c = Theme::colors(dark);
    // Rounds up so that a partly filled last row gets its space: 15 names would give (15 + 6) / 7
    // = 3 rows.
    const int rows = static_cast<int>((icons::names.size() + columns - 1) / columns);
    // The 80 extra pixels below the grid hold the strip with status dots, spinner frames and
    // method labels.
    QImage sheet(columns * cellWidth, rows * cellHeight + 80, QImage::Format_ARGB32);
    sheet.fill(c.mainBackground);
    QPainter painter(&sheet);
    QFont font = QApplication::font();
    font.setPixelSize(11);
    painter.setFont(font);
    for (std::size_t i = 0; i < icons::names.size(); ++i) {
        const std::string_view name = icons::names[i];
        const int x = static_cast<int>(i % columns) * cellWidth;
        const int y = static_cast<int>(i / columns) * cellHeight;
        // The same 16 pixel pixmap is drawn twice, once as it is and once at three times its size,
        // so the enlarged copy shows exactly what the small one contains.
        const QPixmap small = icons::icon(name).pixmap(16);
        painter.drawPixmap(x + 8, y + 8, small);
        painter.drawPixmap(QRect(x + 30, y + 8, 48, 48), small);  // nearest neighbour: the real pixels
        painter.drawPixmap(x + 90, y + 16, icons::icon(name).pixmap(32));
        painter.setPen(c.mutedText);
        painter.drawText(QRect(x + 4, y + 58, cellWidth - 8, 16), Qt::AlignLeft | Qt::AlignVCenter, qs(name));
        painter.setPen(c.divider);
        painter.drawRect(x, y, cellWidth - 1, cellHeight - 1);
    }
    // Status dots, the spinner's frames, method labels, an unknown name.
    int x = 8;
    // From here on x is a running position along one strip below the grid, and each group moves it
    // past what it drew.
    const int y = rows * cellHeight + 12;
    for (const auto status : {model::NodeStatus::Running, model::NodeStatus::Ok, model::NodeStatus::Warn,
                              model::NodeStatus::Bad, model::NodeStatus::Live}) {
        painter.drawPixmap(x, y, icons::statusDot(status).pixmap(16));
        // Starting the 32 pixel version 8 pixels higher puts both sizes on the same centre line: y
        // + 8 for the small one, y - 8 + 16 for the large one.
        painter.drawPixmap(x + 20, y - 8, icons::statusDot(status).pixmap(32));
        x += 60;
    }
    // Takes every third frame, enough to see the turn without filling the strip.
    for (int frame = 0; frame < icons::spinnerFrames; frame += 3) {
        painter.drawPixmap(x, y, icons::spinnerFrame(frame).pixmap(16));
        x += 24;
    }
    x += 20;
    QFont bold = font;
    bold.setBold(true);
    painter.setFont(bold);
    for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"}) {
        painter.setPen(icons::methodColor(method));
        // drawText with a point places the text's baseline there, not its top, hence the 12 pixels
        // down from the icons' upper edge.
        painter.drawText(QPoint(x, y + 12), QString::fromLatin1(method));
        x += 62;
    }
    // This name is meant to be unknown: it shows the fallback picture in both sizes.
    painter.drawPixmap(x, y, icons::icon("noSuchIcon").pixmap(16));
    painter.drawPixmap(x + 24, y - 8, icons::icon("noSuchIcon").pixmap(32));
    x += 70;
    // The last two samples show an icon in the disabled mode and one drawn in a given colour in
    // place of the palette's.
    painter.drawPixmap(x, y, icons::icon("remove").pixmap(QSize(16, 16), QIcon::Disabled));
    painter.drawPixmap(x + 24, y, icons::icon("send", Theme::colors(dark).accent).pixmap(16));
    // Painting is ended explicitly so that the image is no longer in use by the painter when it is
    // returned.
    painter.end();
    return sheet;
}

// Icons at 16 px, each pixel enlarged to zoom x zoom: how they look at their real size.
QImage zoomSheet(bool dark, const std::vector<std::string_view>& names, int zoom) {
    const Theme::Colors& c = Theme::colors(dark);
    // The cell is the enlarged icon plus 24 pixels for margins and name. At zoom 5 it is 104 wide
    // and 840 / 104 gives 8 per row; at zoom 12 it is 216 and gives 3. The lower bound of 1
    // matters once a cell is wider than 840, where the quotient would be 0 and the row calculation
    // would divide by it.
    const int cell = 16 * zoom + 24;
    const int perRow = std::max(1, 840 / cell);
    const int rows = static_cast<int>((names.size() + perRow - 1) / perRow);
    // The number of rows follows from the names, so an empty list would give a height of zero and
    // a null image.
    QImage sheet(perRow * cell, rows * (cell + 10), QImage::Format_ARGB32);
    sheet.fill(c.sidebarBackground);
    QPainter painter(&sheet);
    QFont font = QApplication::font();
    font.setPixelSize(11);
    painter.setFont(font);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const int x = static_cast<int>(i % perRow) * cell;
        const int y = static_cast<int>(i / perRow) * (cell + 10);
        // Fills only the icon's square in the main background colour, so its full 16 by 16 area,
        // with the transparent margins, stands out from the sheet.
        painter.fillRect(x + 12, y + 6, 16 * zoom, 16 * zoom, c.mainBackground);
        painter.drawPixmap(QRect(x + 12, y + 6, 16 * zoom, 16 * zoom), icons::icon(names[i]).pixmap(16));
        painter.setPen(c.mutedText);
        painter.drawText(QRect(x, y + 16 * zoom + 8, cell, 16), Qt::AlignCenter, qs(names[i]));
    }
    painter.end();
    return sheet;
}

// The button belongs to the parent passed in; adding it to a layout afterwards only positions it.
QToolButton* flatButton(const char* icon, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(icons::icon(icon));
    button->setIconSize(QSize(16, 16));
    Theme::setRole(button, "flat");
    return button;
}

// The shell's elements in the current theme, roughly where the shell will put them.
QImage shellPreview() {
    // The window lives on the stack and owns everything below through Qt's parent links, so the
    // whole mock-up is gone when the function returns. The row is filled from left to right: rail,
    // divider, sidebar, divider, main area.
    QWidget window;
    window.resize(760, 360);
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* rail = new QWidget(&window);
    Theme::setRole(rail, "sidebar");
    rail->setFixedWidth(44);
    auto* railColumn = new QVBoxLayout(rail);
    railColumn->setContentsMargins(6, 6, 6, 6);
    for (const char* name : {"sidebarExpand", "project", "board", "collections"})
        railColumn->addWidget(flatButton(name, rail));
    railColumn->addStretch();
    row->addWidget(rail);
    row->addWidget(Theme::createDivider(Qt::Vertical, &window));

    auto* sidebar = new QWidget(&window);
    Theme::setRole(sidebar, "sidebar");
    // The rail and the sidebar have fixed widths, 44 and 280, and the main area is added with a
    // stretch of 1, so it takes what is left of the 760 pixels.
    sidebar->setFixedWidth(280);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* titleBar = new QWidget(sidebar);
    auto* title = new QHBoxLayout(titleBar);
    title->setContentsMargins(8, 4, 4, 4);
    auto* product = new QLabel(QStringLiteral("Quillmar"), titleBar);
    Theme::setRole(product, "heading");
    title->addWidget(product);
    title->addStretch();
    for (const char* name : {"newProject", "import", "newRest", "sidebarCollapse"})
        title->addWidget(flatButton(name, titleBar));
    column->addWidget(titleBar);
    column->addWidget(Theme::createDivider(Qt::Horizontal, sidebar));
    auto* tree = new QTreeWidget(sidebar);
    Theme::setRole(tree, "tree");
    tree->setHeaderHidden(true);
    tree->setIconSize(QSize(16, 16));
    // Passing the tree or another item as parent inserts the new item there and gives it its
    // owner, so no separate add call is needed.
    auto* project = new QTreeWidgetItem(tree, {QStringLiteral("Shop")});
    project->setIcon(0, icons::icon("project"));
    auto* iface = new QTreeWidgetItem(project, {QStringLiteral("ShopSoap")});
    iface->setIcon(0, icons::icon("interface"));
    auto* operation = new QTreeWidgetItem(iface, {QStringLiteral("getCustomer")});
    operation->setIcon(0, icons::icon("operation"));
    auto* request = new QTreeWidgetItem(operation, {QStringLiteral("Request 1")});
    request->setIcon(0, icons::icon("request"));
    auto* service = new QTreeWidgetItem(project, {QStringLiteral("Pets")});
    service->setIcon(0, icons::icon("globe"));
    auto* resource = new QTreeWidgetItem(service, {QStringLiteral("/pets/{id}")});
    resource->setIcon(0, icons::icon("link"));
    auto* suite = new QTreeWidgetItem(project, {QStringLiteral("Smoke")});
    suite->setIcon(0, icons::icon("suite"));
    auto* testCase = new QTreeWidgetItem(suite, {QStringLiteral("Order flow")});
    testCase->setIcon(0, icons::icon("testCase"));
    auto* mock = new QTreeWidgetItem(project, {QStringLiteral("Mock")});
    mock->setIcon(0, icons::icon("server"));
    // Expanding acts on the items present at that moment, so it comes after the last one is added.
    // The request is then made current to show a selected row.
    tree->expandAll();
    tree->setCurrentItem(request);
    column->addWidget(tree);
    row->addWidget(sidebar);
    row->addWidget(Theme::createDivider(Qt::Vertical, &window));

    auto* main = new QWidget(&window);
    Theme::setRole(main, "main");
    auto* mainColumn = new QVBoxLayout(main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(0);
    auto* tabs = new QTabBar(main);
    Theme::setRole(tabs, "tabs");
    tabs->setDrawBase(false);
    tabs->setExpanding(false);
    tabs->addTab(icons::icon("request"), QStringLiteral("Request 1"));
    tabs->addTab(icons::icon("globe"), QStringLiteral("Pets"));
    tabs->addTab(icons::icon("testCase"), QStringLiteral("Order flow"));
    mainColumn->addWidget(tabs);
    mainColumn->addWidget(Theme::createDivider(Qt::Horizontal, main));
    auto* crumbs = new QWidget(main);
    Theme::setRole(crumbs, "titleBar");
    auto* crumbRow = new QHBoxLayout(crumbs);
    crumbRow->setContentsMargins(6, 4, 6, 4);
    crumbRow->addWidget(flatButton("back", crumbs));
    crumbRow->addWidget(flatButton("forward", crumbs));
    auto* path = new QLabel(QStringLiteral("Shop › ShopSoap › getCustomer ›"), crumbs);
    Theme::setRole(path, "muted");
    crumbRow->addWidget(path);
    auto* method = new QLabel(QStringLiteral("GET"), crumbs);
    // The colour's name is its hexadecimal form, "#rrggbb", which a style sheet accepts as it is.
    method->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 600;").arg(icons::methodColor("GET").name()));
    crumbRow->addWidget(method);
    crumbRow->addWidget(new QLabel(QStringLiteral("Request 1"), crumbs));
    auto* badge = new QLabel(QStringLiteral("SOAP 1.2"), crumbs);
    Theme::setRole(badge, "badge");
    crumbRow->addWidget(badge);
    auto* dot = new QLabel(crumbs);
    dot->setPixmap(icons::statusDot(model::NodeStatus::Ok).pixmap(16));
    crumbRow->addWidget(dot);
    crumbRow->addStretch();
    crumbRow->addWidget(flatButton("reveal", crumbs));
    crumbRow->addWidget(flatButton("search", crumbs));
    mainColumn->addWidget(crumbs);
    auto* body = new QLabel(QStringLiteral("Main view"), main);
    body->setAlignment(Qt::AlignCenter);
    mainColumn->addWidget(body, 1);
    row->addWidget(main, 1);

    // The style and its roles are applied, the window is shown and the pending events are run
    // before the grab, because layouts and sizes are settled only then.
    window.ensurePolished();
    window.show();
    QApplication::processEvents();
    QImage image = window.grab().toImage();
    window.hide();
    return image;
}

// The drawing is done in both themes even when no folder is named, so an ordinary run still
// exercises the code; only the writing of files depends on the variable.
TEST(IconSheetTest, rendersEveryIconInBothThemes) {
    const QPalette saved = QApplication::palette();
    const QByteArray folder = qgetenv("QUILLMAR_ICON_SHEET_DIR");
    for (const bool dark : {false, true}) {
        // Applied before anything is drawn, since the icons and the widgets of the mock-up depend
        // on the application's current theme.
        Theme::apply(*qApp, dark ? Theme::Mode::Dark : Theme::Mode::Light);
        const QImage sheet = iconSheet(dark);
        ASSERT_FALSE(sheet.isNull());
        const QImage shell = shellPreview();
        // The braces hold a pair of iterators, so the vector is filled with all listed names. At
        // zoom 5 each icon becomes 80 pixels wide.
        const QImage zoomed = zoomSheet(dark, {icons::names.begin(), icons::names.end()}, 5);
        ASSERT_FALSE(shell.isNull());
        if (!folder.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(folder));
            const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
            EXPECT_TRUE(
                sheet.save(QString::fromLocal8Bit(folder) + QStringLiteral("/icons-%1.png").arg(suffix)));
            EXPECT_TRUE(
                zoomed.save(QString::fromLocal8Bit(folder) + QStringLiteral("/icons16-%1.png").arg(suffix)));
            // QUILLMAR_ICON_SHEET_ZOOM=name,name: those icons enlarged further, for a close look.
            const QByteArray only = qgetenv("QUILLMAR_ICON_SHEET_ZOOM");
            if (!only.isEmpty()) {
                std::vector<std::string> picked;
                // The strings are all stored before the views below are made. A vector that grows
                // moves its strings, and views taken earlier could then point to freed memory.
                for (const QByteArray& name : only.split(',')) picked.push_back(name.toStdString());
                const std::vector<std::string_view> views(picked.begin(), picked.end());
                EXPECT_TRUE(
                    zoomSheet(dark, views, 12)
                        .save(QString::fromLocal8Bit(folder) + QStringLiteral("/zoom-%1.png").arg(suffix)));
            }
            EXPECT_TRUE(
                shell.save(QString::fromLocal8Bit(folder) + QStringLiteral("/shell-%1.png").arg(suffix)));
        }
    }
    // The saved palette is set last, so that it wins over any palette the light theme brings with
    // it.
    Theme::apply(*qApp, Theme::Mode::Light);
    QApplication::setPalette(saved);
}

}  // namespace
}  // namespace quillmar::ui

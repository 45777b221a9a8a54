// Start-up and tree filtering of the desktop window with a generated project of about 20 MB and
// more than 10,000 nodes open, on the offscreen platform. Prints the times against the goals
// (start-up under 1 s, a filter keystroke under 50 ms, resident memory under 200 MB) and, as the
// reference measured in the same run, the time to read the project file alone.
//
//   quillmar_ui_bench

#include "model/HeadlessDialogs.h"
#include "GeneratedProject.h"
#include "host/NativeHost.h"
#include "mock/Mocks.h"
#include "testing/ScriptRunner.h"
#include "model/Collections.h"
#include "model/ProjectFile.h"
#include "model/ViewStore.h"
#include "soap/SoapWorkspace.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ProjectTree.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QCoroTask>

#include <cstdio>
#include <iostream>
#include <fstream>
#include <memory>

using namespace quillmar;

namespace {


double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

// Reports the first paint of a widget.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QElapsedTimer total;
    total.start();
    QApplication app(argc, argv);
    QTemporaryDir directory;
    const std::string path = directory.filePath(QStringLiteral("big.quillmar.yaml")).toStdString();
    {
        const std::string text = model::writeProject(bench::generatedProject(8));
        std::ofstream(path, std::ios::binary) << text;
        std::printf("project file: %.1f MB\n", static_cast<double>(text.size()) / 1e6);
    }
    // The reference: reading and parsing the file alone.
    QElapsedTimer clock;
    clock.start();
    {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly)) return 1;
        const QByteArray bytes = file.readAll();
        auto read = model::readProject(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (!read) return 1;
    }
    const double readMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;

    clock.restart();
    auto host = host::NativeHost::create();
    if (!host) return 1;
    model::HostBridge bridge(**host);
    model::HeadlessDialogs dialogs(&std::cerr);  // nothing may ask during a measurement
    model::NoFileDialogs fileDialogs;
    model::MemorySettingsStore settings;
    model::Workspace workspace(bridge, dialogs, fileDialogs, settings);
    soap::SoapWorkspace soap(workspace, bridge);
    model::Collections collections(workspace);
    model::ViewStore view(workspace, settings);
    testing::ScriptRunner scripts;
    mock::Mocks mocks(workspace, bridge, dialogs, scripts.function());
    ui::MainWindow window(ui::WindowServices{workspace, soap, collections, view, dialogs, bridge, settings, mocks, {}, {}});
    PaintWatch watch;
    window.installEventFilter(&watch);
    window.show();
    bool opened = false;
    auto open = [&]() -> QCoro::Task<> {
        std::optional<std::string> file = path;
        Result<bool> result = co_await workspace.openProject(std::move(file));
        opened = result && *result;
    };
    QCoro::Task<> opening = open();
    while (!opened || !watch.painted) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    window.repaint();
    const double startMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const double rss = residentMegabytes();

    // Every node visible, then filter keystrokes over all of them.
    for (const auto& [id, node] : workspace.index()) workspace.toggle(id, true);
    ui::ProjectTree& tree = window.tree();
    const int rows = tree.treeModel().rowCount();
    double worstFilterMs = 0;
    for (const char* text : {"R", "Re", "Req", "Request 7", "Operation1", "", "zz"}) {
        clock.restart();
        tree.filterField().setText(QString::fromLatin1(text));
        tree.view().viewport()->repaint();
        worstFilterMs = std::max(worstFilterMs, static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }

    std::printf("nodes: %zu, visible rows unfiltered: %d\n", workspace.index().size(), rows);
    std::printf("project read alone (reference)   %8.1f ms\n", readMs);
    std::printf("start-up to first painted window %8.1f ms  (goal < 1000 ms, %.2f of it; %.2f x the reference)\n",
                startMs, startMs / 1000.0, startMs / readMs);
    std::printf("slowest filter keystroke         %8.1f ms  (goal < 50 ms, %.2f of it)\n", worstFilterMs,
                worstFilterMs / 50.0);
    std::printf("resident memory with it open     %8.1f MB  (goal < 200 MB, %.2f of it)\n", rss, rss / 200.0);
    std::printf("whole run                        %8.1f ms\n", static_cast<double>(total.nsecsElapsed()) / 1e6);
    return 0;
}

#pragma once

#include "ui/shell/WindowServices.h"

#include <QObject>

namespace quillmar::ui {

class ProjectTree;

// The tree's hover buttons of test nodes: run on suites, cases, steps and load tests (cancel while
// that node is the active run, disabled while another run is active), "New test case" on suites,
// duplicate on cases and steps, "New test suite" on projects. Needs the tests store.
class TestTreeActions : public QObject {
    Q_OBJECT
public:
    TestTreeActions(WindowServices& services, ProjectTree& tree, QObject* parent);

private:
    WindowServices& m_services;
};

}  // namespace quillmar::ui

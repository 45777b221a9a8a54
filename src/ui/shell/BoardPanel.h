#pragma once

#include "model/BoardRows.h"
#include "model/SettingsStore.h"
#include "model/Workspace.h"

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace quillmar::ui {

// The board in the sidebar: a foldable header and the pinned requests of every open project with
// their context, key hints for the first nine and a remove button. Dropping a row on another row
// of the same project moves it there.
class BoardPanel : public QWidget {
    Q_OBJECT
public:
    using IconProvider = std::function<QIcon(const QString& name)>;
    BoardPanel(model::Workspace& workspace, model::SettingsStore& settings, IconProvider icons,
               QWidget* parent = nullptr);
    void rebuild();
    void retranslate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* rowWidget(const model::BoardRow& row, std::size_t position);

    model::Workspace& m_workspace;
    model::SettingsStore& m_settings;
    IconProvider m_icons;
    QToolButton* m_header;
    QWidget* m_body;
    QVBoxLayout* m_rows;
    bool m_folded = false;
    std::string m_dragId;
};

}  // namespace quillmar::ui

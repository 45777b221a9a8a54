#pragma once

#include "model/SettingsStore.h"

#include <QObject>

class QSplitter;
class QToolButton;
class QWidget;

namespace quillmar::ui {

// The split of a request view: the request's tabs beside or above its response. The user's choice
// and the sizes per orientation are stored for all request views alike; below stackBelowWidth the
// response always goes below. The view calls apply() when it is resized or its texts change.
class RequestSplit : public QObject {
    Q_OBJECT
public:
    // The settings key of the split: {"layout": "side" | "stacked", "side": [sizes],
    // "stacked": [sizes]}.
    static constexpr const char* layoutKey = "quillmar.requestLayout";
    // Below this width the response always goes below the request.
    static constexpr int stackBelowWidth = 900;

    // A splitter in view around first and second, and the toggle button for the view's tool row.
    RequestSplit(QWidget& view, model::SettingsStore& settings, QWidget* first, QWidget* second);

    QSplitter* splitter() const { return m_splitter; }
    QToolButton* toggleButton() const { return m_toggle; }
    bool isStacked() const { return m_stacked; }

    // Follows the view's width and the stored choice; refreshes the toggle's icon and tooltip.
    void apply();
    void toggle();

private:
    enum class Layout { Side, Stacked };

    void read();
    void store();

    QWidget& m_view;
    model::SettingsStore& m_settings;
    QSplitter* m_splitter = nullptr;
    QToolButton* m_toggle = nullptr;
    Layout m_layout = Layout::Side;  // the user's choice
    bool m_stacked = false;          // what is shown
    bool m_applying = false;
};

}  // namespace quillmar::ui

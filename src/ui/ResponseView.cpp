/*
 * Sets the view up as a plain QWidget under the given parent.
 */
#include "ResponseView.h"

namespace quillmar::ui {

ResponseView::ResponseView(QWidget* parent) : QWidget(parent) {}
ResponseView::~ResponseView() = default;

void ResponseView::setExchange(const std::string&, const model::Exchange*) {}

}  // namespace quillmar::ui

/*
 * Shows and edits a REST service, resource or method that lives in the workspace. The view keeps
 * the node's id and reads the node afresh when it needs it. Edits go to the workspace under that
 * id, and the workspace's change signals lead to refresh(), which writes the stored values back
 * into the widgets. One set of widgets serves the three kinds of node, and refresh() hides what
 * does not apply. To keep this loop from disturbing someone who is typing, fields are written only
 * when their text differs, and their handlers react to user input alone.
 */
#include "ui/rest/RestNodeView.h"

#include "model/Messages.h"
#include "ui/common/DialogLook.h"
#include "ui/common/Icons.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"
#include "ui/common/ViewLook.h"
#include "ui/rest/ParamTable.h"
#include "ui/rest/RestUrlPreview.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmar::ui {
namespace {

using K = model::NodeKind;

// False for a missing node as well, so callers can use the node without a further check once this
// is true.
bool isRestNode(const std::optional<model::Node>& node) {
    return node && (node->kind == K::RestService || node->kind == K::RestResource || node->kind == K::RestMethod);
}

// Takes the widgets of a layout out of the tree at once and deletes them later: one of them may be
// the button whose click got us here.
void clearRows(QVBoxLayout* rows) {
    // takeAt hands over ownership of the layout item, which is why it is deleted below. The item
    // does not own its widget, so the widget needs its own deletion; a row's inner widgets go with
    // it as its children.
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

// The parent may be null if the caller then puts the badge into a row, which takes ownership.
QLabel* methodBadge(QWidget* parent, model::HttpMethod method) {
    const QString name = qs(model::httpMethodName(method));
    auto* badge = new QLabel(name, parent);
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 600; }")
                             .arg(icons::methodColor(model::httpMethodName(method)).name()));
    return badge;
}

}  // namespace

RestNodeView::RestNodeView(WindowServices& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
    setObjectName(QStringLiteral("restNodeView"));
    QVBoxLayout* column = view::scrollingPage(this);
    m_title = view::pageTitle(this);
    column->addWidget(m_title);
    column->addSpacing(4);
    m_summary = view::hintLabel(this);
    m_summary->setObjectName(QStringLiteral("summary"));
    column->addWidget(m_summary);
    column->addSpacing(18);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(12);
    fields->setVerticalSpacing(8);
    fields->setColumnStretch(1, 1);
    m_httpMethodLabel = new QLabel(this);
    m_httpMethod = new QComboBox(this);
    m_httpMethod->setObjectName(QStringLiteral("httpMethod"));
    for (const model::HttpMethod method : model::httpMethods()) m_httpMethod->addItem(qs(model::httpMethodName(method)));
    // activated is sent for a choice by the user, not when refresh() sets the index, so showing a
    // node does not edit it.
    QObject::connect(m_httpMethod, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(model::httpMethods().size())) return;
        const model::HttpMethod chosen = model::httpMethods()[static_cast<std::size_t>(index)];
        m_services.workspace.edit(m_nodeId, [chosen](const model::EditableNode& node) {
            // The kind is checked inside the edit because the combo box exists for every kind of
            // node and is merely hidden for the others.
            if (node.kind == K::RestMethod && node.restMethod) node.restMethod->method = chosen;
        });
    });
    fields->addWidget(m_httpMethodLabel, 0, 0);
    fields->addWidget(m_httpMethod, 0, 1, Qt::AlignLeft);
    m_nameLabel = new QLabel(this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("name"));
    // textEdited, unlike textChanged, is not sent for setText. refresh() can therefore fill the
    // field without starting another edit.
    QObject::connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) { setName(text); });
    fields->addWidget(m_nameLabel, 1, 0);
    fields->addWidget(m_name, 1, 1);
    m_pathLabel = new QLabel(this);
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("path"));
    QObject::connect(m_path, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_services.workspace.edit(m_nodeId, [path = utf8(text)](const model::EditableNode& node) {
            if (node.kind == K::RestResource && node.restResource) node.restResource->path = path;
        });
    });
    fields->addWidget(m_pathLabel, 2, 0);
    fields->addWidget(m_path, 2, 1);
    m_pathHint = view::hintLabel(this, QString(), true);
    fields->addWidget(m_pathHint, 3, 1);
    column->addLayout(fields);

    m_endpointSection = new QWidget(this);
    m_endpointSection->setObjectName(QStringLiteral("endpoints"));
    auto* endpoints = new QVBoxLayout(m_endpointSection);
    endpoints->setContentsMargins(0, 24, 0, 0);
    endpoints->setSpacing(8);
    m_endpointsHeading = view::sectionHeading(m_endpointSection);
    m_endpointsHint = view::hintLabel(m_endpointSection);
    m_endpointRows = new QVBoxLayout;
    m_endpointRows->setSpacing(6);
    m_addEndpoint = new QPushButton(icons::icon("add"), QString(), m_endpointSection);
    m_addEndpoint->setObjectName(QStringLiteral("addEndpoint"));
    QObject::connect(m_addEndpoint, &QPushButton::clicked, this, [this] {
        const auto node = m_services.workspace.node(m_nodeId);
        if (!node || node->kind != K::RestService) return;
        std::vector<std::string> list = node->restService->endpoints;
        list.emplace_back();
        setEndpoints(std::move(list));
        // The new endpoint is the last one, so its field is the last too once refreshEndpoints has
        // rebuilt the rows. The list can be empty if no rows were built.
        if (!m_endpointFields.empty()) m_endpointFields.back()->setFocus();
    });
    endpoints->addWidget(m_endpointsHeading);
    endpoints->addWidget(m_endpointsHint);
    endpoints->addLayout(m_endpointRows);
    endpoints->addWidget(m_addEndpoint, 0, Qt::AlignLeft);
    column->addWidget(m_endpointSection);

    column->addSpacing(24);
    m_childrenHeading = view::sectionHeading(this);
    column->addWidget(m_childrenHeading);
    column->addSpacing(8);
    m_children = new QWidget(this);
    m_children->setObjectName(QStringLiteral("children"));
    m_childRows = new QVBoxLayout(m_children);
    m_childRows->setContentsMargins(0, 0, 0, 0);
    m_childRows->setSpacing(2);
    column->addWidget(m_children);
    column->addSpacing(12);

    auto* buttons = new QHBoxLayout;
    m_newRestRequest = new QPushButton(this);
    m_newRestRequest->setObjectName(QStringLiteral("newRestRequest"));
    QObject::connect(m_newRestRequest, &QPushButton::clicked, this, [this] {
        const auto node = m_services.workspace.node(m_nodeId);
        if (!node || node->kind != K::RestService) return;
        const auto& list = node->restService->endpoints;
        // Suggests the first endpoint as the start of the address. Without endpoints, or if the
        // first one is still blank, just the scheme is suggested.
        Q_EMIT newRestRequested(list.empty() || list.front().empty() ? std::string("https://") : list.front());
    });
    m_newRequest = new QPushButton(this);
    m_newRequest->setObjectName(QStringLiteral("newRequest"));
    QObject::connect(m_newRequest, &QPushButton::clicked, this, [this] {
        const auto node = m_services.workspace.node(m_nodeId);
        if (!node) return;
        // A resource does not determine an HTTP method, so the request is left to whoever handles
        // this signal. A method node already has both method and resource, so its request is added
        // directly. The code relies on a method node also carrying its parent resource.
        if (node->kind == K::RestResource) Q_EMIT newRequestFormRequested(m_nodeId);
        if (node->kind == K::RestMethod) {
            m_services.workspace.addRestRequest(node->restResource->id, node->restMethod->method, "Request");
        }
    });
    for (QPushButton* button : {m_newRestRequest, m_newRequest}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(controlHeight(*this));
        buttons->addWidget(button);
    }
    buttons->addStretch();
    column->addLayout(buttons);

    m_defaultsSection = new QWidget(this);
    auto* defaults = new QVBoxLayout(m_defaultsSection);
    defaults->setContentsMargins(0, 28, 0, 0);
    defaults->setSpacing(8);
    m_defaultsHeading = view::sectionHeading(m_defaultsSection);
    m_defaultsHint = view::hintLabel(m_defaultsSection);
    m_missing = new QWidget(m_defaultsSection);
    m_missing->setObjectName(QStringLiteral("missingDefaults"));
    auto* missingRow = new QHBoxLayout(m_missing);
    missingRow->setContentsMargins(0, 0, 0, 0);
    m_missingText = new QLabel(m_missing);
    // The missing names are shown as code spans, which need rich text.
    m_missingText->setTextFormat(Qt::RichText);
    m_missingText->setWordWrap(true);
    m_addMissing = new QPushButton(icons::icon("add"), QString(), m_missing);
    m_addMissing->setObjectName(QStringLiteral("addMissingDefaults"));
    QObject::connect(m_addMissing, &QPushButton::clicked, this, [this] { addMissingDefaults(); });
    missingRow->addWidget(m_missingText, 1);
    missingRow->addWidget(m_addMissing);
    m_defaults = new ParamTable(ParamTable::Kind::Defaults, m_defaultsSection);
    m_defaults->setObjectName(QStringLiteral("paramDefaults"));
    // Sent for edits in the table but not for setParams, so showing a node's defaults does not
    // store them again.
    QObject::connect(m_defaults, &ParamTable::paramsChanged, this,
                     [this](const std::vector<model::Param>& params) { setDefaults(params); });
    defaults->addWidget(m_defaultsHeading);
    defaults->addWidget(m_defaultsHint);
    defaults->addWidget(m_missing);
    defaults->addWidget(m_defaults);
    column->addWidget(m_defaultsSection);
    column->addStretch(1);

    // The buttons' icons and style sheets are built with the current colours, so both have to be
    // made again when the theme changes. The lambda captures only this, so the connection can keep
    // using its copy after the constructor ends.
    const auto restyle = [this] {
        m_newRestRequest->setStyleSheet(buttonStyleSheet(model::ButtonStyle::Primary, palette()));
        m_newRestRequest->setIcon(icons::icon("newRest", Theme::current().accentText));
        m_newRequest->setStyleSheet(buttonStyleSheet(model::ButtonStyle::Primary, palette()));
        m_newRequest->setIcon(icons::icon("add", Theme::current().accentText));
    };
    restyle();
    QObject::connect(Theme::instance(), &Theme::changed, this, restyle);
    QObject::connect(&m_services.workspace, &model::Workspace::projectChanged, this, [this] { refresh(); });
    QObject::connect(&m_services.workspace, &model::Workspace::entriesChanged, this, [this] { refresh(); });
    QObject::connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this,
                     [this] { retranslate(); });
    // Also runs the first refresh(), so it must come after the creation of the widgets.
    retranslate();
}

RestNodeView::~RestNodeView() = default;

void RestNodeView::showNode(const std::string& nodeId) {
    // The id has to change before the refresh, because refresh() and the edit handlers look the
    // node up through m_nodeId. The handlers thus act on the new node without being connected
    // again.
    m_nodeId = nodeId;
    refresh();
}

void RestNodeView::setName(const QString& text) {
    const std::string name = utf8(text);
    if (name.find_first_not_of(" \t") == std::string::npos) return;  // a blank name is never stored
    // The lambda borrows the local name, so it is valid only while this method runs, and edit must
    // call it before returning.
    m_services.workspace.edit(m_nodeId, [&name](const model::EditableNode& node) {
        switch (node.kind) {
            case K::RestService: node.restService->name = name; break;
            case K::RestResource: node.restResource->name = name; break;
            case K::RestMethod: node.restMethod->name = name; break;
            default: break;
        }
    });
}

void RestNodeView::setEndpoints(std::vector<std::string> endpoints) {
    // The list is moved into the node, so the lambda may take effect just once; a second run would
    // store a list that has already been emptied by the move.
    m_services.workspace.edit(m_nodeId, [&endpoints](const model::EditableNode& node) {
        if (node.kind == K::RestService && node.restService) node.restService->endpoints = std::move(endpoints);
    });
}

// Takes the complete list from the table, not a single change. When the refresh after the edit
// passes the stored list to the table, it equals the table's own list, and setParams returns
// without touching the field being edited.
void RestNodeView::setDefaults(const std::vector<model::Param>& params) {
    m_services.workspace.edit(m_nodeId, [&params](const model::EditableNode& node) {
        if (node.kind == K::RestResource && node.restResource) node.restResource->params = params;
        if (node.kind == K::RestMethod && node.restMethod) node.restMethod->params = params;
    });
}

// Adds a template parameter with an empty value for each name reported as missing. The lookup has
// the same arguments as in refresh(), so the button adds the names listed beside it.
void RestNodeView::addMissingDefaults() {
    const auto node = m_services.workspace.node(m_nodeId);
    if (!node || node->kind != K::RestResource) return;
    std::vector<model::Param> params = node->restResource->params;
    // The missing names are determined once, before the loop starts, so adding to params does not
    // affect the iteration.
    for (const std::string& name : restview::missingPathParams(node->restResource->path, params, true)) {
        params.push_back({name, "", model::ParamStyle::Template, false});
    }
    setDefaults(params);
}

void RestNodeView::refresh() {
    const auto node = m_services.workspace.node(m_nodeId);
    const bool shown = isRestNode(node);
    // With no REST node to show, Project stands for none of the three kinds, so the flags below
    // are all false and the sections that depend on them are hidden.
    const K kind = shown ? node->kind : K::Project;
    const bool service = kind == K::RestService;
    const bool resource = kind == K::RestResource;
    const bool method = kind == K::RestMethod;

    m_httpMethodLabel->setVisible(method);
    m_httpMethod->setVisible(method);
    m_pathLabel->setVisible(resource);
    m_path->setVisible(resource);
    m_pathHint->setVisible(resource);
    m_endpointSection->setVisible(service);
    m_newRestRequest->setVisible(service);
    m_newRequest->setVisible(resource || method);
    m_defaultsSection->setVisible(resource || method);
    m_name->setEnabled(shown);
    // Returns before the node is read, since it may not exist here. The child rows are removed
    // because their links belong to the node shown before.
    if (!shown) {
        m_title->clear();
        m_summary->clear();
        clearRows(m_childRows);
        return;
    }

    std::string name;
    std::string nameKey;
    if (service) {
        name = node->restService->name;
        nameKey = "rest.serviceName";
        m_summary->setText(QStringLiteral("REST-Service · ") +
                           qs(model::countText("count.resources",
                                               static_cast<long long>(node->restService->resources.size()))));
        refreshEndpoints(node->restService->endpoints);
    } else if (resource) {
        name = node->restResource->name;
        nameKey = "rest.resourceName";
        // A resource's summary names the service it belongs to, so the node has to carry its
        // parent service too.
        m_summary->setText(qs(node->restService->name));
        // Setting the same text again would move the cursor while the user is typing a path.
        if (utf8(m_path->text()) != node->restResource->path) m_path->setText(qs(node->restResource->path));
    } else {
        name = node->restMethod->name;
        nameKey = "rest.methodName";
        const std::string& path = node->restResource->path;
        m_summary->setText(qs(node->restService->name) + QStringLiteral(" · ") +
                           (path.empty() ? QStringLiteral("/") : qs(path)));
        // Keeps the update silent for anything listening to index changes. The items were added in
        // the order of httpMethods(), so the position found there is the item's index.
        const QSignalBlocker block(m_httpMethod);
        const auto& methods = model::httpMethods();
        m_httpMethod->setCurrentIndex(static_cast<int>(
            std::find(methods.begin(), methods.end(), node->restMethod->method) - methods.begin()));
    }
    m_title->setText(qs(name));
    m_nameLabel->setText(ui::tr(nameKey));
    // A field with the focus is left alone because setName does not store blank names. If the user
    // clears the name to type a new one, the node still has the old name, and a refresh in between
    // would put it back.
    if (utf8(m_name->text()) != name && !m_name->hasFocus()) m_name->setText(qs(name));

    if (resource || method) {
        const std::vector<model::Param>& defaults = resource ? node->restResource->params : node->restMethod->params;
        // Sends no signal, so it cannot lead to another edit.
        m_defaults->setParams(defaults);
        m_defaultsHint->setText(ui::tr(resource ? "rest.paramDefaults.hint" : "rest.paramDefaults.hintMethod"));
        // Path placeholders belong to the resource's path, so a method reports none missing and
        // the row with the add button stays hidden.
        const std::vector<std::string> missing =
            resource ? restview::missingPathParams(node->restResource->path, defaults, true) : std::vector<std::string>();
        QStringList names;
        // The names come without braces; a missing id is shown as {id}, the way it is written in
        // the path.
        for (const std::string& each : missing) names << view::codeSpan(qs("{" + each + "}"));
        m_missingText->setText(ui::tr("rest.missingParams").toHtmlEscaped() + QLatin1Char(' ') +
                               names.join(QStringLiteral(", ")));
        m_missing->setVisible(!missing.empty());
    }
    m_childrenHeading->setText(ui::tr(service ? "rest.resources" : "rest.requests"));
    // Comes last and for each kind of node, as the children depend on nothing but m_nodeId.
    refreshChildren();
}

void RestNodeView::refreshEndpoints(const std::vector<std::string>& endpoints) {
    // The rows are rebuilt only when their number changes; otherwise the fields stay, and one
    // being typed in keeps focus and cursor. Removing one of three endpoints leaves 2 against 3
    // fields, so the rows are rebuilt and numbered 0 and 1. Another service with the same number
    // of endpoints reuses the rows, since the handlers look up m_nodeId when they run.
    if (m_endpointFields.size() != endpoints.size()) {
        clearRows(m_endpointRows);
        // Must go together with clearRows: these pointers refer to fields that are about to be
        // deleted.
        m_endpointFields.clear();
        for (std::size_t i = 0; i < endpoints.size(); ++i) {
            auto* row = new QWidget(m_endpointSection);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto* field = new QLineEdit(row);
            field->setObjectName(QStringLiteral("endpoint") + QString::number(i));
            field->setPlaceholderText(ui::tr("rest.endpoint.placeholder"));
            // The captured index fits as long as the number of endpoints is unchanged. The node is
            // read again on each edit and the index checked against it, since the stored list may
            // have become shorter in the meantime.
            QObject::connect(field, &QLineEdit::textEdited, this, [this, i](const QString& text) {
                const auto node = m_services.workspace.node(m_nodeId);
                if (!node || node->kind != K::RestService || i >= node->restService->endpoints.size()) return;
                std::vector<std::string> list = node->restService->endpoints;
                list[i] = utf8(text);
                // The workspace receives the whole list, with one entry replaced, so the other
                // endpoints are stored as they were just read.
                setEndpoints(std::move(list));
            });
            auto* remove = new QToolButton(row);
            remove->setIcon(icons::icon("remove"));
            remove->setAutoRaise(true);
            remove->setToolTip(ui::tr("common.remove"));
            Theme::setRole(remove, "flat");
            // The edit can lead to a rebuild that discards this very button, so nothing in the
            // handler may use the row after setEndpoints.
            QObject::connect(remove, &QToolButton::clicked, this, [this, i] {
                const auto node = m_services.workspace.node(m_nodeId);
                if (!node || node->kind != K::RestService || i >= node->restService->endpoints.size()) return;
                std::vector<std::string> list = node->restService->endpoints;
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                setEndpoints(std::move(list));
            });
            line->addWidget(field, 1);
            line->addWidget(remove);
            m_endpointRows->addWidget(row);
            m_endpointFields.push_back(field);
        }
    }
    // By now there are as many fields as endpoints, whether the rows were rebuilt or kept. New
    // fields are still empty and get their text here.
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        if (utf8(m_endpointFields[i]->text()) != endpoints[i]) m_endpointFields[i]->setText(qs(endpoints[i]));
    }
}

// Builds the child rows anew on each call, unlike the endpoint rows, because they hold links and
// labels with no typed text to lose. Clearing comes first, so a node that no longer exists leaves
// an empty list.
void RestNodeView::refreshChildren() {
    clearRows(m_childRows);
    const auto node = m_services.workspace.node(m_nodeId);
    if (!isRestNode(node)) return;
    const auto link = [this](const std::string& id, const QString& text, int indent) {
        auto* button = new QToolButton(m_children);
        button->setText(text);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QToolButton { padding: 3px 6px; margin-left: %1px; }").arg(indent));
        // The id is copied into the handler, because the node it comes from is local to this
        // method and gone by the time of a click.
        QObject::connect(button, &QToolButton::clicked, this, [this, id] { m_services.workspace.select(id); });
        return button;
    };
    // Puts the widgets side by side in a new row and makes the row their parent. This gives an
    // owner to widgets created without one, and clearRows later removes them together with the
    // row.
    const auto addRow = [this](std::initializer_list<QWidget*> widgets) {
        auto* row = new QWidget(m_children);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        for (QWidget* widget : widgets) {
            widget->setParent(row);
            line->addWidget(widget);
        }
        line->addStretch();
        m_childRows->addWidget(row);
    };
    // A service lists its resources, one row each with a link, the path and a badge for each HTTP
    // method. An empty path is shown as a slash.
    if (node->kind == K::RestService) {
        for (const model::RestResource& resource : node->restService->resources) {
            auto* path = new QLabel(resource.path.empty() ? QStringLiteral("/") : qs(resource.path));
            path->setTextFormat(Qt::PlainText);
            Theme::setRole(path, "muted");
            QToolButton* name = link(resource.id, qs(resource.name), 0);
            // Has no parent until addRow puts it into a row, so that call must follow.
            auto* methods = new QWidget;
            auto* badges = new QHBoxLayout(methods);
            badges->setContentsMargins(0, 0, 0, 0);
            badges->setSpacing(6);
            for (const model::RestMethod& method : resource.methods) badges->addWidget(methodBadge(methods, method.method));
            addRow({name, path, methods});
        }
        return;
    }
    // Adds one row per request, not per method, so a method without requests does not appear. The
    // badge repeats the HTTP method in each row because a resource lists the requests of several
    // methods together.
    const auto addMethod = [&](const model::RestMethod& method, int indent) {
        for (const model::RestRequest& request : method.requests) {
            addRow({methodBadge(nullptr, method.method), link(request.id, qs(request.name), indent)});
        }
    };
    if (node->kind == K::RestResource) {
        for (const model::RestMethod& method : node->restResource->methods) addMethod(method, 0);
    } else {
        addMethod(*node->restMethod, 0);
    }
}

void RestNodeView::retranslate() {
    m_httpMethodLabel->setText(ui::tr("rest.httpMethod"));
    m_pathLabel->setText(ui::tr("rest.path"));
    // The hint is made of translated text around a code span, so the text is escaped and the span
    // is not.
    m_pathHint->setText(ui::tr("rest.path.hint1").toHtmlEscaped() + QLatin1Char(' ') +
                        view::codeSpan(QStringLiteral("{name}")) + QLatin1Char(' ') +
                        ui::tr("rest.path.hint2").toHtmlEscaped());
    m_path->setPlaceholderText(ui::tr("rest.path.placeholder"));
    m_endpointsHeading->setText(ui::tr("rest.endpoints"));
    m_endpointsHint->setText(ui::tr("rest.endpoints.hint"));
    m_addEndpoint->setText(ui::tr("rest.addEndpoint"));
    m_newRestRequest->setText(ui::tr("restNew.title"));
    m_newRequest->setText(ui::tr("rest.newRequest"));
    m_defaultsHeading->setText(ui::tr("rest.paramDefaults"));
    m_addMissing->setText(ui::tr("rest.addMissing"));
    // Texts that depend on the kind of node, such as the name label, the summary and the defaults
    // hint, are chosen in refresh(), so it has to run after a language change as well.
    refresh();
}

}  // namespace quillmar::ui

/*
 * Edits a whole project on one page: name, properties, environments, authentication and TLS, with
 * statistics on top. Edits in the widgets go to the workspace by project id, and its signals bring
 * the stored state back through refresh, which writes to the widgets with as little disturbance as
 * it can. Environment cards are updated in place while the list of ids stays the same and rebuilt
 * otherwise. Previews of property values are computed asynchronously, and a serial number lets
 * only the latest computation reach the table.
 */
#include "ui/project/ProjectView.h"

#include "ui/request/AuthEditor.h"
#include "ui/common/DialogLook.h"
#include "ui/common/Icons.h"
#include "ui/project/PropertyTable.h"
#include "ui/project/TlsEditor.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"
#include "ui/common/ViewLook.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmar::ui {
namespace {

// A catalogue text as rich text with its placeholders as code, each kept on one line.
QString withPlaceholdersAsCode(const QString& text) {
    // Matches from "${" to the next "}", so an unclosed placeholder stays ordinary text. Being
    // static, the expression is compiled once.
    static const QRegularExpression placeholder(QStringLiteral("\\$\\{[^}]*\\}"));
    QString html;
    qsizetype at = 0;
    for (auto matches = placeholder.globalMatch(text); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        // The text between two matches is escaped, since the result is shown as rich text. For "a
        // ${x} b" the match spans 2 to 6: "a " is added here, then the code, and " b" after the
        // loop.
        html += text.mid(at, match.capturedStart() - at).toHtmlEscaped();
        // A word joiner after "$": rich text would break the line between "$" and "{".
        QString code = match.captured();
        code.insert(1, QChar(0x2060));
        html += view::codeSpan(code);
        at = match.capturedEnd();
    }
    return html + text.mid(at).toHtmlEscaped();
}

// The statistics, in the order shown: object-name suffix and catalogue key of the label.
constexpr std::pair<const char*, const char*> kStatistics[] = {
    {"interfaces", "project.stats.interfaces"}, {"operations", "project.stats.operations"},
    {"requests", "project.stats.requests"},     {"restRequests", "project.stats.restRequests"},
    {"testCases", "project.stats.testCases"},
};

// Returns the counts in the order of kStatistics, because refresh pairs them with the tiles by
// index. Two interfaces with 3 and 1 operations give 2 and then 4.
std::vector<long long> statisticsOf(const model::Project& project) {
    long long operations = 0, requests = 0, restRequests = 0, testCases = 0;
    for (const auto& iface : project.interfaces) {
        operations += static_cast<long long>(iface.operations.size());
        for (const auto& operation : iface.operations)
            requests += static_cast<long long>(operation.requests.size());
    }
    for (const auto& service : project.restServices) {
        for (const auto& resource : service.resources) {
            for (const auto& method : resource.methods)
                restRequests += static_cast<long long>(method.requests.size());
        }
    }
    for (const auto& suite : project.testSuites) testCases += static_cast<long long>(suite.testCases.size());
    return {static_cast<long long>(project.interfaces.size()), operations, requests, restRequests, testCases};
}

// Looks for the opening only, so an unclosed "${" counts too. schedulePreviews and showPreviews
// must both use this same test, or results would land in the wrong rows.
bool holdsPlaceholder(const std::string& value) {
    return value.find("${") != std::string::npos;
}

// Equal text is left alone because QLineEdit::setText moves the cursor to the end and drops the
// selection and the undo history, which would disturb typing whenever an edit comes back through
// refresh.
void syncText(QLineEdit& field, const std::string& value) {
    const QString text = qs(value);
    if (field.text() != text) field.setText(text);
}

// The pointer leads into the given project's list and is good only until that list changes. Null
// means that the environment no longer exists.
model::Environment* environmentById(model::Project& project, const std::string& id) {
    for (auto& environment : project.environments) {
        if (environment.id == id) return &environment;
    }
    return nullptr;
}

}  // namespace

ProjectView::ProjectView(WindowServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)) {
    QVBoxLayout* column = view::scrollingPage(this);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("projectName"));
    m_name->setFont(scaledFont(m_name->font(), 1.5, QFont::DemiBold));
    // The field's own inner margin would set the name off from the column's left edge.
    m_name->setTextMargins(-2, 0, 0, 0);
    // textEdited reports the user's typing but not setText, so writing the stored name back does
    // not start another rename.
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_services.workspace.rename(m_projectId, utf8(text)); });
    // A blank name is not taken over: leaving the field shows the stored one again.
    connect(m_name, &QLineEdit::editingFinished, this, [this] {
        if (const model::Project* shown = project()) syncText(*m_name, shown->name);
    });
    column->addWidget(m_name);
    column->addSpacing(2);
    m_path = view::hintLabel(this);
    m_path->setObjectName(QStringLiteral("projectPath"));
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_path);
    column->addSpacing(20);

    auto* stats = new QHBoxLayout;
    stats->setSpacing(10);
    // The tiles are created in table order, so m_stats[i] belongs to kStatistics[i]; refresh and
    // retranslate depend on that.
    for (const auto& [kind, key] : kStatistics) {
        auto* tile = new QFrame(this);
        tile->setObjectName(QStringLiteral("statTile"));
        auto* tileLayout = new QVBoxLayout(tile);
        tileLayout->setContentsMargins(14, 10, 14, 10);
        tileLayout->setSpacing(2);
        auto* number = new QLabel(tile);
        number->setObjectName(QStringLiteral("stat:%1").arg(QLatin1String(kind)));
        number->setFont(scaledFont(number->font(), 1.45, QFont::DemiBold));
        auto* label = view::hintLabel(tile);
        label->setWordWrap(false);
        tileLayout->addWidget(number);
        tileLayout->addWidget(label);
        stats->addWidget(tile, 1);
        m_stats.emplace_back(number, label);
    }
    column->addLayout(stats);
    column->addSpacing(32);

    m_propertiesHeading = view::sectionHeading(this);
    column->addWidget(m_propertiesHeading);
    column->addSpacing(4);
    m_propertiesHint = view::hintLabel(this, {}, true);
    column->addWidget(m_propertiesHint);
    column->addSpacing(12);
    m_properties = new PropertyTable(this);
    m_properties->setObjectName(QStringLiteral("projectProperties"));
    m_properties->setPlaceholderHooks(placeholderHooks());
    connect(m_properties, &PropertyTable::edited, this,
            [this](const std::vector<model::Property>& properties) {
                // The change refers to the signal's argument by reference, so it has to run before
                // the edit call returns.
                editProject([&](model::Project& project) { project.properties = properties; });
            });
    column->addWidget(m_properties);
    column->addSpacing(32);

    m_environmentsHeading = view::sectionHeading(this);
    column->addWidget(m_environmentsHeading);
    column->addSpacing(4);
    m_environmentsHint = view::hintLabel(this);
    column->addWidget(m_environmentsHint);
    column->addSpacing(12);
    // Stays empty here; rebuildEnvironments puts the cards in, above the add button.
    m_environmentLayout = new QVBoxLayout;
    m_environmentLayout->setContentsMargins(0, 0, 0, 0);
    m_environmentLayout->setSpacing(12);
    column->addLayout(m_environmentLayout);
    m_addEnvironment = new QToolButton(this);
    m_addEnvironment->setObjectName(QStringLiteral("addEnvironment"));
    m_addEnvironment->setIcon(icons::icon("add"));
    m_addEnvironment->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addEnvironment->setCursor(Qt::PointingHandCursor);
    Theme::setRole(m_addEnvironment, "flat");
    connect(m_addEnvironment, &QToolButton::clicked, this, [this] { addEnvironment(); });
    auto* addRow = new QHBoxLayout;
    addRow->setContentsMargins(0, 6, 0, 0);
    addRow->addWidget(m_addEnvironment);
    addRow->addStretch();
    column->addLayout(addRow);
    column->addSpacing(32);

    m_authHeading = view::sectionHeading(this);
    column->addWidget(m_authHeading);
    column->addSpacing(4);
    m_authHint = view::hintLabel(this);
    column->addWidget(m_authHint);
    column->addSpacing(12);
    m_auth = new AuthEditor(this);
    m_auth->setObjectName(QStringLiteral("projectAuth"));
    m_auth->setPlaceholderHooks(placeholderHooks());
    connect(m_auth, &AuthEditor::authChanged, this, [this](const std::optional<model::AuthSettings>& auth) {
        editProject([&](model::Project& project) { project.auth = auth; });
    });
    column->addWidget(m_auth);
    column->addSpacing(32);

    m_tlsHeading = view::sectionHeading(this);
    column->addWidget(m_tlsHeading);
    column->addSpacing(4);
    m_tlsHint = view::hintLabel(this, {}, true);
    column->addWidget(m_tlsHint);
    column->addSpacing(12);
    m_tls = new TlsEditor(this);
    m_tls->setObjectName(QStringLiteral("projectTls"));
    connect(m_tls, &TlsEditor::tlsChanged, this, [this](const std::optional<model::TlsSettings>& tls) {
        editProject([&](model::Project& project) { project.tls = tls; });
    });
    column->addWidget(m_tls);
    column->addStretch(1);

    model::Workspace& workspace = m_services.workspace;
    // These signals name the project they concern, and those for other projects are skipped.
    const auto followProject = [this](const std::string& projectId) {
        if (projectId == m_projectId) refresh();
    };
    connect(&workspace, &model::Workspace::projectChanged, this, followProject);
    connect(&workspace, &model::Workspace::pathChanged, this, followProject);
    connect(&workspace, &model::Workspace::activeEnvironmentChanged, this, followProject);
    // Not filtered by project, since the list of entries itself changed and the shown project may
    // be gone from it.
    connect(&workspace, &model::Workspace::entriesChanged, this, [this] { refresh(); });
    // Translation alone would not do: refresh also writes texts that depend on the language,
    // namely the note for an unsaved project and the formatted counts.
    connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this, [this] {
        retranslate();
        refresh();
    });
    connect(Theme::instance(), &Theme::changed, this, [this] { restyle(); });
    // Both walk over m_stats and the section widgets, so they come after everything is built. The
    // values follow with the first showNode.
    retranslate();
    restyle();
}

ProjectView::~ProjectView() = default;

// Any node of a project leads to that project, and an unknown node leads to an empty id, for which
// refresh clears the page.
void ProjectView::showNode(const std::string& nodeId) {
    const auto node = m_services.workspace.node(nodeId);
    const std::string projectId = node ? node->project->id : std::string();
    if (projectId != m_projectId) {
        m_projectId = projectId;
        // The preview inputs do not contain the project id. Without this reset, two projects with
        // equal properties and no active environment would compare as unchanged, and the second
        // would get no previews.
        m_previewInputs.reset();
        m_snapshot.reset();
        m_properties->clearPreviews();
    }
    refresh();
}

// Looked up on each call, since the entry can disappear; null then, and also while no project is
// shown.
const model::Project* ProjectView::project() const {
    const model::ProjectEntry* entry = m_services.workspace.entry(m_projectId);
    return entry ? &entry->project : nullptr;
}

void ProjectView::showTlsSection() {
    // After the pending layout, which places the section.
    QTimer::singleShot(0, this, [this] {
        // The page's scroll area is not kept as a member, so it is found by its object name.
        auto* scroll = findChild<QScrollArea*>(QStringLiteral("pageScroll"));
        if (!scroll || !scroll->widget()) return;
        // The position is taken relative to the scrolled content, not to the view, so it does not
        // depend on the current scroll offset. A heading at 900 scrolls to 876, which leaves 24
        // pixels above it; the scroll bar limits values outside its range.
        const int top = m_tlsHeading->mapTo(scroll->widget(), QPoint(0, 0)).y();
        scroll->verticalScrollBar()->setValue(top - 24);
    });
}

// Runs after every relevant signal, including those caused by the user's own edits on this page,
// so it must not reset a widget that already shows the stored value.
void ProjectView::refresh() {
    const model::ProjectEntry* entry = m_services.workspace.entry(m_projectId);
    if (!entry) {
        // Cleared before the editors are emptied: editProject ignores an empty id, so nothing an
        // editor might report meanwhile can reach a project.
        m_projectId.clear();
        m_name->clear();
        m_path->clear();
        m_properties->setProperties({});
        rebuildEnvironments(model::Project{});
        m_auth->setAuth(std::nullopt);
        m_tls->setTls(std::nullopt);
        return;
    }
    const model::Project& shown = entry->project;
    // Not while the user types: a blank name is not stored and would be put back at once.
    if (!m_name->hasFocus()) syncText(*m_name, shown.name);
    if (entry->path) {
        m_path->setText(qs(*entry->path));
    } else {
        m_path->setText(ui::tr("project.unsaved") + QStringLiteral(" · ") +
                        qs(m_services.bridge.joinKeys("Mod+S")));
    }
    // Counted anew on each refresh; the counts, like the tiles, follow the order of kStatistics.
    const std::vector<long long> counts = statisticsOf(shown);
    const model::Language language = model::MessageCatalogue::instance().language();
    for (std::size_t i = 0; i < m_stats.size(); ++i)
        m_stats[i].first->setText(qs(model::formatCount(counts[i], language)));

    // The table gets its rows before the previews are scheduled, because showPreviews later
    // assigns results by walking over those rows.
    m_properties->setProperties(shown.properties);
    refreshEnvironments(shown);
    // Setting only on a difference leaves the editor as it is when the change came from that
    // editor.
    if (m_auth->auth() != shown.auth) m_auth->setAuth(shown.auth);
    if (m_tls->tls() != shown.tls) m_tls->setTls(shown.tls);
    schedulePreviews(shown);
}

// Keeps the existing cards, and with them focus and cursor, as long as the ids match in number and
// order. Typing in a card therefore does not replace the field being typed in.
void ProjectView::refreshEnvironments(const model::Project& project) {
    // The form of std::equal with both ends also compares the lengths: cards a, b against
    // environments a, b, c are different and cause a rebuild.
    const bool sameList = std::equal(project.environments.begin(), project.environments.end(),
                                     m_environments.begin(), m_environments.end(),
                                     [](const model::Environment& environment, const EnvironmentCard& card) {
                                         return environment.id == card.id;
                                     });
    if (!sameList) {
        rebuildEnvironments(project);
        return;
    }
    for (std::size_t i = 0; i < m_environments.size(); ++i) {
        syncText(*m_environments[i].name, project.environments[i].name);
        m_environments[i].properties->setProperties(project.environments[i].properties);
    }
    restyleEnvironments();
}

// Replaces all cards, also when only one was added or removed. An empty project leaves none, which
// refresh uses to clear the page.
void ProjectView::rebuildEnvironments(const model::Project& project) {
    for (EnvironmentCard& card : m_environments) {
        m_environmentLayout->removeWidget(card.frame);
        // Deletion waits for the event loop, so the old frame is hidden now to keep it from
        // showing beside the new cards.
        card.frame->hide();
        // Later: the remove button that asked for this is still delivering its click.
        card.frame->deleteLater();
    }
    m_environments.clear();
    for (std::size_t i = 0; i < project.environments.size(); ++i) {
        const model::Environment& environment = project.environments[i];
        // The card only points to its widgets: the frame owns them, and the view owns the frame.
        // The null pointers are filled in below.
        EnvironmentCard card{environment.id, new QFrame(this), nullptr, nullptr, nullptr, nullptr};
        card.frame->setObjectName(QStringLiteral("environment:%1").arg(i));
        auto* layout = new QVBoxLayout(card.frame);
        layout->setContentsMargins(14, 12, 12, 14);
        layout->setSpacing(10);

        auto* top = new QHBoxLayout;
        top->setSpacing(8);
        card.name = new QLineEdit(card.frame);
        card.name->setObjectName(QStringLiteral("envName"));
        card.name->setMinimumHeight(controlHeight(*this));
        card.name->setFont(scaledFont(card.name->font(), 1.0, QFont::DemiBold));
        card.toggle = new QPushButton(card.frame);
        card.toggle->setObjectName(QStringLiteral("envToggle"));
        card.toggle->setCursor(Qt::PointingHandCursor);
        card.toggle->setMinimumHeight(controlHeight(*this));
        card.remove = new QToolButton(card.frame);
        card.remove->setObjectName(QStringLiteral("envRemove"));
        card.remove->setIcon(icons::icon("remove"));
        card.remove->setCursor(Qt::PointingHandCursor);
        card.remove->setFixedSize(controlHeight(*this), controlHeight(*this));
        Theme::setRole(card.remove, "flat");
        top->addWidget(card.name, 1);
        top->addWidget(card.toggle);
        top->addWidget(card.remove);
        layout->addLayout(top);

        card.properties = new PropertyTable(card.frame);
        card.properties->setObjectName(QStringLiteral("envProperties"));
        card.properties->setPlaceholderHooks(placeholderHooks());
        card.properties->setProperties(environment.properties);
        layout->addWidget(card.properties);

        // The handlers keep their own copy of the id, since the reference into the project does
        // not outlast this call. They find the environment by id because its index can change.
        const std::string id = environment.id;
        connect(card.name, &QLineEdit::textEdited, this, [this, id](const QString& text) {
            editProject([&](model::Project& edited) {
                // An environment that has meanwhile been removed is not found, and the change then
                // leaves the project as it is.
                if (auto* found = environmentById(edited, id)) found->name = utf8(text);
            });
        });
        connect(card.toggle, &QPushButton::clicked, this, [this, id] { toggleEnvironment(id); });
        connect(card.remove, &QToolButton::clicked, this, [this, id] { removeEnvironment(id); });
        connect(card.properties, &PropertyTable::edited, this,
                [this, id](const std::vector<model::Property>& properties) {
                    editProject([&](model::Project& edited) {
                        if (auto* found = environmentById(edited, id)) found->properties = properties;
                    });
                });
        syncText(*card.name, environment.name);
        m_environmentLayout->addWidget(card.frame);
        m_environments.push_back(card);
    }
    // New cards have no placeholder or tooltip yet, so the texts are applied again after each
    // rebuild.
    retranslate();
    restyleEnvironments();
}

// The common way to the stored project for the property, environment, authentication and TLS
// edits. Without a shown project it does nothing, so the callers need no check of their own.
void ProjectView::editProject(const std::function<void(model::Project&)>& change) {
    if (m_projectId.empty()) return;
    m_services.workspace.edit(m_projectId, [&](const model::EditableNode& node) { change(*node.project); });
}

// The new environment starts with copies of the project's properties, leaving out those without a
// name: "host", "" and "port" give two. Later changes to either side do not affect the other.
void ProjectView::addEnvironment() {
    editProject([](model::Project& project) {
        model::Environment environment;
        environment.id = model::newId();
        for (const auto& property : project.properties) {
            if (!property.name.empty()) environment.properties.push_back(property);
        }
        project.environments.push_back(std::move(environment));
    });
    // Depends on the edit having already brought the new list into the cards through refresh; the
    // new environment was appended, so its card is the last. Its name is still blank, hence the
    // focus there.
    if (!m_environments.empty()) m_environments.back().name->setFocus(Qt::OtherFocusReason);
}

void ProjectView::removeEnvironment(const std::string& environmentId) {
    const std::string projectId = m_projectId;
    // Asked before the edit, while the environment still exists. Afterwards an active environment
    // that was removed is deselected, so that the project does not keep an id without an
    // environment.
    const bool wasActive = m_services.workspace.activeEnvironment(projectId) == environmentId;
    editProject([&](model::Project& project) {
        std::erase_if(project.environments,
                      [&](const model::Environment& environment) { return environment.id == environmentId; });
    });
    if (wasActive) m_services.workspace.setActiveEnvironment(projectId, std::nullopt);
}

// Activating one environment replaces the previous choice, and a click on the active one leaves
// none active. The cards change their look when the workspace reports the new choice.
void ProjectView::toggleEnvironment(const std::string& environmentId) {
    const bool active = m_services.workspace.activeEnvironment(m_projectId) == environmentId;
    m_services.workspace.setActiveEnvironment(
        m_projectId, active ? std::nullopt : std::optional<std::string>(environmentId));
}

// Starts a computation only when something it depends on has changed. Renaming an environment, for
// example, refreshes the page but leaves the inputs equal, so the previews stay.
void ProjectView::schedulePreviews(const model::Project& project) {
    // The last part, the active environment's properties, stays empty when none is active or its
    // id is not found.
    PreviewInputs inputs{project.properties, m_services.workspace.activeEnvironment(project.id), {}};
    if (inputs.activeId) {
        for (const auto& environment : project.environments) {
            if (environment.id == *inputs.activeId) inputs.activeProperties = environment.properties;
        }
    }
    if (m_previewInputs == inputs) return;
    // Stored before the computation starts, so a further refresh during the run does not start the
    // same one again.
    m_previewInputs = inputs;
    std::vector<std::string> texts;
    // Only values with a placeholder are expanded, in row order; showPreviews restores the link to
    // the rows.
    for (const auto& property : project.properties) {
        if (holdsPlaceholder(property.value)) texts.push_back(property.value);
    }
    // Runs even without texts, because it also renews the snapshot for the placeholder hooks and
    // clears previews that no longer apply. The raised serial makes any computation still under
    // way outdated.
    computePreviews(QPointer<ProjectView>(this), m_services.workspace, project.id, std::move(texts),
                    ++m_previewSerial);
}

// Static and given a QPointer, because the view can be destroyed while the coroutine is suspended.
// The id and the texts are taken by value, so they live in the coroutine and not in the caller.
QCoro::Task<> ProjectView::computePreviews(QPointer<ProjectView> view, model::Workspace& workspace,
                                           std::string projectId, std::vector<std::string> texts,
                                           std::uint64_t serial) {
    model::ExpansionSnapshot snapshot = co_await workspace.expansionSnapshot(std::move(projectId));
    // The view is tested first, since reading its serial needs it alive. Leaving here spares an
    // outdated run the expansion.
    if (!view || serial != view->m_previewSerial) co_return;
    // Two copies are needed: the expansion consumes this one, and the other goes to the view.
    model::ExpansionSnapshot expandWith = snapshot;
    std::vector<model::ExpansionResult> results =
        co_await model::expandAll(std::move(texts), std::move(expandWith));
    // The view can also have gone during the second wait. Whether the run is still the latest is
    // left to showPreviews.
    if (!view) co_return;
    view->showPreviews(serial, std::move(snapshot), results);
}

void ProjectView::showPreviews(std::uint64_t serial, model::ExpansionSnapshot snapshot,
                               const std::vector<model::ExpansionResult>& results) {
    // A later computation is under way or done: this one is out of date.
    if (serial != m_previewSerial) return;
    // Kept for the placeholder hooks, which hand it out on request.
    m_snapshot = std::move(snapshot);
    const std::vector<model::Property>& shown = m_properties->properties();
    // Counts results, not rows, as rows without a placeholder have none. With the values "a",
    // "${x}", "b", "${y}", result 0 goes to row 1 and result 1 to row 3.
    std::size_t next = 0;
    for (std::size_t row = 0; row < shown.size(); ++row) {
        // A row without a placeholder loses its earlier preview. The second test keeps the access
        // in range should the table hold more placeholder rows than there are results.
        if (!holdsPlaceholder(shown[row].value) || next >= results.size()) {
            m_properties->setPreview(row, {});
            continue;
        }
        const model::ExpansionResult& result = results[next++];
        // The last argument marks the preview as faulty when the expansion reported errors.
        m_properties->setPreview(row, qs(model::expansionSummary(result)), !result.errors.empty());
    }
    Q_EMIT previewsShown();
}

// The hooks read the view's members when called, not now, so one set given to an editor at its
// creation stays valid across project changes. The snapshot is empty until the first computation
// for the project has ended.
PlaceholderHooks ProjectView::placeholderHooks() {
    PlaceholderHooks hooks;
    hooks.snapshot = [this]() { return m_snapshot; };
    hooks.editProperty = [this](const std::string& name) {
        if (!m_projectId.empty()) m_services.workspace.editProjectProperty(m_projectId, name);
    };
    hooks.extractProperty = [this](std::string value, std::string suggestedName) {
        // Only the project is given as the place; the other two parts stay empty.
        return m_services.workspace.extractProperty({m_projectId, std::nullopt, std::nullopt},
                                                    std::move(value), std::move(suggestedName));
    };
    return hooks;
}

// Sets the texts that do not depend on the shown project. It also runs after each rebuild of the
// cards, so it must be repeatable.
void ProjectView::retranslate() {
    m_name->setPlaceholderText(ui::tr("project.name"));
    for (std::size_t i = 0; i < m_stats.size(); ++i)
        m_stats[i].second->setText(ui::tr(kStatistics[i].second));
    // The same word in both languages, as in the other views' property sections.
    m_propertiesHeading->setText(QStringLiteral("Properties"));
    // Shown as rich text: the catalogue parts are escaped, so that the code span is the only
    // markup.
    m_propertiesHint->setText(ui::tr("project.properties.hint1").toHtmlEscaped() + QStringLiteral(" ") +
                              view::codeSpan(QStringLiteral("${#Project#name}")) +
                              ui::tr("project.properties.hint2").toHtmlEscaped());
    m_environmentsHeading->setText(ui::tr("env.title"));
    m_environmentsHint->setText(ui::tr("env.hint"));
    m_addEnvironment->setText(ui::tr("env.add"));
    m_authHeading->setText(ui::tr("auth.title"));
    m_authHint->setText(ui::tr("project.auth.hint"));
    m_tlsHeading->setText(ui::tr("project.tls.title"));
    m_tlsHint->setText(withPlaceholdersAsCode(ui::tr("project.tls.hint")));
    for (EnvironmentCard& card : m_environments) {
        card.name->setPlaceholderText(ui::tr("env.name"));
        card.remove->setToolTip(ui::tr("common.remove"));
    }
    // The toggles' texts and their common width depend on the language too.
    restyleEnvironments();
}

// The colours are written into the style sheets as fixed values, so a theme change has to build
// them again.
void ProjectView::restyle() {
    const Theme::Colors& colors = Theme::current();
    m_name->setStyleSheet(QStringLiteral("QLineEdit#projectName { background: transparent; border: none;"
                                         " border-bottom: 1px solid transparent; border-radius: 0px;"
                                         " padding: 1px 0px; }"
                                         " QLineEdit#projectName:hover { border-bottom-color: %1; }"
                                         " QLineEdit#projectName:focus { border-bottom-color: %2; }")
                              .arg(cssColor(colors.divider), cssColor(colors.accent)));
    // The leading dot limits the rule to QFrame itself. Without it the labels in the tile, whose
    // class derives from QFrame, would get the border and background as well.
    const QString tile =
        QStringLiteral(".QFrame { background-color: %1; border: 1px solid %2; border-radius: 8px; }")
            .arg(cssColor(colors.alternateBackground), cssColor(colors.divider));
    // The number label was created with the tile as its parent, so the tile is reached without
    // keeping it separately.
    for (const auto& [number, label] : m_stats) number->parentWidget()->setStyleSheet(tile);
    restyleEnvironments();
}

// Brings the cards in line with the active environment, the language and the theme at once, which
// is why refresh, retranslate and restyle all end up here.
void ProjectView::restyleEnvironments() {
    const Theme::Colors& colors = Theme::current();
    const std::optional<std::string> activeId = m_services.workspace.activeEnvironment(m_projectId);
    // Both texts fit, so that the name fields of all cards line up.
    const QFontMetrics metrics(font());
    // Takes the wider of the two texts plus 40 pixels of room: widths of 50 and 70 give 110 for
    // every toggle, whichever text it shows.
    const int toggleWidth = std::max(metrics.horizontalAdvance(ui::tr("env.active")),
                                     metrics.horizontalAdvance(ui::tr("env.activate"))) +
                            40;
    for (EnvironmentCard& card : m_environments) {
        // An empty optional equals no id, so without an active environment every card gets the
        // inactive look.
        const bool active = activeId == card.id;
        card.toggle->setFixedWidth(toggleWidth);
        card.toggle->setText(ui::tr(active ? "env.active" : "env.activate"));
        // Set before the style sheet, because Qt evaluates property selectors when a sheet is
        // applied and not when the property changes.
        card.toggle->setProperty("active", active);
        card.toggle->setStyleSheet(buttonStyleSheet(
            active ? model::ButtonStyle::Primary : model::ButtonStyle::Secondary, palette()));
        // As with the tiles, the rule is limited to the frame itself, so that labels inside the
        // card stay without a border.
        card.frame->setStyleSheet(QStringLiteral(".QFrame { background-color: %1; border: 1px solid %2;"
                                                 " border-radius: 8px; }")
                                      .arg(cssColor(colors.alternateBackground),
                                           cssColor(active ? colors.accent : colors.divider)));
    }
}

}  // namespace quillmar::ui

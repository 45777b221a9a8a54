/*
 * Checks the icon set, its tinting and the status and method colours, mostly by drawing icons and
 * looking at their pixels. Small helpers turn an icon into an image, count its covered pixels and
 * pick its solid colour; the tests compare the results with the palette and with contrast limits.
 * The application palette is shared state, so the fixture saves and restores it around each test.
 * A sample project links the icon list to the node kinds of the model.
 */
#include "ui/common/Icons.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"

#include "model/NodeDisplay.h"
#include "model/Workspace.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace quillmar::ui {
namespace {

using model::NodeStatus;

// The distinctness check compares its number of colours with the size of this array, so a status
// added here is covered by that check too.
constexpr NodeStatus allStatuses[] = {NodeStatus::Running, NodeStatus::Ok, NodeStatus::Warn, NodeStatus::Bad,
                                      NodeStatus::Live};

bool isListed(std::string_view name) {
    return std::find(icons::names.begin(), icons::names.end(), name) != icons::names.end();
}

// The ratio of 1.0 makes the image exactly size by size pixels, whatever the screen's scaling. The
// conversion gives all images one format without premultiplied alpha, so colours can be read
// directly and images compared with each other.
QImage imageOf(const QIcon& icon, int size, QIcon::Mode mode = QIcon::Normal) {
    return icon.pixmap(QSize(size, size), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Pixels covered at least `alpha` / 255.
int coveredPixels(const QImage& image, int alpha = 255) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) >= alpha ? 1 : 0;
    }
    return count;
}

// The colour of the first fully covered pixel.
std::optional<QColor> solidColor(const QImage& image) {
    // Pixels on an edge may be partly transparent and their colour imprecise, so only an alpha of
    // 255 counts. A drawing without such a pixel gives no value, which the callers check before
    // using it.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 255) return QColor::fromRgb(image.pixel(x, y));
        }
    }
    return std::nullopt;
}

// Every kind of node, every step type.
model::Project everyKindProject() {
    using namespace model;
    Project project;
    project.id = "p";
    project.name = "Shop";
    Interface iface;
    iface.id = "if";
    iface.name = "ShopSoap";
    Operation operation;
    operation.id = "op";
    operation.name = "getCustomer";
    operation.requests.push_back(SoapRequest{"r", "Request 1", "", 60000, {}, {}, ""});
    // push_back copies its argument, so each object is filled completely before it goes into its
    // parent. A later change to the local would not reach the project.
    iface.operations.push_back(operation);
    project.interfaces.push_back(iface);

    RestService service{"svc", "Pets", {}, {}};
    RestResource resource{"res", "Pet", "/pets/{id}", {}, {}};
    RestMethod method{"m", "Find pet", HttpMethod::Get, {}, {}};
    method.requests.push_back(RestRequest{"rr", "Request 2", "", 60000, {}, {}, {}, "", ""});
    resource.methods.push_back(method);
    service.resources.push_back(resource);
    project.restServices.push_back(service);

    TestSuite suite;
    suite.id = "suite";
    suite.name = "Smoke";
    TestCase testCase;
    testCase.id = "case";
    testCase.name = "Order flow";
    int n = 0;
    // One step of each listed type, with ids "step1" to "step7". A type missing here would leave
    // its icon out of the check on node icons.
    for (const StepType type : {StepType::Request, StepType::RestRequest, StepType::Transfer,
                                StepType::Properties, StepType::Delay, StepType::Goto, StepType::Script}) {
        TestStep step;
        step.id = "step" + std::to_string(++n);
        step.name = "Step " + std::to_string(n);
        step.type = type;
        testCase.steps.push_back(step);
    }
    LoadTest load;
    load.id = "load";
    testCase.loadTests.push_back(load);
    suite.testCases.push_back(testCase);
    project.testSuites.push_back(suite);

    MockService mock;
    mock.id = "mock";
    mock.name = "Mock";
    MockOperation mockOperation;
    mockOperation.id = "mop";
    mockOperation.name = "getCustomer";
    mockOperation.responses.push_back(MockResponseDef{"mr", "Found", 200, "", 0, {}, ""});
    mock.operations.push_back(mockOperation);
    project.mockServices.push_back(mock);
    return project;
}

// Each test draws against a palette of its choosing and leaves the application's as it was.
class IconsTest : public ::testing::Test {
protected:
    void SetUp() override { saved = QApplication::palette(); }
    // Runs also when an ASSERT has left the test body early, so a failed test does not pass its
    // palette on to the next one.
    void TearDown() override { QApplication::setPalette(saved); }
    QPalette saved;
};

TEST_F(IconsTest, everyListedNameLoadsAt16And32Pixels) {
    QApplication::setPalette(Theme::palette(false));
    for (const std::string_view name : icons::names) {
        SCOPED_TRACE(std::string(name));
        EXPECT_TRUE(icons::exists(name));
        for (const int size : {16, 32}) {
            const QIcon icon = icons::icon(name);
            ASSERT_FALSE(icon.isNull());
            const QImage image = imageOf(icon, size);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), QSize(size, size));
            // Drawn, and not just a smudge: a fair number of pixels mostly covered.
            EXPECT_GE(coveredPixels(image, 160), size / 2) << size;
        }
    }
}

TEST_F(IconsTest, namesAreUniqueAndEveryFileIsListed) {
    // A set drops duplicates, so it is smaller than the list as soon as a name appears twice.
    const std::set<std::string_view> unique(icons::names.begin(), icons::names.end());
    EXPECT_EQ(unique.size(), icons::names.size());
    EXPECT_TRUE(icons::exists("globe"));  // registers the resources
    int files = 0;
    for (QDirIterator it(QStringLiteral(":/icons")); it.hasNext();) {
        const QString file = QFileInfo(it.next()).completeBaseName();
        ++files;
        EXPECT_TRUE(isListed(utf8(file))) << file.toStdString();
    }
    // Every file is listed and the names are unique, so equal counts mean that the list has no
    // name without a file either.
    EXPECT_EQ(files, static_cast<int>(icons::names.size()));
    // No drawing in the source folder is left out of the resource.
    const QStringList sources =
        QDir(QStringLiteral(QUILLMAR_ICON_SOURCE_DIR)).entryList({QStringLiteral("*.svg")});
    // Compares the folder with the resource by number, then each drawing with the list by name, so
    // a drawing that was added but not registered is noticed.
    EXPECT_EQ(sources.size(), files);
    for (const QString& source : sources)
        EXPECT_TRUE(isListed(utf8(QFileInfo(source).completeBaseName()))) << source.toStdString();
}

TEST_F(IconsTest, everyNodeKindsIconExists) {
    model::ProjectEntry entry;
    entry.project = everyKindProject();
    model::NodeIndex index;
    model::indexProject(index, &entry, entry.project);
    std::set<std::string> used;
    for (const auto& [id, node] : index) used.insert(model::displayOf(model::Node(node)).icon);
    // Compares the whole set of 16 names, so an icon that is no longer used fails just like a new
    // one. Nodes that share an icon count once.
    EXPECT_EQ(used, (std::set<std::string>{"project", "interface", "operation", "request", "globe", "link",
                                           "suite", "testCase", "transfer", "properties", "clock", "branch",
                                           "code", "gauge", "server", "reply"}));
    for (const std::string& name : used) {
        EXPECT_TRUE(isListed(name)) << name;
        EXPECT_TRUE(icons::exists(name)) << name;
    }
}

TEST_F(IconsTest, tintFollowsThePalettesTextColour) {
    // The icon is made once, before either palette is set. It can match both text colours only if
    // it looks up the palette when drawn, not when created.
    const QIcon icon = icons::icon("stop");
    for (const bool dark : {false, true}) {
        QApplication::setPalette(Theme::palette(dark));
        const QColor text = QApplication::palette().color(QPalette::Text);
        const auto color = solidColor(imageOf(icon, 32));
        ASSERT_TRUE(color.has_value());
        EXPECT_EQ(color->rgb(), text.rgb()) << (dark ? "dark" : "light");

        // A selected icon keeps the normal text colour; it does not change to the colour for
        // highlighted text.
        const auto selected = solidColor(imageOf(icon, 32, QIcon::Selected));
        ASSERT_TRUE(selected.has_value());
        EXPECT_EQ(selected->rgb(), text.rgb());

        const auto disabled = solidColor(imageOf(icon, 32, QIcon::Disabled));
        ASSERT_TRUE(disabled.has_value());
        EXPECT_EQ(disabled->rgb(), QApplication::palette().color(QPalette::Disabled, QPalette::Text).rgb());
    }
}

TEST_F(IconsTest, aGivenColourWins) {
    QApplication::setPalette(Theme::palette(true));
    const QColor red(0xdc, 0x3f, 0x3f);
    // The dark palette is active here, so getting red back shows that the given colour replaces
    // the palette's tint. The same is then checked for the direct rendering call.
    const auto color = solidColor(imageOf(icons::icon("run", red), 32));
    ASSERT_TRUE(color.has_value());
    EXPECT_EQ(color->rgb(), red.rgb());
    const auto rendered = solidColor(icons::render("run", 16, red, 2.0).toImage());
    ASSERT_TRUE(rendered.has_value());
    EXPECT_EQ(rendered->rgb(), red.rgb());
}

TEST_F(IconsTest, unknownNameGivesTheVisibleFallback) {
    QApplication::setPalette(Theme::palette(false));
    EXPECT_FALSE(icons::exists("noSuchIcon"));
    EXPECT_FALSE(icons::exists(""));
    const QImage unknown = imageOf(icons::icon("noSuchIcon"), 16);
    ASSERT_FALSE(unknown.isNull());
    // The fallback has to be visible, not an empty picture. It is the same for any unknown name
    // and differs from a real icon, so it cannot be mistaken for one.
    EXPECT_GE(coveredPixels(unknown, 160), 16);
    EXPECT_EQ(unknown, imageOf(icons::icon("anotherMissingOne"), 16));
    EXPECT_NE(unknown, imageOf(icons::icon("globe"), 16));
}

TEST_F(IconsTest, spinnerFramesTurn) {
    QApplication::setPalette(Theme::palette(false));
    const QImage first = imageOf(icons::spinnerFrame(0), 32);
    EXPECT_NE(first, imageOf(icons::spinnerFrame(3), 32));
    // Frame numbers wrap around: one full turn forwards or backwards gives frame 0 again, so a
    // caller can keep counting without resetting.
    EXPECT_EQ(first, imageOf(icons::spinnerFrame(icons::spinnerFrames), 32));
    EXPECT_EQ(first, imageOf(icons::spinnerFrame(-icons::spinnerFrames), 32));
}

TEST_F(IconsTest, statusColoursDifferAndStandOutInBothThemes) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QPalette palette = Theme::palette(dark);
        const Theme::Colors& colors = Theme::colors(dark);
        // Started anew for each theme: the statuses must differ within a theme, while the same
        // colour may appear in both.
        std::set<QRgb> seen;
        for (const NodeStatus status : allStatuses) {
            const QColor color = icons::statusColor(status, palette);
            seen.insert(color.rgb());
            for (const QColor& background :
                 {colors.mainBackground, colors.sidebarBackground, colors.window}) {
                // A ratio of 3 to 1 is the WCAG minimum for graphical elements. Each colour must
                // reach it on all three backgrounds, since dots can stand on any of them.
                EXPECT_GE(contrastRatio(color, background), 3.0)
                    << model::nodeStatusName(status) << " on " << background.name().toStdString();
            }
        }
        EXPECT_EQ(seen.size(), std::size(allStatuses));
    }
}

TEST_F(IconsTest, statusDotIsDrawnInTheStatusColourOfTheApplicationPalette) {
    for (const bool dark : {false, true}) {
        QApplication::setPalette(Theme::palette(dark));
        for (const NodeStatus status : allStatuses) {
            SCOPED_TRACE(std::string(model::nodeStatusName(status)));
            // The dot gets no palette as argument, so a match with the colour computed from the
            // application's palette shows that it uses that one.
            const auto color = solidColor(imageOf(icons::statusDot(status), 32));
            ASSERT_TRUE(color.has_value());
            EXPECT_EQ(color->rgb(), icons::statusColor(status, QApplication::palette()).rgb());
        }
    }
}

TEST_F(IconsTest, methodColoursDifferAndStandOutInBothThemes) {
    std::set<QRgb> seen;
    for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD"}) {
        // The colour is asked for without a theme, so one value has to stand out on the light and
        // the dark backgrounds alike, six in all.
        const QColor color = icons::methodColor(method);
        seen.insert(color.rgb());
        for (const bool dark : {false, true}) {
            const Theme::Colors& colors = Theme::colors(dark);
            for (const QColor& background :
                 {colors.mainBackground, colors.sidebarBackground, colors.window}) {
                EXPECT_GE(contrastRatio(color, background), 3.0)
                    << method << " on " << background.name().toStdString();
            }
        }
    }
    EXPECT_EQ(seen.size(), 6u);
    // Upper and lower case give the same colour, and methods without one of their own share that
    // of HEAD. That is why OPTIONS is not in the list above, where it would spoil the count of
    // six.
    EXPECT_EQ(icons::methodColor("get"), icons::methodColor("GET"));
    EXPECT_EQ(icons::methodColor("OPTIONS"), icons::methodColor("HEAD"));
    EXPECT_EQ(icons::methodColor("TRACE"), icons::methodColor("HEAD"));
}

TEST(ContrastTest, followsTheWcagFormula) {
    // The ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance: 1.05 / 0.05 = 21 for
    // black and white, and 1 for equal colours. The grey has a luminance of about 0.181, so 1.05 /
    // 0.231 gives about 4.54; it also tests the gamma step, which black and white cannot show.
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
}

}  // namespace
}  // namespace quillmar::ui

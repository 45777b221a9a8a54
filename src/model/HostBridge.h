#pragma once

#include "Messages.h"

#include "host/Host.h"
#include "host/HostRecords.h"
#include "host/Result.h"

#include <QCoroTask>
#include <QObject>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::model {

// The platform whose shortcut labels and certificate advice are shown.
enum class Platform { Mac, Windows, Linux };

// The platform this program was built for.
Platform currentPlatform();
// "mac" when the text contains "Mac", else "windows" when it contains "Windows", else "linux".
Platform platformFromUserAgent(std::string_view userAgent);
std::string platformName(Platform platform);  // "mac", "windows" or "linux"

// Which host answers the commands: this program's own, or an IDE plug-in embedding the UI.
enum class HostKind { Native, Ide };

// Which face of the UI a panel shows.
enum class Face { Full, Nav, Detail };

struct SidebarSettings {
    bool singleClickOpen = false;
    bool singleClickExpand = false;
};

// What the host hands the UI at start. The native host gives none of these: the defaults below
// are its values.
struct StartParameters {
    std::optional<std::string> projectPath;  // project file to open at start
    std::optional<std::string> importFrom;   // SoapUI project to import at start
    Face view = Face::Full;
    std::optional<std::string> nodeId;  // the node a detail face edits
    SidebarSettings sidebar;
    std::optional<std::string> locale;  // the IDE's language tag, for the language choice "auto"
};

// A file-dialog filter: a display text and extensions without dots.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

// Platform facilities that need a window; the desktop program provides them.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // One existing file, no folders; nothing when the user cancels.
    virtual QCoro::Task<std::optional<std::string>> openFile(std::vector<FileFilter> filters) = 0;
    virtual QCoro::Task<std::optional<std::string>> saveFile(std::string defaultPath,
                                                             std::vector<FileFilter> filters) = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void writeText(const std::string& text) = 0;
    // Empty text when the clipboard holds no text.
    virtual std::string readText() = 0;
};

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual Result<void> openUrl(const std::string& url) = 0;
};

// The commands only an IDE host answers (open_node, tree_state_get, …), with their JSON argument
// objects. Absent in the native host.
class IdeCommands {
public:
    virtual ~IdeCommands() = default;
    virtual QCoro::Task<Result<nlohmann::json>> call(std::string command, nlohmann::json arguments) = 0;
};

// Explains a host's failure text: certificate failures gain lines the user can act on, in the
// current language, followed by the host's own text. Other texts come back unchanged.
std::string explainHostFailure(std::string_view text, HostKind kind, Platform platform);

// "Alt+Mod+F" -> {"⌥", "⌘", "F"} on mac, {"Strg", "Alt", "F"} elsewhere in German.
std::vector<std::string> formatKeys(std::string_view shortcut, Platform platform, Language language);
// "Alt+Mod+F" -> "⌥⌘F" on mac, "Strg+Alt+F" elsewhere in German.
std::string joinKeys(std::string_view shortcut, Platform platform, Language language);

// The one place through which the program calls its host. Every failure of a command is passed
// through explainHostFailure before it reaches the caller; the failure still fails.
class HostBridge {
public:
    // ide: the IDE host's own commands; without it the host is the native one.
    explicit HostBridge(host::Host& host, Platform platform = currentPlatform(), IdeCommands* ide = nullptr,
                        StartParameters startParameters = {});

    HostKind kind() const { return m_ide ? HostKind::Ide : HostKind::Native; }
    // The host that answers the commands.
    host::Host& host() const { return m_host; }
    Platform platform() const { return m_platform; }
    const StartParameters& startParameters() const { return m_startParameters; }

    QCoro::Task<Result<host::HttpResponse>> http_request(host::HttpRequest request);
    QCoro::Task<Result<std::string>> load_resource(std::string url);
    QCoro::Task<Result<std::string>> read_text_file(std::string path);
    QCoro::Task<Result<void>> write_text_file(std::string path, std::string content);
    QCoro::Task<Result<host::SystemInfo>> system_info();
    QCoro::Task<Result<std::uint16_t>> mock_start(std::string mockId, std::uint16_t port, bool isPublic);
    QCoro::Task<Result<void>> mock_stop(std::string mockId);
    QCoro::Task<Result<std::map<std::string, std::uint16_t>>> mock_running();
    QCoro::Task<Result<void>> mock_respond(std::uint64_t requestId, host::MockResponse response);
    // Subscribes to the event mock-request: handler runs on receiver's thread, one call per event.
    // Call it again with nulls before receiver is destroyed; afterwards no event reaches it.
    void setMockRequestHandler(QObject* receiver, std::function<void(host::MockRequestEvent)> handler);

    // A command only the IDE host answers. Without the IDE host it fails at once with ide.only.
    QCoro::Task<Result<nlohmann::json>> callIdeCommand(std::string command, nlohmann::json arguments);

    // The failure text after explanation, for this host and platform.
    std::string explain(std::string_view text) const;

    // Shortcut labels for this platform in the current language.
    std::vector<std::string> formatKeys(std::string_view shortcut) const;
    std::string joinKeys(std::string_view shortcut) const;

private:
    template <typename T>
    Result<T> explained(Result<T> result) const;

    host::Host& m_host;
    Platform m_platform;
    IdeCommands* m_ide;
    StartParameters m_startParameters;
};

}  // namespace quillmar::model

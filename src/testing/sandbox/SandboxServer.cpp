/*
 * Turns request lines into reply lines for the sandbox process and sets the kernel limits that
 * process runs under. serveSandbox builds one SandboxServer, announces readiness and then, for
 * each line read, renews the processor budget, hands the line to answer and flushes the reply.
 * Both engines sit in one State for the whole loop, so they are built once and reused. An
 * allocation failure inside answer sets m_exhausted, which ends the loop once the reply is out.
 */
#include "SandboxServer.h"

#include "DynamicValueEngine.h"
#include "SandboxProtocol.h"
#include "ScriptEngine.h"

#include <nlohmann/json.hpp>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <istream>
#include <new>
#include <ostream>

namespace quillmar::testing {

struct SandboxServer::State {
    DynamicValueEngine inlineEngine;
    // Holds on to inlineEngine, so the order of the members matters: they are built from the top
    // and destroyed from the bottom, which keeps inlineEngine alive for as long as scriptEngine
    // can use it.
    ScriptEngine scriptEngine{inlineEngine};
};

SandboxServer::SandboxServer() : m_state(new State) {}

SandboxServer::~SandboxServer() {
    delete m_state;
}

std::string SandboxServer::answer(const std::string& line) {
    // Parsing with exceptions switched off gives a discarded value for bad JSON. That is no object
    // either, so the next check covers malformed lines as well as arrays or bare numbers.
    const auto request = nlohmann::json::parse(line, nullptr, false);
    if (!request.is_object()) return {};
    const auto id = request.value("id", nlohmann::json(0));
    const auto language = sandbox::languageFromLocale(request.value("locale", std::string("de")));
    model::MessageCatalogue::instance().setCurrentLanguage(language);
    const std::string kind = request.value("kind", std::string());
    nlohmann::json reply{{"id", id}};
    try {
        if (kind == "expand") {
            std::vector<std::string> texts;
            for (const auto& text : request.value("texts", nlohmann::json::array())) {
                // An entry that is no string is expanded as its JSON text, so the number 5 becomes
                // "5" and no entry is dropped.
                texts.push_back(text.is_string() ? text.get<std::string>() : text.dump());
            }
            const auto snapshot = sandbox::snapshotFromJson(request.value("snapshot", nlohmann::json::object()));
            nlohmann::json results = nlohmann::json::array();
            for (const auto& result : m_state->inlineEngine.expandBatch(texts, snapshot, language)) {
                results.push_back(sandbox::toJson(result));
            }
            reply["results"] = std::move(results);
        } else if (kind == "script") {
            const auto input = sandbox::scriptRequestFromJson(request.value("input", nlohmann::json::object()));
            reply["output"] = sandbox::toJson(m_state->scriptEngine.run(input, language));
        } else {
            reply["error"] = model::text("common.unknownError");
        }
    } catch (const std::bad_alloc&) {
        // The memory cap held. The engines may be half-way through something: answer, then end
        // the process; the program starts a new one for the next request.
        m_exhausted = true;
        reply["restart"] = true;
        if (kind == "script") {
            ScriptOutput failed;
            failed.error = model::text("script.crashed");
            reply["output"] = sandbox::toJson(failed);
        } else {
            reply["error"] = model::text("expansion.crashed");
        }
    } catch (const std::exception& e) {
        if (kind == "script") {
            ScriptOutput failed;
            failed.error = e.what();
            reply["output"] = sandbox::toJson(failed);
        } else {
            reply["error"] = e.what();
        }
    }
    return sandbox::encodeLine(reply);
}

int serveSandbox(std::istream& in, std::ostream& out) {
    SandboxServer server;
    // The engines are ready: the program's time limits count from here.
    out << sandbox::encodeLine({{"ready", true}}) << std::flush;
    std::string line;
    while (std::getline(in, line)) {
        limitCpuForNextRequest(30);
        const std::string reply = server.answer(line);
        if (!reply.empty()) out << reply << std::flush;
        if (server.exhausted()) return 3;
    }
    return 0;
}

void applySandboxLimits(long memoryMegabytes) {
#if !defined(QUILLMAR_ADDRESS_SANITIZER)
    const rlim_t bytes = static_cast<rlim_t>(memoryMegabytes) * 1024 * 1024;
    const rlimit memory{bytes, bytes};
    setrlimit(RLIMIT_AS, &memory);
#else
    (void)memoryMegabytes;
#endif
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    // The death signal only covers a parent that dies after this call. The getppid check has to
    // follow it, to catch one that died earlier.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) _exit(0);  // the parent is already gone
}

void limitCpuForNextRequest(long cpuSeconds) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    rlimit cpu{};
    getrlimit(RLIMIT_CPU, &cpu);
    // The kernel counts processor time from the start of the process, so the time already used is
    // added: after 12 s of user and 3 s of system time, a budget of 30 gives a soft limit of 45.
    cpu.rlim_cur = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + cpuSeconds);
    if (cpu.rlim_max != RLIM_INFINITY && cpu.rlim_cur > cpu.rlim_max) cpu.rlim_cur = cpu.rlim_max;
    setrlimit(RLIMIT_CPU, &cpu);
}

}  // namespace quillmar::testing

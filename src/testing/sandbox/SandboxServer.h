#pragma once

#include <iosfwd>
#include <string>

// Whether AddressSanitizer is built in (GCC defines the first, clang answers the second).
#if defined(__SANITIZE_ADDRESS__)
#define QUILLMAR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLMAR_ADDRESS_SANITIZER 1
#endif
#endif

namespace quillmar::testing {

// The sandbox process's side: answers JSON-line requests (see SandboxProtocol.h) from in on out,
// one after another, until in ends. Returns the process exit code.
int serveSandbox(std::istream& in, std::ostream& out);

// Answers one request line; exposed for in-process measurement. Empty when the line is no request.
class SandboxServer {
public:
    SandboxServer();
    ~SandboxServer();
    SandboxServer(const SandboxServer&) = delete;
    SandboxServer& operator=(const SandboxServer&) = delete;

    std::string answer(const std::string& line);

    // Whether an answer ran out of memory: the process should end after sending it.
    bool exhausted() const { return m_exhausted; }

private:
    struct State;
    State* m_state;
    bool m_exhausted = false;
};

// Applies the process limits: an address-space cap of memoryMegabytes (not under the address
// sanitizer, whose shadow memory needs far more), no core files, and death with the parent.
void applySandboxLimits(long memoryMegabytes);

// Gives the next request cpuSeconds of processor time from now; beyond it the system ends the
// process even when nobody is left to kill it.
void limitCpuForNextRequest(long cpuSeconds);

}  // namespace quillmar::testing

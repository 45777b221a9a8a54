// quillmar-sandbox: runs user scripts for the program, under its own resource limits, answering
// JSON-line requests on stdin/stdout until stdin closes.
#include "SandboxServer.h"

#include <QCoreApplication>

#include <iostream>

#if defined(QUILLMAR_ADDRESS_SANITIZER)
// The address sanitizer cannot live under an address-space cap; its own limits take its place.
extern "C" const char* __asan_default_options() {
    return "hard_rss_limit_mb=1024:max_allocation_size_mb=1024:allocator_may_return_null=1";
}
#endif

int main(int argc, char* argv[]) {
    quillmar::testing::applySandboxLimits(1024);
    std::ios::sync_with_stdio(false);
    QCoreApplication app(argc, argv);
    return quillmar::testing::serveSandbox(std::cin, std::cout);
}

#pragma once

#include <string>

namespace quillmar::test {

// A throw-away certificate authority and a server certificate it signed for the given names,
// written into a directory by the openssl command.
struct TestCertificates {
    std::string caFile;
    std::string certFile;
    std::string keyFile;
    bool ok = false;
};

TestCertificates makeTestCertificates(const std::string& directory,
                                      const std::string& subjectAltName = "DNS:localhost,IP:127.0.0.1");

}  // namespace quillmar::test

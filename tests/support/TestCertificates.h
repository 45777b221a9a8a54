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

// A client certificate with the given common name, signed by the authority that
// makeTestCertificates left in the same directory: PEM certificate and key, and the two in one
// PKCS#12 file protected by p12Password.
struct TestClientCertificate {
    std::string certFile;
    std::string keyFile;
    std::string p12File;
    bool ok = false;
};

TestClientCertificate makeClientCertificate(const std::string& directory, const std::string& commonName,
                                            const std::string& p12Password);

}  // namespace quillmar::test

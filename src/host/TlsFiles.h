#pragma once

#include "HostRecords.h"
#include "Result.h"

#include <memory>
#include <string>

namespace quillmar::host {

// TLS settings ready for the client: the trust store as one PEM bundle (the system's authorities
// followed by the extra ones) and the client certificate with its detected format.
struct LoadedTls {
    std::shared_ptr<const std::string> caBundle;  // null: the system store alone
    std::string certFile;
    std::string certType;  // "PEM" or "P12"
    std::string keyFile;
    std::string keyPassword;
};

// Reads and checks the files the settings name (blocking). systemCaFile is the bundle the client
// trusts by default; empty: libcurl's built-in default. Failures are "Ungültiger Request" texts
// that name the file and never the password.
Result<LoadedTls> loadTlsFiles(const TlsSettings& settings, const std::string& systemCaFile);

// True when the settings ask for nothing (all paths empty).
bool isEmptyTls(const TlsSettings& settings);

}  // namespace quillmar::host

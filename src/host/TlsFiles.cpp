/*
 * Turns TLS settings into what a client needs to connect: one PEM trust bundle, and a client
 * certificate whose format is detected and whose private key has been opened once with the given
 * password. loadTlsFiles drives the work in order: extra CA file, certificate file, optional
 * separate key file, key check. The first failure ends the run with an error text. System bundles
 * are shared between calls through a mutex-guarded cache keyed by path and checked against the
 * file's modification time.
 */
#include "TlsFiles.h"

#include "HttpErrorText.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace quillmar::host {
namespace {

Result<std::string> readFile(const std::string& path, std::string_view what) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Saved before the message is built, since the allocations and calls in between may
        // overwrite errno.
        const int code = errno;
        return Error{httpErrorText(HttpFailureKind::InvalidRequest,
                                   "cannot read the " + std::string(what) + " \"" + path + "\"",
                                   {std::string(std::strerror(code))})};
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Number of certificates in a PEM text.
int pemCertificateCount(const std::string& pem) {
    // The BIO reads the string's memory in place without owning it, so pem must outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                  &BIO_free);
    int count = 0;
    // The PEM reader skips text and blocks of other kinds between certificates. The loop stops at
    // the end or at the first certificate it cannot decode, so only those before it are counted.
    while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        X509_free(certificate);
        ++count;
    }
    ERR_clear_error();  // the read after the last certificate fails by design
    return count;
}

std::string lastOpensslError() {
    // Reports the oldest queued error, usually the closest to the cause, and drops the rest so
    // that a later failure is not blamed on them.
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    ERR_clear_error();
    return text;
}

// The password must open the key: checked here, before a connection is made, as libcurl keeps
// connections apart by certificate file but not by password.
Result<void> checkKeyOpens(const std::string& content, bool pkcs12, const std::string& password,
                           const std::string& path) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(content.data(), static_cast<int>(content.size())), &BIO_free);
    bool opened = false;
    if (pkcs12) {
        PKCS12* p12 = d2i_PKCS12_bio(bio.get(), nullptr);
        EVP_PKEY* key = nullptr;
        X509* certificate = nullptr;
        // PKCS12_parse also succeeds on a store that holds certificates but no key, hence the
        // extra test of key.
        opened = p12 && PKCS12_parse(p12, password.c_str(), &key, &certificate, nullptr) == 1 && key;
        EVP_PKEY_free(key);
        X509_free(certificate);
        PKCS12_free(p12);
    } else {
        // Without a callback OpenSSL takes the last argument as the password. It is non-null even
        // when empty, which keeps OpenSSL from prompting on a terminal; an unencrypted key opens
        // without it.
        EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, const_cast<char*>(password.c_str()));
        opened = key != nullptr;
        EVP_PKEY_free(key);
    }
    if (opened) {
        ERR_clear_error();
        return {};
    }
    return Error{httpErrorText(HttpFailureKind::InvalidRequest,
                               "cannot read the private key in \"" + path + "\" (missing, or the password does not fit)",
                               {lastOpensslError()})};
}

std::string defaultCaFile() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && info->cainfo ? info->cainfo : "";
}

// The system bundle is large and the same for every request: read once per file version.
struct BundleCache {
    std::mutex mutex;
    // Maps a path to its modification time and text. Replacing an entry leaves callers that still
    // hold the older shared text unaffected.
    std::map<std::string, std::pair<std::filesystem::file_time_type, std::shared_ptr<const std::string>>> entries;
};

BundleCache& bundleCache() {
    static BundleCache cache;
    return cache;
}

Result<std::shared_ptr<const std::string>> combinedBundle(const std::string& systemCaFile,
                                                          const std::string& extraCaFile) {
    Result<std::string> extra = readFile(extraCaFile, "CA bundle file");
    if (!extra) return Error{extra.error()};
    if (pemCertificateCount(*extra) == 0) {
        return Error{httpErrorText(HttpFailureKind::InvalidRequest,
                                   "the CA bundle file \"" + extraCaFile + "\" holds no PEM certificate",
                                   {})};
    }
    const std::string systemFile = systemCaFile.empty() ? defaultCaFile() : systemCaFile;
    // Stays null when there is no default path or the file cannot be read; the result then holds
    // the extra certificates alone.
    std::shared_ptr<const std::string> system;
    if (!systemFile.empty()) {
        std::error_code error;
        // Taken before the read: if the file changes in between, the newer text is stored under
        // the older time and the next call reads it again.
        const auto stamp = std::filesystem::last_write_time(systemFile, error);
        auto& cache = bundleCache();
        // Held during the read too, so that simultaneous requests wait for one load instead of
        // each reading the file.
        std::lock_guard lock(cache.mutex);
        const auto it = cache.entries.find(systemFile);
        if (!error && it != cache.entries.end() && it->second.first == stamp) {
            system = it->second.second;
        } else if (Result<std::string> text = readFile(systemFile, "system CA bundle"); text) {
            system = std::make_shared<const std::string>(std::move(*text));
            if (!error) cache.entries[systemFile] = {stamp, system};
        }
    }
    std::string bundle;
    bundle.reserve((system ? system->size() : 0) + extra->size() + 1);
    if (system) {
        bundle += *system;
        // Keeps the last END line of a system file without a final newline apart from the first
        // BEGIN line of the extra file.
        bundle += '\n';
    }
    bundle += *extra;
    return std::make_shared<const std::string>(std::move(bundle));
}

}  // namespace

bool isEmptyTls(const TlsSettings& settings) {
    return settings.caFile.empty() && settings.certFile.empty() && settings.keyFile.empty();
}

Result<LoadedTls> loadTlsFiles(const TlsSettings& settings, const std::string& systemCaFile) {
    // This runs on pool threads that may outlive OpenSSL's own clean-up at exit: their OpenSSL
    // state (the error queue) is given back at once instead of at thread end.
    struct ReleaseThreadState {
        // Declared before the other locals and so destroyed after them, on each return path, once
        // the helpers have finished with OpenSSL.
        ~ReleaseThreadState() {
            ERR_clear_error();
            OPENSSL_thread_stop();
        }
    } release;
    LoadedTls loaded;
    if (!settings.caFile.empty()) {
        auto bundle = combinedBundle(systemCaFile, settings.caFile);
        if (!bundle) return Error{bundle.error()};
        loaded.caBundle = std::move(*bundle);
    }
    if (settings.certFile.empty()) {
        if (!settings.keyFile.empty()) {
            return Error{invalidRequestText("a client key file is set without a client certificate file")};
        }
        return loaded;
    }
    Result<std::string> certificate = readFile(settings.certFile, "client certificate file");
    if (!certificate) return Error{certificate.error()};
    // PKCS#12 is DER; a PEM file is text with BEGIN lines.
    const bool pem = certificate->find("-----BEGIN ") != std::string::npos;
    loaded.certFile = settings.certFile;
    // Whatever lacks a BEGIN line counts as PKCS#12 here; a file that is neither format fails in
    // checkKeyOpens.
    loaded.certType = pem ? "PEM" : "P12";
    // Without a separate key file the key is looked for in the certificate file itself, and
    // keyPath makes the error text name the file that was searched.
    std::string keyText = std::move(*certificate);
    std::string keyPath = settings.certFile;
    if (!settings.keyFile.empty()) {
        if (!pem) return Error{invalidRequestText("a PKCS#12 client certificate carries its own key; leave the key file empty")};
        Result<std::string> key = readFile(settings.keyFile, "client key file");
        if (!key) return Error{key.error()};
        loaded.keyFile = settings.keyFile;
        keyText = std::move(*key);
        keyPath = settings.keyFile;
    }
    if (Result<void> opens = checkKeyOpens(keyText, !pem, settings.keyPassword, keyPath); !opens) {
        return Error{opens.error()};
    }
    loaded.keyPassword = settings.keyPassword;
    return loaded;
}

}  // namespace quillmar::host

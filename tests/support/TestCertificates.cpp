/*
 * Builds a small certificate authority and certificates signed by it, by running the openssl
 * command in a directory the caller provides. makeTestCertificates has to succeed first:
 * makeClientCertificate signs with the ca.pem and ca.key it leaves there. Failures are reported
 * through the ok flag of the results, not by exceptions.
 */
#include "TestCertificates.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

namespace quillmar::test {
namespace {

bool openssl(const QStringList& args, const std::string& directory) {
    QProcess process;
    // The commands name their files without a path, so they resolve against this directory.
    process.setWorkingDirectory(QString::fromStdString(directory));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), args);
    // waitForFinished also returns false when openssl could not be started, so a missing program
    // is an ordinary failure here.
    return process.waitForFinished(30'000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

}  // namespace

TestCertificates makeTestCertificates(const std::string& directory, const std::string& subjectAltName) {
    const QString ecKey = QStringLiteral("ec");
    const QString curve = QStringLiteral("ec_paramgen_curve:prime256v1");
    TestCertificates result;
    QFile extensions(QString::fromStdString(directory + "/san.cnf"));
    // On this early return ok is false and the paths are still empty. When a command fails later,
    // the paths are filled in although the files may not exist, so callers must look at ok.
    if (!extensions.open(QIODevice::WriteOnly)) return result;
    extensions.write(QByteArray::fromStdString("subjectAltName=" + subjectAltName + "\n"));
    // Closing flushes the line to disk before openssl, a separate process, reads the file.
    extensions.close();
    result.caFile = directory + "/ca.pem";
    result.certFile = directory + "/server.pem";
    result.keyFile = directory + "/server.key";
    // Three steps that build on each other: a self-signed authority, a key and signing request for
    // the server, and the signing itself. The && chain stops at the first failure. -nodes leaves
    // the keys unencrypted, so they load without a passphrase. The alternative names are given at
    // signing through san.cnf, because clients check the host against them and the request does
    // not carry them. The certificates are valid for two days.
    result.ok =
        openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), ecKey,
                 QStringLiteral("-pkeyopt"), curve, QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                 QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem"),
                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                 QStringLiteral("/CN=Quillmar Test CA")},
                directory) &&
        openssl({QStringLiteral("req"), QStringLiteral("-newkey"), ecKey, QStringLiteral("-pkeyopt"), curve,
                 QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("server.key"),
                 QStringLiteral("-out"), QStringLiteral("server.csr"), QStringLiteral("-subj"),
                 QStringLiteral("/CN=localhost")},
                directory) &&
        openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                 QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                 QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                 QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"),
                 QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("san.cnf")},
                directory);
    return result;
}

TestClientCertificate makeClientCertificate(const std::string& directory, const std::string& commonName,
                                            const std::string& p12Password) {
    // The common name serves both as the certificate's subject and as the stem of the file names:
    // "bob" gives bob.key, bob.csr, bob.pem and bob.p12. It must therefore be usable as a file
    // name, and a second call with the same name in that directory replaces the files.
    const QString name = QString::fromStdString(commonName);
    TestClientCertificate result;
    result.certFile = directory + "/" + commonName + ".pem";
    result.keyFile = directory + "/" + commonName + ".key";
    result.p12File = directory + "/" + commonName + ".p12";
    // Request, signing, then bundling of certificate and key into the PKCS#12 file. Just the
    // bundle is protected by the password; the separate key file stays unencrypted.
    result.ok =
        openssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                 QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                 name + QStringLiteral(".csr"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name},
                directory) &&
        openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), name + QStringLiteral(".csr"),
                 QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                 QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), name + QStringLiteral(".pem"),
                 QStringLiteral("-days"), QStringLiteral("2")},
                directory) &&
        openssl({QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-in"), name + QStringLiteral(".pem"),
                 QStringLiteral("-inkey"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                 name + QStringLiteral(".p12"), QStringLiteral("-passout"),
                 QStringLiteral("pass:") + QString::fromStdString(p12Password)},
                directory);
    return result;
}

}  // namespace quillmar::test

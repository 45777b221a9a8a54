#pragma once

#include "host/NativeHost.h"
#include "soap/WsdlLoader.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

// The WSDL sets of the shared corpus (real files written by others), read from their folder.
namespace quillmar::soap::corpus {

inline QString folder() {
    return QStringLiteral(QUILLMAR_SHARED_DIR "/corpus/wsdl");
}

struct Row {
    std::string file;  // relative to the folder
    std::string path;  // absolute
    QString notes;
    bool entry = false;  // the document to open; other rows are its dependencies
};

// The manifest's rows, or nothing when the corpus is not there.
inline std::optional<std::vector<Row>> rows() {
    QFile manifest(folder() + QStringLiteral("/MANIFEST.tsv"));
    if (!manifest.open(QIODevice::ReadOnly)) return std::nullopt;
    std::vector<Row> result;
    const QStringList lines =
        QString::fromUtf8(manifest.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList columns = lines[i].split(QLatin1Char('\t'));
        if (columns.size() < 6) continue;
        result.push_back(
            Row{columns[0].toStdString(),
                QFileInfo(folder() + QLatin1Char('/') + columns[0]).canonicalFilePath().toStdString(),
                columns[5], columns[5].startsWith(QStringLiteral("ENTRY"))});
    }
    return result;
}

inline QCoro::Task<Result<std::string>> loadThroughHost(host::NativeHost* host, std::string url) {
    co_return co_await host->load_resource(std::move(url));
}

// Fetches through the host's load_resource, as the program does.
inline FetchFunction hostFetcher(host::NativeHost* host) {
    return [host](std::string url) { return loadThroughHost(host, std::move(url)); };
}

}  // namespace quillmar::soap::corpus

#pragma once

#include <QString>

// What several window tests share. Waits end as soon as their condition holds; the timeout only
// bounds how long a failing test takes.
namespace quillmar::ui {

inline constexpr int kTimeoutMs = 20000;

// A WSDL of the shared corpus small enough for quick imports.
inline QString helloWsdlPath() {
    return QStringLiteral(QUILLMAR_SHARED_DIR "/corpus/wsdl/nodesoap-hello-rpc-encoded/hello.wsdl");
}

}  // namespace quillmar::ui

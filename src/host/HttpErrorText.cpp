/*
 * Builds the German multi-line text for a failed HTTP request from a failure kind, a description
 * and a list of causes, where the causes can override the kind that was passed in.
 */
#include "HttpErrorText.h"

namespace quillmar::host {
namespace {

std::string_view heading(HttpFailureKind kind) {
    switch (kind) {
        case HttpFailureKind::Certificate:
            return "Zertifikat nicht vertrauenswürdig";
        case HttpFailureKind::Timeout:
            return "Zeitüberschreitung";
        case HttpFailureKind::Connect:
            return "Verbindung fehlgeschlagen";
        case HttpFailureKind::InvalidRequest:
            return "Ungültiger Request";
        case HttpFailureKind::Other:
            // Other leaves the switch and takes the general heading below.
            break;
    }
    return "Fehler";
}

}  // namespace

std::string httpErrorText(HttpFailureKind kind, std::string_view description,
                          const std::vector<std::string>& causes) {
    // A cause that mentions an invalid peer certificate outranks the passed kind, so a failure
    // passed as Connect still gets the certificate heading.
    for (const auto& cause : causes) {
        if (cause.find("invalid peer certificate") != std::string::npos) {
            kind = HttpFailureKind::Certificate;
            break;
        }
    }
    std::string text(heading(kind));
    text += ": ";
    text += description;
    for (const auto& cause : causes) {
        text += "\n  \u2192 ";
        text += cause;
    }
    return text;
}

std::string invalidRequestText(std::string_view description) {
    return httpErrorText(HttpFailureKind::InvalidRequest, "builder error", {std::string(description)});
}

}  // namespace quillmar::host

#pragma once

#include "Exchange.h"
#include "PropertyExpansion.h"
#include "ProjectRecords.h"
#include "host/HostRecords.h"

#include <QCoroTask>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillmar::model {

// The credentials for the host after expansion, with the expansion results of the five fields.
struct ExpandedAuth {
    host::Auth auth;
    std::vector<ExpansionResult> results;
};

// Expands username, password, domain, workstation and token (missing fields as empty text) in one
// call.
QCoro::Task<ExpandedAuth> expandAuth(AuthSettings settings, ExpansionSnapshot snapshot,
                                     ExpandAllFunction expandAll);

// One line for the sent view: "Basic as alice", "NTLM as CORP\alice", "Bearer token (12 characters)".
std::string describeAuth(const host::Auth& auth);

}  // namespace quillmar::model
